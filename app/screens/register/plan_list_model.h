#pragma once

#include "models/plan_values.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The plans of the registration's plan step and of the subscribe screen, one row per plan in the
// service's order.
class PlanListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The screen showing the plans fills it")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        PlanIdRole = Qt::UserRole + 1,
        NameRole,
        IconRole,
        DescriptionRole,
        DevicesChipRole,
        DaysChipRole,
        PriceRole,
        PeriodRole,
        FreeRole,
        RecommendedRole,
        BandwidthRole,
        CurrentRole,
    };

    explicit PlanListModel(QObject* parent = nullptr);

    // `currentPlanId`: the id of the plan the user holds, when there is a subscription. The rows
    // are worded by `texts`, and again whenever its language changes.
    void setPlans(const QList<Plan>& plans, AppLocalizations& texts,
                  const std::optional<QString>& currentPlanId = std::nullopt);
    int count() const { return int(m_tiles.size()); }
    bool isFree(const QString& planId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void buildTiles();

    QPointer<AppLocalizations> m_texts;
    QList<Plan> m_plans;
    QList<PlanValues::Tile> m_tiles;
    int m_recommended = 0;
    std::optional<QString> m_currentPlanId;
};
