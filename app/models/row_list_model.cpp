/*
 * Turns row maps into model roles: key i of the constructor's list becomes role Qt::UserRole + i
 * in roleNames, and data reverses that sum to look the key up in the row's map.
 */
#include "models/row_list_model.h"

RowListModel::RowListModel(QList<QByteArray> keys, QObject* parent)
    : QAbstractListModel(parent)
    , m_keys(std::move(keys))
{
    for (const QByteArray& key : std::as_const(m_keys))
        m_keyTexts.append(QString::fromLatin1(key));
}

void RowListModel::setRows(QVariantList rows)
{
    // Compared before the move, and announced after endResetModel, when count() already answers
    // for the new rows.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

int RowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const
{
    // Built-in roles such as Qt::DisplayRole come out negative and yield an invalid QVariant.
    const int key = role - Qt::UserRole;
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || key < 0 ||
        key >= m_keyTexts.size())
        return {};
    return m_rows.at(index.row()).toMap().value(m_keyTexts.at(key));
}

QHash<int, QByteArray> RowListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_keys.size(); ++i)
        names.insert(Qt::UserRole + i, m_keys.at(i));
    return names;
}
