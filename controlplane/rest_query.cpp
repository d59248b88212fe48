/*
 * Turns a request's query string into the pieces of an SQL statement, or into the 4xx that refuses
 * it. parseRestQuery walks the parameters and hands each to the parser for its kind, all of them
 * writing into one RestQuery. Column names are looked up in the table catalogue and compared
 * values travel as bindings, so the SQL text is put together from catalogue names and fixed words.
 * An empty optional means success; after a refusal the query may be half filled and is not meant
 * to be run.
 */
#include "rest_query.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

// These names are never read as column filters. Reads handle all four before this list is
// consulted, so it matters for DELETE, where they are refused.
const QStringList reservedParameters{u"select"_s, u"order"_s, u"limit"_s, u"offset"_s};

// Adds quotes without escaping, so callers pass the catalogue's column name, not the text from the
// URL.
QString quoted(const QString& column)
{
    return u"t.\"%1\""_s.arg(column);
}

// Tells a plain name from other syntax, which decides how a select part is read and which error an
// order term gets. Whether the column exists is up to the catalogue.
bool isIdentifier(const QString& text)
{
    static const QRegularExpression identifier(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    return identifier.match(text).hasMatch();
}

HttpResponse parseError(const QString& message, const QString& details = {})
{
    return restError(400, u"PGRST100"_s, message, details.isEmpty() ? QJsonValue() : QJsonValue(details));
}

HttpResponse unknownColumn(const TableDef& table, const QString& column)
{
    return restError(400, u"42703"_s, u"column %1.%2 does not exist"_s.arg(table.name, column));
}

// Converts a filter value to the column's type; empty error when it fits.
QVariant typedValue(const ColumnDef& column, const QString& text, QString& error)
{
    // Only the exact lower-case words pass as booleans, and they become 1 and 0 to match how
    // booleans are stored.
    switch (column.type) {
    case ColumnType::boolean:
        if (text == u"true")
            return 1;
        if (text == u"false")
            return 0;
        error = u"invalid input syntax for type boolean: \"%1\""_s.arg(text);
        return {};
    case ColumnType::integer: {
        bool ok = false;
        // Fails for text such as "12.5" and for numbers beyond 64 bits. The 0 returned then is not
        // used, because parseFilter looks at the error first.
        const qlonglong number = text.toLongLong(&ok);
        if (!ok)
            error = u"invalid input syntax for type bigint: \"%1\""_s.arg(text);
        return number;
    }
    case ColumnType::real: {
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok)
            error = u"invalid input syntax for type numeric: \"%1\""_s.arg(text);
        return number;
    }
    case ColumnType::timestamp: {
        // Stored times share one form; bring other ISO-8601 spellings to it.
        const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
        // "2026-12-15T06:00:00+01:00" becomes "2026-12-15T05:00:00Z". Without this the comparison,
        // which is one of text, would order the two spellings wrongly. Fractions of a second are
        // dropped on the way.
        if (time.isValid())
            return ServerClock::isoText(time);
        // Text that is no ISO time raises no error and is compared as it stands.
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
    // "id,owner(id,name),title" gives three parts, since the comma inside the parentheses is met
    // at depth 1.
    QStringList parts;
    int depth = 0;
    QString current;
    for (const QChar c : text) {
        // The closing parenthesis lowers the depth inside the condition itself, so "a)(b" is
        // refused at its first character out of turn although the counts balance.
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
    // The last part has no comma after it. A trailing comma leaves an empty part here, which
    // parseSelect then refuses.
    parts.append(current);
    return parts;
}

// Checks each part against the table and appends it to items. For an embed it calls itself on the
// text in the parentheses, with the related table and allowEmbed false, so embedding goes one
// level deep and "a(b(c))" is refused.
std::optional<HttpResponse> parseSelect(const QString& text, const TableDef& table, QList<SelectItem>& items,
                                        bool allowEmbed)
{
    // "o:users(id,name)" captures o, users and "id,name". The last group is greedy: "a(b)(c)"
    // yields "b)(c", which splitTopLevel then rejects.
    static const QRegularExpression embedShape(u"^(?:([A-Za-z_][A-Za-z0-9_]*):)?([A-Za-z_][A-Za-z0-9_]*)\\((.*)\\)$"_s);
    QString compact = text;
    compact.remove(QRegularExpression(u"\\s"_s));
    // An empty list means every column, both for "select=" and for an embed with nothing between
    // its parentheses.
    const auto parts = splitTopLevel(compact.isEmpty() ? u"*"_s : compact);
    if (!parts)
        return parseError(u"failed to parse select parameter (%1)"_s.arg(text));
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
            // RestApi::embedded dereferences both the target and the relation, so an embed lacking
            // either must not get past this point.
            if (!target || !table.relationTo(item.name))
                return restError(400, u"PGRST200"_s,
                                 u"Could not find a relationship between '%1' and '%2' in the schema cache"_s.arg(
                                     table.name, item.name));
            if (auto refusal = parseSelect(match.captured(3), *target, item.inner, false))
                return refusal;
        } else {
            return parseError(u"failed to parse select parameter (%1)"_s.arg(text), u"unexpected \"%1\""_s.arg(part));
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
    // Only the first dot separates: "eq.a.b" compares with "a.b". The test below catches both a
    // missing dot and an empty operator.
    const qsizetype dot = text.indexOf(u'.');
    if (dot <= 0)
        return parseError(u"failed to parse filter (%1)"_s.arg(text));
    const QString op = text.left(dot);
    const QString value = text.mid(dot + 1);
    // As usual in SQL, neq does not match rows where the column is NULL; those need is.null.
    static const QHash<QString, QString> comparisons{{u"eq"_s, u"="_s},   {u"neq"_s, u"<>"_s}, {u"gt"_s, u">"_s},
                                                     {u"gte"_s, u">="_s}, {u"lt"_s, u"<"_s},   {u"lte"_s, u"<="_s}};
    // NULL cannot be found with "=", so this operator writes its own SQL. The words are fixed, so
    // nothing is bound.
    if (op == u"is") {
        const QString lowered = value.toLower();
        if (lowered == u"null")
            query.where.append(quoted(column->name) + u" IS NULL"_s);
        else if (lowered == u"true" || lowered == u"false")
            query.where.append(quoted(column->name) + (lowered == u"true" ? u" = 1"_s : u" = 0"_s));
        else
            return parseError(u"failed to parse filter (%1)"_s.arg(text));
        return std::nullopt;
    }
    // Must come before the lookup below, which would give an empty operator for an unknown name.
    if (!comparisons.contains(op))
        return parseError(u"failed to parse filter (%1)"_s.arg(text), u"unknown operator \"%1\""_s.arg(op));
    QString error;
    const QVariant typed = typedValue(*column, value, error);
    if (!error.isEmpty())
        return restError(400, u"22P02"_s, error);
    // The index keeps placeholders apart when a column is filtered twice: "age=gte.18" and
    // "age=lt.65" become :f0 and :f1, joined by AND.
    const QString placeholder = u":f%1"_s.arg(index);
    query.where.append(u"%1 %2 %3"_s.arg(quoted(column->name), comparisons.value(op), placeholder));
    query.bindings.insert(placeholder, typed);
    return std::nullopt;
}

// "created_at.desc.nullslast,id" gives two terms, created_at DESC NULLS LAST and id ASC. An empty
// order value is a parse error, not an absent order.
std::optional<HttpResponse> parseOrder(const TableDef& table, const QString& text, RestQuery& query)
{
    for (const QString& term : text.split(u',')) {
        const QStringList pieces = term.trimmed().split(u'.');
        const ColumnDef* column = table.column(pieces.value(0));
        if (!column)
            return pieces.value(0).isEmpty() || !isIdentifier(pieces.value(0))
                       ? parseError(u"failed to parse order (%1)"_s.arg(text))
                       : unknownColumn(table, pieces.value(0));
        QString direction = u"ASC"_s;
        QString nulls;
        // A direction counts only directly after the column, and one nulls rule is allowed:
        // "id.nullslast" passes, "id.nullslast.desc" does not.
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            if (pieces[i] == u"asc" && i == 1)
                direction = u"ASC"_s;
            else if (pieces[i] == u"desc" && i == 1)
                direction = u"DESC"_s;
            else if (pieces[i] == u"nullslast" && nulls.isEmpty())
                nulls = u" NULLS LAST"_s;
            else if (pieces[i] == u"nullsfirst" && nulls.isEmpty())
                nulls = u" NULLS FIRST"_s;
            else
                return parseError(u"failed to parse order (%1)"_s.arg(text));
        }
        query.orderBy.append(quoted(column->name) + u' ' + direction + nulls);
    }
    return std::nullopt;
}

} // namespace

HttpResponse restError(int status, const QString& code, const QString& message, const QJsonValue& details)
{
    // An undefined value would drop the key from the object, so it is turned into null and all
    // four keys are present.
    return HttpResponse::json(status, QJsonObject{{u"code"_s, code},
                                                  {u"message"_s, message},
                                                  {u"details"_s, details.isUndefined() ? QJsonValue() : details},
                                                  {u"hint"_s, QJsonValue::Null}});
}

// The caller must have set query.table. A repeated select, limit or offset overrides the earlier
// one, while repeated orders and filters add up.
std::optional<HttpResponse> parseRestQuery(const QUrlQuery& url, RestQuery& query, bool forDelete)
{
    const QList<QPair<QString, QString>> items = url.queryItems(QUrl::FullyDecoded);
    int index = 0;
    QString selectText = u"*"_s;
    for (const auto& [key, value] : items) {
        if (key == u"select" && !forDelete) {
            selectText = value;
        } else if (key == u"order" && !forDelete) {
            if (auto refusal = parseOrder(*query.table, value, query))
                return refusal;
        } else if ((key == u"limit" || key == u"offset") && !forDelete) {
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            if (!ok || number < 0)
                return parseError(u"\"%1\" is not a valid %2"_s.arg(value, key));
            (key == u"limit" ? query.limit : query.offset) = number;
        } else if (reservedParameters.contains(key)) {
            return parseError(u"\"%1\" is not allowed here"_s.arg(key));
        } else {
            // The index advances for an "is" filter too, so placeholder numbers can have gaps;
            // they need only be distinct.
            if (auto refusal = parseFilter(*query.table, key, value, index++, query))
                return refusal;
        }
    }
    // Parsed after the loop, so a bad filter or order is reported before a bad select.
    if (!forDelete) {
        if (auto refusal = parseSelect(selectText, *query.table, query.select, true))
            return refusal;
    }
    return std::nullopt;
}

} // namespace controlplane
