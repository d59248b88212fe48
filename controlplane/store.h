#pragma once

#include "server_clock.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

namespace controlplane {

struct SqlResult {
    bool ok = false;
    QString error;
    QList<QVariantMap> rows;
    int rowsAffected = 0;

    QVariantMap first() const { return rows.value(0); }
    bool empty() const { return rows.isEmpty(); }
};

// The SQLite database behind every table. All values go in as bound parameters (":name").
class Store {
public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens (and creates with owner-only access) the file; empty means in memory.
    bool open(const QString& file, QString& error);
    // True when the schema had to be created, i.e. this is a first start.
    bool ensureSchema(QString& error);
    // Drops every row (for a test reset); the schema stays.
    bool clear(QString& error);

    SqlResult run(const QString& sql, const QVariantMap& bindings = {});
    bool transaction();
    bool commit();
    void rollback();

    static QString newUuid();
    // URL-safe random text of the given number of random bytes.
    static QString randomToken(int bytes = 32);
    static QString sha256Hex(const QString& text);

private:
    QString m_connectionName;
    QSqlDatabase m_database;
};

} // namespace controlplane
