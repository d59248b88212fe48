/*
 * Runs SQL on one SQLite connection and hands rows back as maps keyed by column name. The calls
 * build on each other: open() makes the connection, ensureSchema() creates the tables or upgrades
 * an older file, and after that run() serves any statement. SQL failures are reported through
 * SqlResult or an error string, not thrown. The static helpers at the end need no open database.
 */
#include "store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <atomic>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

// Qt keeps connections by name for the whole process, and adding a name again would replace the
// earlier Store's connection. Counting up gives each Store its own name, and the atomic keeps that
// true across threads.
std::atomic<int> connectionCounter{0};

// Applied in order by ensureSchema(), to new databases only: a column added here also needs an
// ALTER there for existing files. Flags are INTEGER 0 or 1 and most times are TEXT. No foreign
// keys are declared, so deleting a user leaves its sessions and orders behind; the one automatic
// cleanup is the trigger on devices.
const char* const schema[] = {
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)",
    "CREATE TABLE users (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,"
    " email_confirmed_at TEXT, new_email TEXT, user_metadata TEXT NOT NULL DEFAULT '{}', free_until TEXT,"
    " disabled INTEGER NOT NULL DEFAULT 0, last_mail_at TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
    "CREATE TABLE sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, created_at TEXT NOT NULL,"
    " revoked INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE refresh_tokens (token_hash TEXT PRIMARY KEY, session_id TEXT NOT NULL,"
    " used INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, used_at_ms INTEGER,"
    " reused INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE mail_tokens (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, kind TEXT NOT NULL,"
    " new_email TEXT, redirect_to TEXT, expires_at TEXT NOT NULL, used INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE servers (id TEXT PRIMARY KEY, name TEXT, country TEXT, country_code TEXT, city TEXT,"
    " protocol TEXT, status TEXT, is_premium INTEGER NOT NULL DEFAULT 0, host TEXT, port INTEGER,"
    " transport TEXT, created_at TEXT)",
    "CREATE TABLE plans (id INTEGER PRIMARY KEY, name TEXT NOT NULL, description TEXT,"
    " price REAL NOT NULL DEFAULT 0, currency TEXT NOT NULL DEFAULT 'CNY', duration_days INTEGER NOT NULL,"
    " max_devices INTEGER NOT NULL DEFAULT 1, bandwidth_gb INTEGER, is_active INTEGER NOT NULL DEFAULT 1,"
    " created_at TEXT)",
    "CREATE TABLE subscriptions (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL,"
    " plan_id INTEGER NOT NULL, status TEXT NOT NULL, started_at TEXT, expires_at TEXT,"
    " created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
    "CREATE TABLE orders (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL, plan_id INTEGER,"
    " plan_name TEXT, out_trade_no TEXT NOT NULL UNIQUE, checkout_token_hash TEXT, status TEXT NOT NULL,"
    " amount REAL NOT NULL, currency TEXT NOT NULL DEFAULT 'CNY', payment_method TEXT,"
    " created_at TEXT NOT NULL, paid_at TEXT, updated_at TEXT NOT NULL)",
    "CREATE TABLE proxy_subscriptions (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT NOT NULL UNIQUE,"
    " token TEXT NOT NULL UNIQUE, enabled INTEGER NOT NULL, expires_at TEXT, bytes_used INTEGER NOT NULL DEFAULT 0,"
    " bytes_limit INTEGER, created_at TEXT NOT NULL)",
    "CREATE TABLE devices (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, device_id TEXT NOT NULL UNIQUE,"
    " name TEXT, device_type TEXT, ip_address TEXT, is_active INTEGER NOT NULL DEFAULT 0,"
    " last_connected_at TEXT, created_at TEXT NOT NULL)",
    // OpenVPN credentials stay out of the data API: no table definition names this one.
    "CREATE TABLE device_credentials (device_row_id TEXT PRIMARY KEY, username TEXT NOT NULL UNIQUE,"
    " password TEXT NOT NULL, created_at TEXT NOT NULL)",
    "CREATE TRIGGER devices_forget_credentials AFTER DELETE ON devices BEGIN"
    " DELETE FROM device_credentials WHERE device_row_id = old.id; END",
};

// A table added to the schema belongs here too, or its rows would survive clear(). Emptying
// devices fires the trigger for matching credentials; the later entry removes those without a
// device.
const char* const tablesToClear[] = {"users",
                                     "sessions",
                                     "refresh_tokens",
                                     "mail_tokens",
                                     "servers",
                                     "plans",
                                     "subscriptions",
                                     "orders",
                                     "proxy_subscriptions",
                                     "devices",
                                     "device_credentials",
                                     "meta"};

} // namespace

Store::Store()
    : m_connectionName(u"tolvarin-controlplane-%1"_s.arg(connectionCounter++))
{
}

Store::~Store()
{
    // The member has to be reset before removeDatabase(), since Qt expects no QSqlDatabase copy to
    // be left when a connection is removed. If open() was not called, there is nothing to remove.
    if (m_database.isValid()) {
        m_database.close();
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool Store::open(const QString& file, QString& error)
{
    if (!file.isEmpty() && !QFile::exists(file)) {
        // Password hashes and VPN credentials live here: owner-only from the first byte.
        QFile created(file);
        // NewOnly makes this fail if the file has appeared since the exists() check, so a file
        // with other permissions is not taken over here. SQLite accepts the resulting zero-byte
        // file as an empty database.
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            error = u"cannot create %1: %2"_s.arg(file, created.errorString());
            return false;
        }
    }
    m_database = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    m_database.setDatabaseName(file.isEmpty() ? u":memory:"_s : file);
    if (!m_database.open()) {
        error = m_database.lastError().text();
        return false;
    }
    // Neither result is checked, since an in-memory database keeps its own journal mode. The
    // timeout belongs to the connection and must be set at each open; it lets a statement wait up
    // to 2000 ms for a lock.
    run(u"PRAGMA journal_mode=WAL"_s);
    run(u"PRAGMA busy_timeout=2000"_s);
    return true;
}

// A false answer has two meanings: the schema was already there, or something failed. Only the
// second sets error, so callers should pass in an empty string and look at it afterwards.
bool Store::ensureSchema(QString& error)
{
    // meta serves as the marker for the whole schema. It is created in the same transaction as the
    // other tables, so a failure part way leaves no marker and the next start tries again.
    const SqlResult existing = run(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'meta'"_s);
    if (!existing.ok) {
        error = existing.error;
        return false;
    }
    if (!existing.empty()) {
        // Data files from before the reuse interval lack its columns.
        const SqlResult columns = run(u"PRAGMA table_info(refresh_tokens)"_s);
        bool hasUsedAt = false;
        for (const QVariantMap& column : columns.rows)
            hasUsedAt = hasUsedAt || column.value(u"name"_s).toString() == u"used_at_ms";
        if (!hasUsedAt) {
            // Existing rows get NULL in used_at_ms. SQLite accepts an added NOT NULL column when
            // it has a non-null default, which is why reused carries DEFAULT 0.
            run(u"ALTER TABLE refresh_tokens ADD COLUMN used_at_ms INTEGER"_s);
            run(u"ALTER TABLE refresh_tokens ADD COLUMN reused INTEGER NOT NULL DEFAULT 0"_s);
        }
        return false;
    }
    transaction();
    for (const char* statement : schema) {
        const SqlResult created = run(QString::fromLatin1(statement));
        if (!created.ok) {
            error = created.error;
            rollback();
            return false;
        }
    }
    commit();
    return true;
}

bool Store::clear(QString& error)
{
    transaction();
    for (const char* table : tablesToClear) {
        const SqlResult cleared = run(u"DELETE FROM "_s + QString::fromLatin1(table));
        if (!cleared.ok) {
            error = cleared.error;
            rollback();
            return false;
        }
    }
    // Holds the last id given out for AUTOINCREMENT tables. Without this, new orders and
    // subscriptions would continue from the old numbers instead of starting at 1.
    run(u"DELETE FROM sqlite_sequence"_s);
    commit();
    return true;
}

// On a failed prepare or exec, ok stays false and error has the driver's text. No matching row is
// still a success: ok is true and rows is empty. Columns are stored by name, so two columns of the
// same name in a join collapse into one unless they are aliased.
SqlResult Store::run(const QString& sql, const QVariantMap& bindings)
{
    SqlResult result;
    QSqlQuery query(m_database);
    if (!query.prepare(sql)) {
        result.error = query.lastError().text();
        return result;
    }
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it) {
        // Shared binding sets (":uid", ":now") reach statements that use only some of them.
        static const QRegularExpression wordEnd(u"^\\w"_s);
        // A hit counts when no word character follows it. For the key ":id" and the text ":id_hash
        // = 1 AND x = :id", the first hit is followed by "_" and skipped, and the second ends the
        // statement and is taken.
        qsizetype at = sql.indexOf(it.key());
        while (at >= 0 && wordEnd.match(sql.mid(at + it.key().size(), 1)).hasMatch())
            at = sql.indexOf(it.key(), at + 1);
        if (at >= 0)
            query.bindValue(it.key(), it.value());
    }
    if (!query.exec()) {
        result.error = query.lastError().text();
        return result;
    }
    result.ok = true;
    result.rowsAffected = query.numRowsAffected();
    while (query.next()) {
        const QSqlRecord record = query.record();
        QVariantMap row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), record.value(i));
        result.rows.append(row);
    }
    return result;
}

// SQLite does not nest plain transactions, so a second call fails while one is open.
// ensureSchema() and clear() begin their own and must be called outside one.
bool Store::transaction()
{
    return m_database.transaction();
}
bool Store::commit()
{
    return m_database.commit();
}
void Store::rollback()
{
    m_database.rollback();
}

QString Store::newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString Store::randomToken(int bytes)
{
    QByteArray random(bytes, Qt::Uninitialized);
    // The array starts uninitialized; this loop fills each byte with a value from 0 to 255 from
    // the system's random source.
    for (int i = 0; i < bytes; ++i)
        random[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    // Four characters carry three bytes, so the default 32 bytes give 43 characters once the
    // padding is dropped.
    return QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Gives 64 lower-case hex digits of the UTF-8 form. No salt is added, so equal text gives an equal
// hash and a row can be found by it, as the token_hash keys require.
QString Store::sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace controlplane
