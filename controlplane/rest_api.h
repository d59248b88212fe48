#pragma once

#include "http_message.h"
#include "procedures.h"
#include "server_clock.h"
#include "sessions.h"
#include "store.h"
#include "table_catalogue.h"

#include <QJsonArray>

namespace controlplane {

// /rest/v1: reads, counts and deletes on the tables and views of the allow-list, and /rpc/.
class RestApi {
public:
    RestApi(Store& store, Sessions& sessions, Procedures& procedures, const ServerClock& clock);

    // subPath is the part after "/rest/v1".
    HttpResponse handle(const HttpRequest& request, const QString& subPath);

private:
    struct Condition {
        QString sql; // e.g. t."status" = :f0
        QVariantMap bindings;
    };
    struct SelectItem {
        enum class Kind { star, column, embed };
        Kind kind = Kind::star;
        QString name;  // column, or the related table
        QString alias; // key of an embedded object
        QList<SelectItem> inner;
    };
    struct Query {
        const TableDef* table = nullptr;
        QList<SelectItem> select;
        QStringList where;
        QVariantMap bindings;
        QStringList orderBy;
        qint64 limit = -1;
        qint64 offset = 0;
    };

    HttpResponse read(const HttpRequest& request, const TableDef& table, const Caller& caller);
    HttpResponse remove(const HttpRequest& request, const TableDef& table, const Caller& caller);

    // Fills the query from the URL; answers the 4xx to give when something does not parse.
    std::optional<HttpResponse> parseQuery(const HttpRequest& request, const TableDef& table, const Caller& caller,
                                           Query& query, bool forDelete);
    std::optional<HttpResponse> parseSelect(const QString& text, const TableDef& table, QList<SelectItem>& items,
                                            bool allowEmbed);
    std::optional<HttpResponse> parseFilter(const TableDef& table, const QString& column, const QString& text,
                                            int index, Query& query);
    std::optional<HttpResponse> parseOrder(const TableDef& table, const QString& text, Query& query);

    QJsonObject project(const TableDef& table, const QVariantMap& row, const QList<SelectItem>& select,
                        const Caller& caller);
    QJsonValue embedded(const TableDef& table, const SelectItem& item, const QVariantMap& row, const Caller& caller);

    QVariantMap baseBindings(const Caller& caller) const;

    Store& m_store;
    Sessions& m_sessions;
    Procedures& m_procedures;
    const ServerClock& m_clock;
};

// {"code","message","details","hint"}
HttpResponse restError(int status, const QString& code, const QString& message, const QJsonValue& details = {});

} // namespace controlplane
