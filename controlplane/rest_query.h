#pragma once

#include "http_message.h"
#include "server_clock.h"
#include "table_catalogue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <QVariantMap>
#include <optional>

namespace controlplane {

// One entry of a select list: "*", a column, or an embedded relation "alias:table(...)".
struct SelectItem {
    enum class Kind { star, column, embed };
    Kind kind = Kind::star;
    QString name;  // column, or the related table
    QString alias; // key of an embedded object
    QList<SelectItem> inner;
};

// A data API request's query string, checked against the allow-list and turned into SQL
// pieces: conditions with bound values, order terms, limit and offset.
struct RestQuery {
    const TableDef* table = nullptr;
    QList<SelectItem> select;
    QStringList where;
    QVariantMap bindings;
    QStringList orderBy;
    qint64 limit = -1;
    qint64 offset = 0;
};

// Parses select (with embedding), column filters, order, limit and offset into `query`
// (whose table, rule conditions and base bindings the caller has set). Answers the 4xx to
// give when something does not parse; touches no data, so it can be fuzzed on its own.
std::optional<HttpResponse> parseRestQuery(const QUrlQuery& url, RestQuery& query, bool forDelete);

// {"code","message","details","hint"}
HttpResponse restError(int status, const QString& code, const QString& message, const QJsonValue& details = {});

} // namespace controlplane
