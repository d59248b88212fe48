#pragma once

#include "models/records.h"
#include "models/row_list_model.h"
#include "screens/console/section_controller.h"

#include <QCoroTask>
#include <QList>
#include <QVariantList>
#include <optional>

// The plan catalogue: a tile per active plan with price, device limit and duration, the
// current plan marked, and checkout through the hosted page.
class PlansSection : public SectionController {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlansSectionController)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The tiles(), one role per key.
    Q_PROPERTY(RowListModel* tileList READ tileList CONSTANT)
    // The plans or the current subscription could not be read: "could not load" with Retry.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY tilesChanged)
    // The service answered a checkout that it has none: only then does the notice say so.
    Q_PROPERTY(bool paymentsNotConfigured READ paymentsNotConfigured NOTIFY paymentsNotConfiguredChanged)
    Q_PROPERTY(int columns READ columns NOTIFY availableWidthChanged)

public:
    static constexpr qreal threeColumnsFrom = 860;
    static constexpr qreal twoColumnsFrom = 560;

    explicit PlansSection(QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool paymentsNotConfigured() const { return m_paymentsNotConfigured; }
    // Per plan: planId, name, price, current, busy, devicesLine, durationLine (empty when
    // missing), buttonLabel, buttonEnabled.
    QVariantList tiles() const;
    RowListModel* tileList() const { return m_tileList; }
    int columns() const;
    std::optional<QString> _currentPlanId() const;
    QString busyPlanId() const { return m_busyPlanId.value_or(QString()); }

    Q_INVOKABLE void checkout(const QString& planId);
    Q_INVOKABLE void retry();
    // "¥30", "¥19.90".
    static QString _formatPrice(double price);

signals:
    void loadingChanged();
    void tilesChanged();
    void paymentsNotConfiguredChanged();

protected:
    void opened() override;

private:
    QCoro::Task<> _load();
    QCoro::Task<> _purchase(QString planId);
    void setLoading(bool loading);

    RowListModel* m_tileList;
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_paymentsNotConfigured = false;
    QList<Plan> m_plans;
    std::optional<Subscription> m_subscription;
    std::optional<QString> m_busyPlanId;
};
