/*
 * Holds the fixed list of tables and views the data API knows and looks names up in it. findTable
 * turns a requested name into its definition, and that definition then tells whether it has a
 * given column or link. Each lookup compares exactly, case included, and answers null for a name
 * that is not listed, so callers have to check before using the result. Other results point into a
 * static list and stay valid while the program runs. Where the source is a subquery, whoever runs
 * it must bind :uid and :now.
 */
#include "table_catalogue.h"

namespace controlplane {

namespace {

using enum ColumnType;

// Entries are filled by position: name, source, access, deletable, columns, relations. A column of
// the schema stays unknown to lookups until it is listed here; orders, for example, leaves out
// checkout_token_hash. The types say what a value means, not how it is stored: SQLite holds the
// booleans as integers and the timestamps as text.
const QList<TableDef>& catalogue()
{
    // Both views carry a user_id column because owner access is defined by it. In
    // my_active_subscription the LEFT JOIN keeps a subscription whose plan row is gone, with null
    // plan fields. my_entitlement gives no row to an account without free_until, but a row with
    // is_active 0 once that time has passed.
    static const QList<TableDef> tables{
        {"servers",
         "servers",
         RowAccess::everyone,
         false,
         {{"id", text},
          {"name", text},
          {"country", text},
          {"country_code", text},
          {"city", text},
          {"protocol", text},
          {"status", text},
          {"is_premium", boolean},
          {"host", text},
          {"port", integer},
          {"transport", text},
          {"created_at", timestamp}},
         {}},
        {"plans",
         "plans",
         RowAccess::everyone,
         false,
         {{"id", integer},
          {"name", text},
          {"description", text},
          {"price", real},
          {"currency", text},
          {"duration_days", integer},
          {"max_devices", integer},
          {"bandwidth_gb", integer},
          {"is_active", boolean},
          {"created_at", timestamp}},
         {}},
        {"subscriptions",
         "subscriptions",
         RowAccess::owner,
         false,
         {{"id", integer},
          {"user_id", text},
          {"plan_id", integer},
          {"status", text},
          {"started_at", timestamp},
          {"expires_at", timestamp},
          {"created_at", timestamp},
          {"updated_at", timestamp}},
         {{"plans", "plan_id"}}},
        {"orders",
         "orders",
         RowAccess::owner,
         false,
         {{"id", integer},
          {"user_id", text},
          {"plan_id", integer},
          {"plan_name", text},
          {"out_trade_no", text},
          {"status", text},
          {"amount", real},
          {"currency", text},
          {"payment_method", text},
          {"created_at", timestamp},
          {"paid_at", timestamp},
          {"updated_at", timestamp}},
         {{"plans", "plan_id"}}},
        {"proxy_subscriptions",
         "proxy_subscriptions",
         RowAccess::owner,
         false,
         {{"id", integer},
          {"user_id", text},
          {"token", text},
          {"enabled", boolean},
          {"expires_at", timestamp},
          {"bytes_used", integer},
          {"bytes_limit", integer},
          {"created_at", timestamp}},
         {}},
        {"devices",
         "devices",
         RowAccess::owner,
         true,
         {{"id", text},
          {"user_id", text},
          {"device_id", text},
          {"name", text},
          {"device_type", text},
          {"ip_address", text},
          {"is_active", boolean},
          {"last_connected_at", timestamp},
          {"created_at", timestamp}},
         {}},
        {"my_active_subscription",
         // The caller's current plan: active and not yet expired, the one lasting longest.
         "(SELECT s.id, s.user_id, s.plan_id, p.name AS plan_name, p.price AS plan_price,"
         " p.max_devices AS max_devices, s.status, s.started_at, s.expires_at, s.created_at"
         " FROM subscriptions s LEFT JOIN plans p ON p.id = s.plan_id"
         " WHERE s.user_id = :uid AND s.status = 'active' AND (s.expires_at IS NULL OR s.expires_at > :now)"
         " ORDER BY s.expires_at IS NULL, s.expires_at DESC LIMIT 1)",
         RowAccess::owner,
         false,
         {{"id", integer},
          {"user_id", text},
          {"plan_id", integer},
          {"plan_name", text},
          {"plan_price", real},
          {"max_devices", integer},
          {"status", text},
          {"started_at", timestamp},
          {"expires_at", timestamp},
          {"created_at", timestamp}},
         {{"plans", "plan_id"}}},
        {"my_entitlement",
         // Free time of an account: until when it may connect without a plan.
         "(SELECT u.id AS user_id, u.free_until AS expires_at,"
         " CASE WHEN u.free_until > :now THEN 1 ELSE 0 END AS is_active"
         " FROM users u WHERE u.id = :uid AND u.free_until IS NOT NULL)",
         RowAccess::owner,
         false,
         {{"user_id", text}, {"expires_at", timestamp}, {"is_active", boolean}},
         {}},
    };
    return tables;
}

} // namespace

const ColumnDef* TableDef::column(const QString& wanted) const
{
    for (const ColumnDef& candidate : columns) {
        if (candidate.name == wanted)
            return &candidate;
    }
    return nullptr;
}

// The search goes by the target's table name, not by the local column. Of two links to the same
// table only the first listed would be found.
const RelationDef* TableDef::relationTo(const QString& target) const
{
    for (const RelationDef& candidate : relations) {
        if (candidate.target == target)
            return &candidate;
    }
    return nullptr;
}

// Matches the public name, not the source, so "my_entitlement" is found although no such table
// exists in the database.
const TableDef* findTable(const QString& name)
{
    for (const TableDef& table : catalogue()) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

} // namespace controlplane
