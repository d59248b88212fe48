/*
 * Answers data API requests by turning them into SQL on the store and the resulting rows into
 * JSON. handle settles who the caller is before anything else, then passes the request to a
 * procedure, a read or a delete. Reads and deletes share parseQuery, which puts the owner
 * condition ahead of the URL's filters, so on owner tables both stay within the caller's rows.
 * Rows leave through project, which calls embedded for related rows, and that calls project again
 * one level down. Every statement names its source t, because the conditions are written against
 * that alias.
 */
#include "rest_api.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

// NULL is tested first, so an unset boolean or number answers null, not false or 0. Booleans are
// held as numbers: 1 becomes true, 0 becomes false.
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

} // namespace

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
        // Compares with the exact wording that token verification reports. If that text changes,
        // expired tokens fall into the general "JWT invalid" answer.
        const bool expired = caller.problem == u"token is expired";
        return restError(401, u"PGRST301"_s, expired ? u"JWT expired"_s : u"JWT invalid: "_s + caller.problem);
    }
    if (subPath.startsWith(u"/rpc/")) {
        if (request.method != "POST")
            return restError(405, u"PGRST101"_s, u"Procedures are called with POST"_s);
        return m_procedures.call(subPath.mid(5), request, caller);
    }
    // Drops the leading slash. Callers without a token or with the public key get this far too; on
    // owner tables the row rule then leaves them nothing.
    const QString name = subPath.mid(1);
    const TableDef* table = findTable(name);
    if (!table)
        return restError(404, u"PGRST205"_s, u"Could not find the table 'public.%1' in the schema cache"_s.arg(name));
    if (request.method == "GET" || request.method == "HEAD")
        return read(request, *table, caller);
    if (request.method == "DELETE")
        return remove(request, *table, caller);
    return restError(403, u"42501"_s, u"permission denied for table %1"_s.arg(name));
}

QVariantMap RestApi::baseBindings(const Caller& caller) const
{
    // Without a user no row passes the owner rule: no account has an empty id.
    return {{u":uid"_s, caller.isUser() ? caller.userId : QString()}, {u":now"_s, m_clock.nowText()}};
}

std::optional<HttpResponse> RestApi::parseQuery(const HttpRequest& request, const TableDef& table, const Caller& caller,
                                                RestQuery& query, bool forDelete)
{
    // The parser dereferences the table and appends to the conditions and bindings already there,
    // so these are set before it runs.
    query.table = &table;
    query.bindings = baseBindings(caller);
    if (table.access == RowAccess::owner)
        query.where.append(u"t.\"user_id\" = :uid"_s);
    return parseRestQuery(request.query, query, forDelete);
}

HttpResponse RestApi::read(const HttpRequest& request, const TableDef& table, const Caller& caller)
{
    RestQuery query;
    if (auto refusal = parseQuery(request, table, caller, query, false))
        return *refusal;
    const QString from = u" FROM %1 AS t"_s.arg(table.source);
    const QString where = query.where.isEmpty() ? QString() : u" WHERE "_s + query.where.join(u" AND "_s);
    QString sql = u"SELECT t.*"_s + from + where;
    if (!query.orderBy.isEmpty())
        sql += u" ORDER BY "_s + query.orderBy.join(u", ");
    // limit stays -1 when the URL gives none; a parsed value is never negative.
    sql += u" LIMIT %1 OFFSET %2"_s.arg(query.limit).arg(query.offset);
    const SqlResult rows = m_store.run(sql, query.bindings);
    if (!rows.ok)
        return restError(500, u"XX000"_s, rows.error);

    // Counting costs a second statement, so it runs on request only. It reuses the conditions and
    // bindings but not LIMIT and OFFSET, so the total covers all matching rows, not just the page.
    const bool exactCount = request.header("prefer").contains("count=exact");
    QString total = u"*"_s;
    if (exactCount) {
        const SqlResult counted = m_store.run(u"SELECT COUNT(*) AS n"_s + from + where, query.bindings);
        if (!counted.ok)
            return restError(500, u"XX000"_s, counted.error);
        total = QString::number(counted.first().value(u"n"_s).toLongLong());
    }
    const QString range = rows.empty() ? u"*"_s : u"%1-%2"_s.arg(query.offset).arg(query.offset + rows.rows.size() - 1);

    QJsonArray answer;
    // HEAD still runs the query, since the range needs the number of rows, but skips building them
    // and their embedded lookups.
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
    RestQuery query;
    if (auto refusal = parseQuery(request, table, caller, query, true))
        return *refusal;
    // The owner condition does not count as a filter. On an owner table a DELETE without filters
    // has one condition, 1 <= 1, and is refused instead of emptying the caller's rows.
    const qsizetype ruleConditions = table.access == RowAccess::owner ? 1 : 0;
    if (query.where.size() <= ruleConditions)
        return restError(400, u"21000"_s, u"DELETE requires a WHERE clause"_s);
    // Such a table answers like a delete that matched nothing; the filters have been checked by
    // now, so a malformed one still gets its 400.
    if (!table.deletable)
        return HttpResponse::empty(204);
    const SqlResult deleted =
        m_store.run(u"DELETE FROM %1 AS t WHERE %2"_s.arg(table.source, query.where.join(u" AND "_s)), query.bindings);
    if (!deleted.ok)
        return restError(500, u"XX000"_s, deleted.error);
    return HttpResponse::empty(204);
}

// Builds one answer object from the catalogue's columns, so a "*" leaves out anything the source
// yields beyond them. When two items share a key, the later one replaces the earlier.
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
    // Neither pointer is checked here because parseSelect refuses an embed whose table or relation
    // is unknown.
    const RelationDef* relation = table.relationTo(item.name);
    const TableDef* target = findTable(item.name);
    const QVariant key = row.value(relation->localColumn);
    if (key.isNull())
        return QJsonValue::Null;
    // Each embed of each row is a statement of its own. The target's owner rule is applied anew,
    // so a visible row can point to one the caller may not see.
    QVariantMap bindings = baseBindings(caller);
    bindings.insert(u":key"_s, key);
    QString sql = u"SELECT t.* FROM %1 AS t WHERE t.\"id\" = :key"_s.arg(target->source);
    if (target->access == RowAccess::owner)
        sql += u" AND t.\"user_id\" = :uid"_s;
    const SqlResult found = m_store.run(sql, bindings);
    // A failed lookup, a missing row and a hidden row all answer null; the outer row is still
    // sent.
    if (!found.ok || found.empty())
        return QJsonValue::Null;
    return project(*target, found.first(), item.inner, caller);
}

} // namespace controlplane
