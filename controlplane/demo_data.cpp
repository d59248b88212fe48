/*
 * Reads a JSON document built into the program and writes its rows to the store inside one
 * transaction. Loading follows the references between rows: users are created before the rows that
 * name their owner by e-mail, and plans before the orders that copy from them. The first step that
 * reports failure stops the chain, and the rows written so far are rolled back. Times in the data
 * are offsets in days from the server clock, so the set looks equally fresh whenever it is loaded.
 */
#include "demo_data.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

// Serves a single load: the e-mail to id map that users() fills must still be there when the later
// steps run. It keeps references only, so the store, the accounts and the clock must outlive it.
class Loader {
public:
    Loader(Store& store, Accounts& accounts, const ServerClock& clock)
        : m_store(store)
        , m_accounts(accounts)
        , m_clock(clock)
    {
    }

    // Returns false at the first failing step, with the reason in error. A section absent from the
    // JSON reads as an empty array, so it adds no rows and counts as success.
    bool load(const QJsonObject& data, QString& error)
    {
        // The && chain fixes the order and stops at the first failure. Subscriptions, orders,
        // devices and proxies look up ids that users() collects, and orders() selects from the
        // rows plans() inserted, so neither may move behind them.
        return plans(data.value(u"plans").toArray(), error) && servers(data.value(u"servers").toArray(), error) &&
               users(data.value(u"users").toArray(), error) &&
               subscriptions(data.value(u"subscriptions").toArray(), error) &&
               orders(data.value(u"orders").toArray(), error) && devices(data.value(u"devices").toArray(), error) &&
               proxies(data.value(u"proxy_subscriptions").toArray(), error);
    }

private:
    // A time relative to now; null stays null.
    QVariant daysFromNow(const QJsonValue& days) const
    {
        if (days.isNull() || days.isUndefined())
            return {};
        // Offsets may be negative or fractional: -1.5 days gives -129600 seconds, a moment 36
        // hours ago.
        return ServerClock::isoText(m_clock.now().addSecs(static_cast<qint64>(days.toDouble() * 86400)));
    }

    // Turns a JSON value into one that can be bound. Booleans become 1 or 0, which is the form
    // that queries such as "is_active = 1" compare with; a missing key gives an invalid QVariant.
    static QVariant plain(const QJsonValue& value)
    {
        if (value.isBool())
            return value.toBool() ? 1 : 0;
        return value.toVariant();
    }

    // Runs one statement for the section methods. error is written only on failure, so an earlier
    // text in it survives a success.
    bool insert(const QString& sql, const QVariantMap& bindings, QString& error)
    {
        const SqlResult result = m_store.run(sql, bindings);
        if (!result.ok)
            error = u"demo data: %1"_s.arg(result.error);
        return result.ok;
    }

    // Maps the "user" field of a row to an account id. The text is looked up as it stands, while
    // the keys are normalized, so the data must spell the address in its normalized form; an
    // unknown address gives an empty id.
    QString userId(const QJsonValue& email) const { return m_userIds.value(email.toString()); }

    // Plan ids come from the data instead of being assigned by the database, because subscriptions
    // and orders refer to them through plan_id.
    bool plans(const QJsonArray& rows, QString& error)
    {
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            if (!insert(u"INSERT INTO plans (id, name, description, price, currency, duration_days,"
                        " max_devices, bandwidth_gb, is_active, created_at) VALUES (:id, :name, :description,"
                        " :price, :currency, :days, :devices, :bandwidth, :active, :now)"_s,
                        {{u":id"_s, plain(row.value(u"id"))},
                         {u":name"_s, plain(row.value(u"name"))},
                         {u":description"_s, plain(row.value(u"description"))},
                         {u":price"_s, plain(row.value(u"price"))},
                         {u":currency"_s, plain(row.value(u"currency"))},
                         {u":days"_s, plain(row.value(u"duration_days"))},
                         {u":devices"_s, plain(row.value(u"max_devices"))},
                         {u":bandwidth"_s, plain(row.value(u"bandwidth_gb"))},
                         {u":active"_s, plain(row.value(u"is_active"))},
                         {u":now"_s, m_clock.nowText()}},
                        error))
                return false;
        }
        return true;
    }

    // Rows go in with the ids from the data. Flags pass through plain(), so an is_premium of true
    // is stored as 1, which the profile request reads with toInt().
    bool servers(const QJsonArray& rows, QString& error)
    {
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            if (!insert(u"INSERT INTO servers (id, name, country, country_code, city, protocol, status,"
                        " is_premium, host, port, transport, created_at) VALUES (:id, :name, :country,"
                        " :code, :city, :protocol, :status, :premium, :host, :port, :transport, :now)"_s,
                        {{u":id"_s, plain(row.value(u"id"))},
                         {u":name"_s, plain(row.value(u"name"))},
                         {u":country"_s, plain(row.value(u"country"))},
                         {u":code"_s, plain(row.value(u"country_code"))},
                         {u":city"_s, plain(row.value(u"city"))},
                         {u":protocol"_s, plain(row.value(u"protocol"))},
                         {u":status"_s, plain(row.value(u"status"))},
                         {u":premium"_s, plain(row.value(u"is_premium"))},
                         {u":host"_s, plain(row.value(u"host"))},
                         {u":port"_s, plain(row.value(u"port"))},
                         {u":transport"_s, plain(row.value(u"transport"))},
                         {u":now"_s, m_clock.nowText()}},
                        error))
                return false;
        }
        return true;
    }

    // Creates each user through Accounts instead of a plain INSERT, then moves the timestamps back
    // and records the id for the sections that follow.
    bool users(const QJsonArray& rows, QString& error)
    {
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            NewAccount account;
            account.id = row.value(u"id").toString();
            account.email = row.value(u"email").toString();
            account.password = row.value(u"password").toString();
            account.metadata = QJsonObject{{u"name"_s, row.value(u"name").toString()}};
            // Only an explicit null keeps the default of NewAccount. A missing key is undefined,
            // so it reads as 0 hours; 1.5 hours becomes 5400 seconds.
            if (!row.value(u"free_hours").isNull())
                account.freeSeconds = static_cast<qint64>(row.value(u"free_hours").toDouble() * 3600);
            // An empty id returned by create() means failure.
            if (m_accounts.create(account, error).isEmpty())
                return false;
            const QVariant created = daysFromNow(row.value(u"created_days"));
            // create() has no parameter here for a past date, so the row is adjusted afterwards.
            // When created_days is null, COALESCE keeps the values that are already in the row.
            m_store.run(
                u"UPDATE users SET created_at = COALESCE(:at, created_at), updated_at = COALESCE(:at, updated_at),"
                " email_confirmed_at = COALESCE(:at, email_confirmed_at)"
                " WHERE id = :id"_s,
                {{u":at"_s, created}, {u":id"_s, account.id}});
            // The key is normalized here, so two spellings of one address share an entry.
            m_userIds.insert(Accounts::normalizedEmail(account.email), account.id);
        }
        return true;
    }

    // One start time serves as started_at, created_at and updated_at: :started is bound once and
    // used three times. A null expires_days binds no end time.
    bool subscriptions(const QJsonArray& rows, QString& error)
    {
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            const QVariant started = daysFromNow(row.value(u"started_days"));
            if (!insert(u"INSERT INTO subscriptions (user_id, plan_id, status, started_at, expires_at,"
                        " created_at, updated_at) VALUES (:uid, :plan, :status, :started, :expires,"
                        " :started, :started)"_s,
                        {{u":uid"_s, userId(row.value(u"user"))},
                         {u":plan"_s, plain(row.value(u"plan_id"))},
                         {u":status"_s, plain(row.value(u"status"))},
                         {u":started"_s, started},
                         {u":expires"_s, daysFromNow(row.value(u"expires_days"))}},
                        error))
                return false;
        }
        return true;
    }

    // Name, price and currency are copied from the plan row, so the data gives only plan_id. If no
    // plan has that id, the SELECT yields nothing and the statement succeeds without adding an
    // order.
    bool orders(const QJsonArray& rows, QString& error)
    {
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            const QVariant created = daysFromNow(row.value(u"created_days"));
            // Only a paid order gets a paid_at, equal to its creation time; with other statuses it
            // stays null.
            const bool paid = row.value(u"status").toString() == u"paid";
            if (!insert(u"INSERT INTO orders (user_id, plan_id, plan_name, out_trade_no, status, amount,"
                        " currency, payment_method, created_at, paid_at, updated_at)"
                        " SELECT :uid, p.id, p.name, :no, :status, p.price, p.currency, :method,"
                        " :created, :paid, :created FROM plans p WHERE p.id = :plan"_s,
                        {{u":uid"_s, userId(row.value(u"user"))},
                         {u":plan"_s, plain(row.value(u"plan_id"))},
                         {u":no"_s, plain(row.value(u"out_trade_no"))},
                         {u":status"_s, plain(row.value(u"status"))},
                         {u":method"_s, plain(row.value(u"payment_method"))},
                         {u":created"_s, created},
                         {u":paid"_s, paid ? created : QVariant()}},
                        error))
                return false;
        }
        return true;
    }

    // The id written here is the row id, separate from the device_id column. It is the row id that
    // a profile request must send as its "device_id".
    bool devices(const QJsonArray& rows, QString& error)
    {
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            if (!insert(u"INSERT INTO devices (id, user_id, device_id, name, device_type, ip_address,"
                        " is_active, last_connected_at, created_at) VALUES (:id, :uid, :device, :name,"
                        " :type, :ip, :active, :last, :created)"_s,
                        {{u":id"_s, plain(row.value(u"id"))},
                         {u":uid"_s, userId(row.value(u"user"))},
                         {u":device"_s, plain(row.value(u"device_id"))},
                         {u":name"_s, plain(row.value(u"name"))},
                         {u":type"_s, plain(row.value(u"device_type"))},
                         {u":ip"_s, plain(row.value(u"ip_address"))},
                         {u":active"_s, plain(row.value(u"is_active"))},
                         {u":last"_s, daysFromNow(row.value(u"last_connected_days"))},
                         {u":created"_s, daysFromNow(row.value(u"created_days"))}},
                        error))
                return false;
        }
        return true;
    }

    // Expiry is relative to now like the other times, while created_at is the moment of loading.
    bool proxies(const QJsonArray& rows, QString& error)
    {
        for (const QJsonValue& value : rows) {
            const QJsonObject row = value.toObject();
            if (!insert(u"INSERT INTO proxy_subscriptions (user_id, token, enabled, expires_at, bytes_used,"
                        " bytes_limit, created_at) VALUES (:uid, :token, :enabled, :expires, :used,"
                        " :limit, :now)"_s,
                        {{u":uid"_s, userId(row.value(u"user"))},
                         {u":token"_s, plain(row.value(u"token"))},
                         {u":enabled"_s, plain(row.value(u"enabled"))},
                         {u":expires"_s, daysFromNow(row.value(u"expires_days"))},
                         {u":used"_s, plain(row.value(u"bytes_used"))},
                         {u":limit"_s, plain(row.value(u"bytes_limit"))},
                         {u":now"_s, m_clock.nowText()}},
                        error))
                return false;
        }
        return true;
    }

    Store& m_store;
    Accounts& m_accounts;
    const ServerClock& m_clock;
    // Normalized e-mail to account id, filled by users() and read through userId().
    QHash<QString, QString> m_userIds;
};

} // namespace

// Returns true once the rows and the marker have been written. On false, error holds the reason.
bool loadDemoData(Store& store, Accounts& accounts, const ServerClock& clock, QString& error)
{
    QFile file(u":/controlplane/demo_data.json"_s);
    if (!file.open(QIODevice::ReadOnly)) {
        error = u"the built-in demo data is missing"_s;
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Opened after the file has been read, so the early return above has no transaction to close.
    store.transaction();
    Loader loader(store, accounts, clock);
    if (!loader.load(document.object(), error)) {
        // Undoes the sections that succeeded before the failing one, so a failed load does not
        // leave plans without their users.
        store.rollback();
        return false;
    }
    // The marker belongs to the same transaction as the rows, so a rollback can't leave it behind.
    store.run(u"INSERT INTO meta (key, value) VALUES ('demo_loaded_at', :now)"_s, {{u":now"_s, clock.nowText()}});
    store.commit();
    return true;
}

} // namespace controlplane
