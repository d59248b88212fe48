#pragma once

#include "screens/foundation/screen_controller.h"
#include "screens/register/plan_list_model.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// The plan picker opened from the connect screen: the current subscription in a banner, the
// plans on sale as cards, and a purchase through the hosted checkout.
class SubscribeScreen : public ScreenController {
    Q_OBJECT
    QML_NAMED_ELEMENT(SubscribeScreenController)
    // Placeholders in the banner and the list while the first load (or a retry) runs.
    Q_PROPERTY(bool loading READ loading NOTIFY dataChanged)
    Q_PROPERTY(PlanListModel* plans READ plans CONSTANT)
    Q_PROPERTY(bool hasSubscription READ hasSubscription NOTIFY dataChanged)
    // "Active — Monthly".
    Q_PROPERTY(QString subscriptionTitle READ subscriptionTitle NOTIFY dataChanged)
    // "Expires 2025-03-07", or "Active" without an expiry.
    Q_PROPERTY(QString subscriptionExpiry READ subscriptionExpiry NOTIFY dataChanged)
    // The card of this plan shows a spinner while its purchase runs.
    Q_PROPERTY(bool subscribing READ subscribing NOTIFY subscribingChanged)
    Q_PROPERTY(QString subscribingPlanId READ subscribingPlanId NOTIFY subscribingChanged)
    Q_PROPERTY(bool cancellationShown READ cancellationShown NOTIFY cancellationShownChanged)

public:
    explicit SubscribeScreen(QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    PlanListModel* plans() const { return m_planList; }
    QList<Plan> planRecords() const { return m_plans; }
    std::optional<Subscription> subscription() const { return m_subscription; }
    bool hasSubscription() const { return m_subscription.has_value(); }
    QString subscriptionTitle() const;
    QString subscriptionExpiry() const;
    bool subscribing() const { return m_subscribingPlanId.has_value(); }
    QString subscribingPlanId() const { return m_subscribingPlanId.value_or(QString()); }
    bool cancellationShown() const { return m_cancellationShown; }

    int _recommendedIndex() const;
    bool _isCurrentPlan(const Plan& plan) const;
    // The local calendar date of an ISO-8601 instant ("2025-03-07"); other text unchanged.
    static QString _formatDate(const Wire::Timestamp& date);

    // The empty state's Retry: placeholders again, then a new load.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void subscribe(const QString& planId);
    Q_INVOKABLE void cancelSubscription();
    Q_INVOKABLE void closeCancellation();
    Q_INVOKABLE void back();

signals:
    void dataChanged();
    void subscribingChanged();
    void cancellationShownChanged();

protected:
    void opened() override;

private:
    QCoro::Task<> _loadData();
    QCoro::Task<> _purchase(QString planId);
    void _showSnack(const QString& text, MessageQueue::Style style);
    // The id of the plan the subscription holds; none without a subscription.
    std::optional<QString> currentPlanId() const;
    void setSubscribingPlanId(const std::optional<QString>& id);

    bool m_loading = true;
    QList<Plan> m_plans;
    std::optional<Subscription> m_subscription;
    std::optional<QString> m_subscribingPlanId;
    bool m_cancellationShown = false;
    PlanListModel* m_planList;
};
