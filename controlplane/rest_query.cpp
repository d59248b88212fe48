/*
 * Turns a URL's query string into SQL fragments and bound values without running anything.
 * parseRestQuery walks the parameters in order and hands order terms and filters to their parsers,
 * while the select list is parsed last. Column names reach the SQL from the table definition and
 * filter values go in as bindings, so request text is not pasted into the statement. Each parser
 * returns nullopt on success or the error response to send, and the first error stops the parsing;
 * the query may then be half filled and must not be used.
 */
#include "rest_query.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

namespace controlplane {

namespace {

// These names cannot be used as column filters. In a DELETE they are refused rather than ignored,
// so that a limit, say, is not dropped while the rows are deleted anyway.
const QStringList reservedParameters{"select", "order", "limit", "offset"};

// The name is not escaped, so pass a column name from the table definition, not request text. The
// prefix fits the alias t that the statements give the table.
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

// Both values go into one arg call: chained calls would also replace a "%1" or "%2" that the
// requested column name itself contains.
HttpResponse unknownColumn(const TableDef& table, const QString& column)
{
    return restError(400, QStringLiteral("42703"),
                     QStringLiteral("column %1.%2 does not exist").arg(table.name, column));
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
        // Text that is not a number or does not fit 64 bits clears ok. The 0 returned then is no
        // usable value, so the caller has to look at error first.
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
        // "2026-12-15T06:00:00+01:00" becomes "2026-12-15T05:00:00Z", so comparing text compares
        // times. Fractions of a second are dropped, and text that is no valid time is compared as
        // it stands.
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
    // "id,owner:users(name,email)" gives "id" and "owner:users(name,email)", since the second
    // comma is at depth 1. A ")" before its "(" fails at once, even if the totals would match.
    // Empty parts are kept for parseSelect to refuse.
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

std::optional<HttpResponse> parseSelect(const QString& text, const TableDef& table, QList<SelectItem>& items,
                                        bool allowEmbed)
{
    static const QRegularExpression embedShape(
        QStringLiteral("^(?:([A-Za-z_][A-Za-z0-9_]*):)?([A-Za-z_][A-Za-z0-9_]*)\\((.*)\\)$"));
    QString compact = text;
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    // An empty list means all columns, which also makes "users()" embed the whole related row.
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
            // "owner:users(name)" puts the object under "owner"; without an alias the table name
            // is the key.
            item.kind = SelectItem::Kind::embed;
            item.name = match.captured(2);
            item.alias = match.captured(1).isEmpty() ? item.name : match.captured(1);
            const TableDef* target = findTable(item.name);
            if (!target || !table.relationTo(item.name))
                return restError(
                    400, QStringLiteral("PGRST200"),
                    QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                        .arg(table.name, item.name));
            // The inner list is checked against the related table, and passing false refuses a
            // further embed inside it. The greedy pattern lets "a(b)c(d)" through with "b)c(d" as
            // its inner text; the split in this call then rejects it.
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

std::optional<HttpResponse> parseFilter(const TableDef& table, const QString& columnName, const QString& text,
                                        int index, RestQuery& query)
{
    const ColumnDef* column = table.column(columnName);
    if (!column)
        return unknownColumn(table, columnName);
    // The first dot separates operator and value, so "gte.1.5" compares with 1.5. A missing dot
    // (-1) and an empty operator (0) are both refused.
    const qsizetype dot = text.indexOf(u'.');
    if (dot <= 0)
        return parseError(QStringLiteral("failed to parse filter (%1)").arg(text));
    const QString op = text.left(dot);
    const QString value = text.mid(dot + 1);
    static const QHash<QString, QString> comparisons{{"eq", "="},   {"neq", "<>"}, {"gt", ">"},
                                                     {"gte", ">="}, {"lt", "<"},   {"lte", "<="}};
    // "is" stands apart from the comparisons because SQL's "=" does not match NULL. Its operands
    // come from a fixed set, so they need no binding.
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
    // Numbering by filter and not by column lets one column appear twice: "age=gte.18&age=lt.65"
    // binds :f0 and :f1. An "is" filter also takes a number, so gaps are normal.
    const QString placeholder = QStringLiteral(":f%1").arg(index);
    query.where.append(QStringLiteral("%1 %2 %3").arg(quoted(column->name), comparisons.value(op), placeholder));
    query.bindings.insert(placeholder, typed);
    return std::nullopt;
}

std::optional<HttpResponse> parseOrder(const TableDef& table, const QString& text, RestQuery& query)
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
        // The direction may stand only right after the column, and the nulls rule may appear once:
        // "name.desc.nullslast" and "name.nullsfirst" parse, "name.nullslast.desc" does not.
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

} // namespace

HttpResponse restError(int status, const QString& code, const QString& message, const QJsonValue& details)
{
    // An undefined value would remove the "details" key from the object, so it is turned into null
    // to keep all four keys present.
    return HttpResponse::json(status, QJsonObject{{"code", code},
                                                  {"message", message},
                                                  {"details", details.isUndefined() ? QJsonValue() : details},
                                                  {"hint", QJsonValue::Null}});
}

std::optional<HttpResponse> parseRestQuery(const QUrlQuery& url, RestQuery& query, bool forDelete)
{
    const QList<QPair<QString, QString>> items = url.queryItems(QUrl::FullyDecoded);
    int index = 0;
    // For repeated parameters the last select, limit or offset wins, while order terms and filters
    // add up.
    QString selectText = QStringLiteral("*");
    for (const auto& [key, value] : items) {
        if (key == u"select" && !forDelete) {
            selectText = value;
        } else if (key == u"order" && !forDelete) {
            if (auto refusal = parseOrder(*query.table, value, query))
                return refusal;
        } else if ((key == u"limit" || key == u"offset") && !forDelete) {
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            // Negative numbers are refused, which leaves the default limit of -1 to mean that none
            // was given.
            if (!ok || number < 0)
                return parseError(QStringLiteral("\"%1\" is not a valid %2").arg(value, key));
            (key == u"limit" ? query.limit : query.offset) = number;
        } else if (reservedParameters.contains(key)) {
            return parseError(QStringLiteral("\"%1\" is not allowed here").arg(key));
        } else {
            if (auto refusal = parseFilter(*query.table, key, value, index++, query))
                return refusal;
        }
    }
    if (!forDelete) {
        if (auto refusal = parseSelect(selectText, *query.table, query.select, true))
            return refusal;
    }
    return std::nullopt;
}

} // namespace controlplane
