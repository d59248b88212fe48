/*
 * Collects the parts of one table request and turns them into its URL query string. Text is
 * percent-encoded when a setter receives it, so queryString() only joins finished pieces and must
 * not encode again. The setters return the same object for chaining.
 */
#include "table_query.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
} // namespace

TableQuery::TableQuery(QString table)
    : m_table(std::move(table))
{
}

TableQuery& TableQuery::select(const QString& columns)
{
    // A second call replaces the earlier column list, whereas filters and orders accumulate.
    m_select.clear();
    for (const QChar c : columns) {
        if (!c.isSpace())
            m_select.append(c);
    }
    // The list's own punctuation stays readable; anything that would break the query is encoded.
    m_select = QString::fromLatin1(QUrl::toPercentEncoding(m_select, "*,:()!."));
    return *this;
}

TableQuery& TableQuery::eq(const QString& column, const QVariant& value)
{
    // The operator stays outside the encoding: the value true on column active becomes
    // active=eq.true.
    m_filters.append({encoded(column), u"eq."_s + encoded(filterText(value))});
    return *this;
}

TableQuery& TableQuery::order(const QString& column, bool ascending)
{
    m_order.append(encoded(column) + (ascending ? u".asc"_s : u".desc"_s) + u".nullslast"_s);
    return *this;
}

TableQuery& TableQuery::limit(int rows)
{
    m_limit = rows;
    return *this;
}

TableQuery& TableQuery::offset(int rows)
{
    m_offset = rows;
    return *this;
}

QString TableQuery::filterText(const QVariant& value)
{
    // Booleans get their words spelled out here, so the filter text does not rest on QVariant's
    // own conversion.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? u"true"_s : u"false"_s;
    return value.toString();
}

QString TableQuery::queryString() const
{
    QStringList parts;
    if (!m_select.isEmpty())
        parts.append(u"select="_s + m_select);
    for (const auto& [column, condition] : m_filters)
        parts.append(column + u'=' + condition);
    if (!m_order.isEmpty())
        parts.append(u"order="_s + m_order.join(u','));
    // Tests whether a limit was set, not its value: limit(0) still sends limit=0.
    if (m_limit)
        parts.append(u"limit=%1"_s.arg(*m_limit));
    if (m_offset)
        parts.append(u"offset=%1"_s.arg(*m_offset));
    return parts.join(u'&');
}
