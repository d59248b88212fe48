#pragma once

#include "models/records.h"
#include "services/backend/backend_error.h"
#include "services/backend_lookup.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <optional>

class BackendClient;

// What the plan, subscribe and proxy screens need of the account's commercial side; their tests
// replace it. Tasks complete with result records (or nothing) and never fail towards the caller.
class SubscriptionApi {
public:
    static constexpr QStringView paymentsNotConfigured = u"payments_not_configured";
    // The reasons of a subscription read that say it could not be read, as opposed to none.
    static bool isReadFailure(const std::optional<QString>& reason);

    virtual ~SubscriptionApi() = default;
    // The active plans, cheapest first, or none with the reason they could not be read.
    virtual QCoro::Task<RecordList<Plan>> getPlans() = 0;
    virtual QCoro::Task<SubscriptionRead> getCurrentSubscription() = 0;
    // Until when a plan-less account may connect; nothing known when it could not be read.
    virtual QCoro::Task<Entitlement> getMyEntitlement() = 0;
    // {"url", "outTradeNo"} or {"message"}, with "reason" = paymentsNotConfigured when the
    // service has no checkout.
    virtual QCoro::Task<QVariantMap> startCheckout(QString planId) = 0;
    // {"status"} with "message" (and "url") when the checkout could not be started or opened, and
    // the checkout's "reason" when it had one.
    virtual QCoro::Task<QVariantMap> purchasePlan(QString planId) = 0;
    virtual QCoro::Task<QVariantMap> waitForOrderPaid(QString outTradeNo) = 0;
    // Nothing, {"available": false, "reason", "expires_at"} or {"available": true, "url", ...}.
    virtual QCoro::Task<std::optional<QVariantMap>> getProxySubscription() = 0;
};

class SubscriptionService : public QObject, public SubscriptionApi {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds orderPollInterval{3000};
        std::chrono::milliseconds orderDeadline{180000};
        // The proxy subscription link is this + "/sub/" + token; empty: the build setting.
        QString proxyOrigin;
    };

    explicit SubscriptionService(BackendClient* client = nullptr, QObject* parent = nullptr);
    SubscriptionService(BackendClient* client, Options options, QObject* parent = nullptr);

    QCoro::Task<RecordList<Plan>> getPlans() override;
    QCoro::Task<SubscriptionRead> getCurrentSubscription() override;
    QCoro::Task<Entitlement> getMyEntitlement() override;
    QCoro::Task<QVariantMap> startCheckout(QString planId) override;
    QCoro::Task<QVariantMap> purchasePlan(QString planId) override;
    QCoro::Task<QVariantMap> waitForOrderPaid(QString outTradeNo) override;
    QCoro::Task<std::optional<QVariantMap>> getProxySubscription() override;

    // Only web pages go to the browser: https, or http to this machine (the local control plane).
    static bool isCheckoutUrl(const QUrl& url);

private:
    // The active subscription row, from the view or else from the table; nothing when there is
    // no row, the table's error when both reads failed.
    QCoro::Task<BackendResult<std::optional<QJsonObject>>> activeSubscriptionRow(BackendClient* client,
                                                                                QString userId);

    BackendLookup m_backend;
    Options m_options;
};
