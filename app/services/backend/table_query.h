#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

// One read, count or delete on a table or view of the data API, built in call order:
//   TableQuery(u"devices"_s).select(u"*"_s).eq(u"user_id"_s, id).order(u"created_at"_s, false)
// The query string lists select, the filters, order, limit and offset in that order.
class TableQuery {
public:
    explicit TableQuery(QString table);

    // Columns as written ("id, name" or "*,plan:plans(*)"); blanks are dropped when sent.
    TableQuery& select(const QString& columns);
    // column = "eq." + the value's text form (booleans as true/false), URL-encoded.
    TableQuery& eq(const QString& column, const QVariant& value);
    // Adds column.asc|desc.nullslast; several orders are joined by commas in call order.
    TableQuery& order(const QString& column, bool ascending = true);
    TableQuery& limit(int rows);
    TableQuery& offset(int rows);

    QString table() const { return m_table; }
    // The encoded query string, without "?"; empty when nothing was set.
    QString queryString() const;

    // The text a filter compares with: booleans as "true"/"false", everything else as text.
    static QString filterText(const QVariant& value);

private:
    QString m_table;
    QString m_select;
    QList<QPair<QString, QString>> m_filters; // column, encoded "eq.<value>"
    QStringList m_order;
    std::optional<int> m_limit;
    std::optional<int> m_offset;
};
