#pragma once

#include "screens/console/section_controller.h"

#include <QCoroTask>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// The plan catalogue: a tile per active plan with price, device limit and duration, the
// current plan marked, and checkout through the hosted page.
class PlansSection : public SectionController {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlansSectionController)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Per plan: id, name, price, current, busy, devicesLine, durationLine (empty when missing),
    // buttonLabel, buttonEnabled.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    Q_PROPERTY(int columns READ columns NOTIFY availableWidthChanged)

public:
    static constexpr qreal threeColumnsFrom = 860;
    static constexpr qreal twoColumnsFrom = 560;

    explicit PlansSection(QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    QVariantList tiles() const;
    int columns() const;
    std::optional<QString> _currentPlanId() const;
    QString busyPlanId() const { return m_busyPlanId.value_or(QString()); }

    Q_INVOKABLE void _checkout(const QString& planId);
    // "¥30", "¥19.90".
    static QString _formatPrice(double price);

signals:
    void loadingChanged();
    void tilesChanged();

protected:
    void opened() override;

private:
    QCoro::Task<> _load();
    QCoro::Task<> _purchase(QString planId);
    void setLoading(bool loading);

    bool m_loading = true;
    QVariantList m_plans;
    std::optional<QVariantMap> m_subscription;
    std::optional<QString> m_busyPlanId;
};
