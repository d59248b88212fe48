#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The display rows a controller computes (one map of texts and flags per row) as a list model
// with one role per key, so a view's delegate declares each as a required property. Every
// setRows resets the list, as handing a view a new array did.
class RowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The controller showing the rows fills it")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // `keys`: the keys of each row, which are the roles' names.
    explicit RowListModel(QList<QByteArray> keys, QObject* parent = nullptr);

    void setRows(QVariantList rows);
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<QByteArray> m_keys;
    QList<QString> m_keyTexts;
    QVariantList m_rows;
};
