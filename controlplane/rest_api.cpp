#include "rest_api.h"

#include <QRegularExpression>
#include <QUrl>

namespace controlplane {

namespace {

const QStringList reservedParameters{"select", "order", "limit", "offset"};

QString quoted(const QString& column)
{
    return QStringLiteral("t.\"%1\"").arg(column);
}

bool isIdentifier(const QString& text)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(text).hasMatch();
}

HttpResponse parseError(const QString& message, const QString& details = {})
{
    return restError(400, QStringLiteral("PGRST100"), message, details.isEmpty() ? QJsonValue() : QJsonValue(details));
}

HttpResponse unknownColumn(const TableDef& table, const QString& column)
{
    return restError(400, QStringLiteral("42703"),
                     QStringLiteral("column %1.%2 does not exist").arg(table.name, column));
}

QJsonValue jsonValue(ColumnType type, const QVariant& value)
{
    if (value.isNull())
        return QJsonValue::Null;
    switch (type) {
    case ColumnType::boolean:
        return value.toLongLong() != 0;
    case ColumnType::integer:
        return value.toLongLong();
    case ColumnType::real:
        return value.toDouble();
    case ColumnType::text:
    case ColumnType::timestamp:
        return value.toString();
    }
    return QJsonValue::Null;
}

// Converts a filter value to the column's type; empty error when it fits.
QVariant typedValue(const ColumnDef& column, const QString& text, QString& error)
{
    switch (column.type) {
    case ColumnType::boolean:
        if (text == u"true")
            return 1;
        if (text == u"false")
            return 0;
        error = QStringLiteral("invalid input syntax for type boolean: \"%1\"").arg(text);
        return {};
    case ColumnType::integer: {
        bool ok = false;
        const qlonglong number = text.toLongLong(&ok);
        if (!ok)
            error = QStringLiteral("invalid input syntax for type bigint: \"%1\"").arg(text);
        return number;
    }
    case ColumnType::real: {
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok)
            error = QStringLiteral("invalid input syntax for type numeric: \"%1\"").arg(text);
        return number;
    }
    case ColumnType::timestamp: {
        // Stored times share one form; bring other ISO-8601 spellings to it.
        const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (time.isValid())
            return ServerClock::isoText(time);
        return text;
    }
    case ColumnType::text:
        return text;
    }
    return text;
}

// Splits a select list at the commas outside parentheses; nullopt when parentheses do not pair.
std::optional<QStringList> splitTopLevel(const QString& text)
{
    QStringList parts;
    int depth = 0;
    QString current;
    for (const QChar c : text) {
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth < 0)
            return std::nullopt;
        if (c == u',' && depth == 0) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (depth != 0)
        return std::nullopt;
    parts.append(current);
    return parts;
}

} // namespace

HttpResponse restError(int status, const QString& code, const QString& message, const QJsonValue& details)
{
    return HttpResponse::json(status, QJsonObject{{"code", code},
                                                  {"message", message},
                                                  {"details", details.isUndefined() ? QJsonValue() : details},
                                                  {"hint", QJsonValue::Null}});
}

RestApi::RestApi(Store& store, Sessions& sessions, Procedures& procedures, const ServerClock& clock)
    : m_store(store)
    , m_sessions(sessions)
    , m_procedures(procedures)
    , m_clock(clock)
{
}

HttpResponse RestApi::handle(const HttpRequest& request, const QString& subPath)
{
    const Caller caller = m_sessions.identify(request);
    if (caller.kind == Caller::Kind::invalid) {
        const bool expired = caller.problem == u"token is expired";
        return restError(401, QStringLiteral("PGRST301"),
                         expired ? QStringLiteral("JWT expired") : QStringLiteral("JWT invalid: ") + caller.problem);
    }
    if (subPath.startsWith(u"/rpc/")) {
        if (request.method != "POST")
            return restError(405, QStringLiteral("PGRST101"), QStringLiteral("Procedures are called with POST"));
        return m_procedures.call(subPath.mid(5), request, caller);
    }
    const QString name = subPath.mid(1);
    const TableDef* table = findTable(name);
    if (!table)
        return restError(404, QStringLiteral("PGRST205"),
                         QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name));
    if (request.method == "GET" || request.method == "HEAD")
        return read(request, *table, caller);
    if (request.method == "DELETE")
        return remove(request, *table, caller);
    return restError(403, QStringLiteral("42501"), QStringLiteral("permission denied for table %1").arg(name));
}

QVariantMap RestApi::baseBindings(const Caller& caller) const
{
    // Without a user no row passes the owner rule: no account has an empty id.
    return {{":uid", caller.isUser() ? caller.userId : QString()}, {":now", m_clock.nowText()}};
}

std::optional<HttpResponse> RestApi::parseQuery(const HttpRequest& request, const TableDef& table, const Caller& caller,
                                                Query& query, bool forDelete)
{
    query.table = &table;
    query.bindings = baseBindings(caller);
    if (table.access == RowAccess::owner)
        query.where.append(QStringLiteral("t.\"user_id\" = :uid"));

    const QList<QPair<QString, QString>> items = request.query.queryItems(QUrl::FullyDecoded);
    int index = 0;
    QString selectText = QStringLiteral("*");
    for (const auto& [key, value] : items) {
        if (key == u"select" && !forDelete) {
            selectText = value;
        } else if (key == u"order" && !forDelete) {
            if (auto refusal = parseOrder(table, value, query))
                return refusal;
        } else if ((key == u"limit" || key == u"offset") && !forDelete) {
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            if (!ok || number < 0)
                return parseError(QStringLiteral("\"%1\" is not a valid %2").arg(value, key));
            (key == u"limit" ? query.limit : query.offset) = number;
        } else if (reservedParameters.contains(key)) {
            return parseError(QStringLiteral("\"%1\" is not allowed here").arg(key));
        } else {
            if (auto refusal = parseFilter(table, key, value, index++, query))
                return refusal;
        }
    }
    if (!forDelete) {
        if (auto refusal = parseSelect(selectText, table, query.select, true))
            return refusal;
    }
    return std::nullopt;
}

std::optional<HttpResponse> RestApi::parseSelect(const QString& text, const TableDef& table, QList<SelectItem>& items,
                                                 bool allowEmbed)
{
    static const QRegularExpression embedShape(
        QStringLiteral("^(?:([A-Za-z_][A-Za-z0-9_]*):)?([A-Za-z_][A-Za-z0-9_]*)\\((.*)\\)$"));
    QString compact = text;
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    const auto parts = splitTopLevel(compact.isEmpty() ? QStringLiteral("*") : compact);
    if (!parts)
        return parseError(QStringLiteral("failed to parse select parameter (%1)").arg(text));
    for (const QString& part : *parts) {
        SelectItem item;
        if (part == u"*") {
            item.kind = SelectItem::Kind::star;
        } else if (isIdentifier(part)) {
            if (!table.column(part))
                return unknownColumn(table, part);
            item.kind = SelectItem::Kind::column;
            item.name = part;
        } else if (const auto match = embedShape.match(part); match.hasMatch() && allowEmbed) {
            item.kind = SelectItem::Kind::embed;
            item.name = match.captured(2);
            item.alias = match.captured(1).isEmpty() ? item.name : match.captured(1);
            const TableDef* target = findTable(item.name);
            if (!target || !table.relationTo(item.name))
                return restError(
                    400, QStringLiteral("PGRST200"),
                    QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                        .arg(table.name, item.name));
            if (auto refusal = parseSelect(match.captured(3), *target, item.inner, false))
                return refusal;
        } else {
            return parseError(QStringLiteral("failed to parse select parameter (%1)").arg(text),
                              QStringLiteral("unexpected \"%1\"").arg(part));
        }
        items.append(item);
    }
    return std::nullopt;
}

std::optional<HttpResponse> RestApi::parseFilter(const TableDef& table, const QString& columnName, const QString& text,
                                                 int index, Query& query)
{
    const ColumnDef* column = table.column(columnName);
    if (!column)
        return unknownColumn(table, columnName);
    const qsizetype dot = text.indexOf(u'.');
    if (dot <= 0)
        return parseError(QStringLiteral("failed to parse filter (%1)").arg(text));
    const QString op = text.left(dot);
    const QString value = text.mid(dot + 1);
    static const QHash<QString, QString> comparisons{{"eq", "="},   {"neq", "<>"}, {"gt", ">"},
                                                     {"gte", ">="}, {"lt", "<"},   {"lte", "<="}};
    if (op == u"is") {
        const QString lowered = value.toLower();
        if (lowered == u"null")
            query.where.append(quoted(column->name) + QStringLiteral(" IS NULL"));
        else if (lowered == u"true" || lowered == u"false")
            query.where.append(quoted(column->name) +
                               (lowered == u"true" ? QStringLiteral(" = 1") : QStringLiteral(" = 0")));
        else
            return parseError(QStringLiteral("failed to parse filter (%1)").arg(text));
        return std::nullopt;
    }
    if (!comparisons.contains(op))
        return parseError(QStringLiteral("failed to parse filter (%1)").arg(text),
                          QStringLiteral("unknown operator \"%1\"").arg(op));
    QString error;
    const QVariant typed = typedValue(*column, value, error);
    if (!error.isEmpty())
        return restError(400, QStringLiteral("22P02"), error);
    const QString placeholder = QStringLiteral(":f%1").arg(index);
    query.where.append(QStringLiteral("%1 %2 %3").arg(quoted(column->name), comparisons.value(op), placeholder));
    query.bindings.insert(placeholder, typed);
    return std::nullopt;
}

std::optional<HttpResponse> RestApi::parseOrder(const TableDef& table, const QString& text, Query& query)
{
    for (const QString& term : text.split(u',')) {
        const QStringList pieces = term.trimmed().split(u'.');
        const ColumnDef* column = table.column(pieces.value(0));
        if (!column)
            return pieces.value(0).isEmpty() || !isIdentifier(pieces.value(0))
                       ? parseError(QStringLiteral("failed to parse order (%1)").arg(text))
                       : unknownColumn(table, pieces.value(0));
        QString direction = QStringLiteral("ASC");
        QString nulls;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            if (pieces[i] == u"asc" && i == 1)
                direction = QStringLiteral("ASC");
            else if (pieces[i] == u"desc" && i == 1)
                direction = QStringLiteral("DESC");
            else if (pieces[i] == u"nullslast" && nulls.isEmpty())
                nulls = QStringLiteral(" NULLS LAST");
            else if (pieces[i] == u"nullsfirst" && nulls.isEmpty())
                nulls = QStringLiteral(" NULLS FIRST");
            else
                return parseError(QStringLiteral("failed to parse order (%1)").arg(text));
        }
        query.orderBy.append(quoted(column->name) + u' ' + direction + nulls);
    }
    return std::nullopt;
}

HttpResponse RestApi::read(const HttpRequest& request, const TableDef& table, const Caller& caller)
{
    Query query;
    if (auto refusal = parseQuery(request, table, caller, query, false))
        return *refusal;
    const QString from = QStringLiteral(" FROM %1 AS t").arg(table.source);
    const QString where = query.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + query.where.join(" AND ");
    QString sql = QStringLiteral("SELECT t.*") + from + where;
    if (!query.orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + query.orderBy.join(u", ");
    sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(query.limit).arg(query.offset);
    const SqlResult rows = m_store.run(sql, query.bindings);
    if (!rows.ok)
        return restError(500, QStringLiteral("XX000"), rows.error);

    const bool exactCount = request.header("prefer").contains("count=exact");
    QString total = QStringLiteral("*");
    if (exactCount) {
        const SqlResult counted = m_store.run(QStringLiteral("SELECT COUNT(*) AS n") + from + where, query.bindings);
        if (!counted.ok)
            return restError(500, QStringLiteral("XX000"), counted.error);
        total = QString::number(counted.first().value("n").toLongLong());
    }
    const QString range = rows.empty()
                              ? QStringLiteral("*")
                              : QStringLiteral("%1-%2").arg(query.offset).arg(query.offset + rows.rows.size() - 1);

    QJsonArray answer;
    if (!request.isHead()) {
        for (const QVariantMap& row : rows.rows)
            answer.append(project(table, row, query.select, caller));
    }
    HttpResponse response = HttpResponse::json(200, answer);
    response.contentType = "application/json; charset=utf-8";
    response.withHeader("Content-Range", (range + u'/' + total).toLatin1());
    return response;
}

HttpResponse RestApi::remove(const HttpRequest& request, const TableDef& table, const Caller& caller)
{
    Query query;
    if (auto refusal = parseQuery(request, table, caller, query, true))
        return *refusal;
    const qsizetype ruleConditions = table.access == RowAccess::owner ? 1 : 0;
    if (query.where.size() <= ruleConditions)
        return restError(400, QStringLiteral("21000"), QStringLiteral("DELETE requires a WHERE clause"));
    if (!table.deletable)
        return HttpResponse::empty(204);
    const SqlResult deleted = m_store.run(
        QStringLiteral("DELETE FROM %1 AS t WHERE %2").arg(table.source, query.where.join(" AND ")), query.bindings);
    if (!deleted.ok)
        return restError(500, QStringLiteral("XX000"), deleted.error);
    return HttpResponse::empty(204);
}

QJsonObject RestApi::project(const TableDef& table, const QVariantMap& row, const QList<SelectItem>& select,
                             const Caller& caller)
{
    QJsonObject object;
    for (const SelectItem& item : select) {
        switch (item.kind) {
        case SelectItem::Kind::star:
            for (const ColumnDef& column : table.columns)
                object.insert(column.name, jsonValue(column.type, row.value(column.name)));
            break;
        case SelectItem::Kind::column:
            object.insert(item.name, jsonValue(table.column(item.name)->type, row.value(item.name)));
            break;
        case SelectItem::Kind::embed:
            object.insert(item.alias, embedded(table, item, row, caller));
            break;
        }
    }
    return object;
}

QJsonValue RestApi::embedded(const TableDef& table, const SelectItem& item, const QVariantMap& row,
                             const Caller& caller)
{
    const RelationDef* relation = table.relationTo(item.name);
    const TableDef* target = findTable(item.name);
    const QVariant key = row.value(relation->localColumn);
    if (key.isNull())
        return QJsonValue::Null;
    QVariantMap bindings = baseBindings(caller);
    bindings.insert(QStringLiteral(":key"), key);
    QString sql = QStringLiteral("SELECT t.* FROM %1 AS t WHERE t.\"id\" = :key").arg(target->source);
    if (target->access == RowAccess::owner)
        sql += QStringLiteral(" AND t.\"user_id\" = :uid");
    const SqlResult found = m_store.run(sql, bindings);
    if (!found.ok || found.empty())
        return QJsonValue::Null;
    return project(*target, found.first(), item.inner, caller);
}

} // namespace controlplane
