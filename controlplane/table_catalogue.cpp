/*
 * Describes what the data API may name in one constant list and looks entries up by exact,
 * case-sensitive name. A request's table name goes through findTable() first; the entry it returns
 * then answers for columns and links through column() and relationTo(). A null result means the
 * name is not listed and has to be handled before use. The returned pointers lead into the static
 * list, so they are not to be freed and stay valid while the program runs.
 */
#include "table_catalogue.h"

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

using enum ColumnType;

// The list is built on the first call, which C++ guarantees to happen once even with several
// threads. Being const, it does not change afterwards, and that keeps the addresses handed out by
// the lookups stable.
const QList<TableDef>& catalogue()
{
    // Entries are filled by position: name, source, access, deletable, columns, relations.
    // Reordering the fields of TableDef would shift them. Owner entries need a user_id column,
    // which is why my_entitlement renames u.id. Leaving something out withholds it: orders has no
    // checkout_token_hash here, and users is not an entry. The LEFT JOIN keeps a subscription
    // whose plan is gone, with NULL plan fields. my_entitlement still returns a row after the free
    // time has ended, with is_active 0, but none when free_until is NULL.
    static const QList<TableDef> tables{
        {u"servers"_s,
         u"servers"_s,
         RowAccess::everyone,
         false,
         {{u"id"_s, text},
          {u"name"_s, text},
          {u"country"_s, text},
          {u"country_code"_s, text},
          {u"city"_s, text},
          {u"protocol"_s, text},
          {u"status"_s, text},
          {u"is_premium"_s, boolean},
          {u"host"_s, text},
          {u"port"_s, integer},
          {u"transport"_s, text},
          {u"created_at"_s, timestamp}},
         {}},
        {u"plans"_s,
         u"plans"_s,
         RowAccess::everyone,
         false,
         {{u"id"_s, integer},
          {u"name"_s, text},
          {u"description"_s, text},
          {u"price"_s, real},
          {u"currency"_s, text},
          {u"duration_days"_s, integer},
          {u"max_devices"_s, integer},
          {u"bandwidth_gb"_s, integer},
          {u"is_active"_s, boolean},
          {u"created_at"_s, timestamp}},
         {}},
        {u"subscriptions"_s,
         u"subscriptions"_s,
         RowAccess::owner,
         false,
         {{u"id"_s, integer},
          {u"user_id"_s, text},
          {u"plan_id"_s, integer},
          {u"status"_s, text},
          {u"started_at"_s, timestamp},
          {u"expires_at"_s, timestamp},
          {u"created_at"_s, timestamp},
          {u"updated_at"_s, timestamp}},
         {{u"plans"_s, u"plan_id"_s}}},
        {u"orders"_s,
         u"orders"_s,
         RowAccess::owner,
         false,
         {{u"id"_s, integer},
          {u"user_id"_s, text},
          {u"plan_id"_s, integer},
          {u"plan_name"_s, text},
          {u"out_trade_no"_s, text},
          {u"status"_s, text},
          {u"amount"_s, real},
          {u"currency"_s, text},
          {u"payment_method"_s, text},
          {u"created_at"_s, timestamp},
          {u"paid_at"_s, timestamp},
          {u"updated_at"_s, timestamp}},
         {{u"plans"_s, u"plan_id"_s}}},
        {u"proxy_subscriptions"_s,
         u"proxy_subscriptions"_s,
         RowAccess::owner,
         false,
         {{u"id"_s, integer},
          {u"user_id"_s, text},
          {u"token"_s, text},
          {u"enabled"_s, boolean},
          {u"expires_at"_s, timestamp},
          {u"bytes_used"_s, integer},
          {u"bytes_limit"_s, integer},
          {u"created_at"_s, timestamp}},
         {}},
        {u"devices"_s,
         u"devices"_s,
         RowAccess::owner,
         true,
         {{u"id"_s, text},
          {u"user_id"_s, text},
          {u"device_id"_s, text},
          {u"name"_s, text},
          {u"device_type"_s, text},
          {u"ip_address"_s, text},
          {u"is_active"_s, boolean},
          {u"last_connected_at"_s, timestamp},
          {u"created_at"_s, timestamp}},
         {}},
        {u"my_active_subscription"_s,
         // The caller's current plan: active and not yet expired, the one lasting longest.
         u"(SELECT s.id, s.user_id, s.plan_id, p.name AS plan_name, p.price AS plan_price,"_s
         " p.max_devices AS max_devices, s.status, s.started_at, s.expires_at, s.created_at"
         " FROM subscriptions s LEFT JOIN plans p ON p.id = s.plan_id"
         " WHERE s.user_id = :uid AND s.status = 'active' AND (s.expires_at IS NULL OR s.expires_at > :now)"
         " ORDER BY s.expires_at IS NULL, s.expires_at DESC LIMIT 1)",
         RowAccess::owner,
         false,
         {{u"id"_s, integer},
          {u"user_id"_s, text},
          {u"plan_id"_s, integer},
          {u"plan_name"_s, text},
          {u"plan_price"_s, real},
          {u"max_devices"_s, integer},
          {u"status"_s, text},
          {u"started_at"_s, timestamp},
          {u"expires_at"_s, timestamp},
          {u"created_at"_s, timestamp}},
         {{u"plans"_s, u"plan_id"_s}}},
        {u"my_entitlement"_s,
         // Free time of an account: until when it may connect without a plan.
         u"(SELECT u.id AS user_id, u.free_until AS expires_at,"_s
         " CASE WHEN u.free_until > :now THEN 1 ELSE 0 END AS is_active"
         " FROM users u WHERE u.id = :uid AND u.free_until IS NOT NULL)",
         RowAccess::owner,
         false,
         {{u"user_id"_s, text}, {u"expires_at"_s, timestamp}, {u"is_active"_s, boolean}},
         {}},
    };
    return tables;
}

} // namespace

// Asking the orders entry for "checkout_token_hash" passes its twelve columns and gives null,
// although the database table has that column.
const ColumnDef* TableDef::column(const QString& wanted) const
{
    // Iterates by reference because the address of the element is returned; a copy would be gone
    // after the loop.
    for (const ColumnDef& candidate : columns) {
        if (candidate.name == wanted)
            return &candidate;
    }
    return nullptr;
}

// For subscriptions, "plans" gives the link whose localColumn is plan_id. The first match wins, so
// two links from one table to the same target could not be told apart by this lookup.
const RelationDef* TableDef::relationTo(const QString& target) const
{
    for (const RelationDef& candidate : relations) {
        if (candidate.target == target)
            return &candidate;
    }
    return nullptr;
}

// Compares the public name, not the source, which for the two my_ entries is a whole subquery.
// "device_credentials" gives null even though the table exists.
const TableDef* findTable(const QString& name)
{
    for (const TableDef& table : catalogue()) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

} // namespace controlplane
