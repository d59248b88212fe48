#pragma once

#include "http_message.h"
#include "procedures.h"
#include "rest_query.h"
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
    HttpResponse read(const HttpRequest& request, const TableDef& table, const Caller& caller);
    HttpResponse remove(const HttpRequest& request, const TableDef& table, const Caller& caller);

    // Sets the table, the row rule and the base bindings, then parses the URL into the query.
    std::optional<HttpResponse> parseQuery(const HttpRequest& request, const TableDef& table, const Caller& caller,
                                           RestQuery& query, bool forDelete);

    QJsonObject project(const TableDef& table, const QVariantMap& row, const QList<SelectItem>& select,
                        const Caller& caller);
    QJsonValue embedded(const TableDef& table, const SelectItem& item, const QVariantMap& row, const Caller& caller);

    QVariantMap baseBindings(const Caller& caller) const;

    Store& m_store;
    Sessions& m_sessions;
    Procedures& m_procedures;
    const ServerClock& m_clock;
};

} // namespace controlplane
