#pragma once

#include "services/backend_lookup.h"

#include <QCoroTask>
#include <QDateTime>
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
    virtual ~SubscriptionApi() = default;
    // {"plans": rows}, cheapest first.
    virtual QCoro::Task<QVariantMap> getPlans() = 0;
    // {"subscription": row or null} with an optional "reason".
    virtual QCoro::Task<QVariantMap> getCurrentSubscription() = 0;
    // Until when a plan-less account may connect (UTC).
    virtual QCoro::Task<std::optional<QDateTime>> getMyEntitlement() = 0;
    // {"url", "outTradeNo"} or {"message"}.
    virtual QCoro::Task<QVariantMap> startCheckout(QString planId) = 0;
    // {"status"} with "message" (and "url") when the checkout could not be started or opened.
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

    QCoro::Task<QVariantMap> getPlans() override;
    QCoro::Task<QVariantMap> getCurrentSubscription() override;
    QCoro::Task<std::optional<QDateTime>> getMyEntitlement() override;
    QCoro::Task<QVariantMap> startCheckout(QString planId) override;
    QCoro::Task<QVariantMap> purchasePlan(QString planId) override;
    QCoro::Task<QVariantMap> waitForOrderPaid(QString outTradeNo) override;
    QCoro::Task<std::optional<QVariantMap>> getProxySubscription() override;

    // Only web pages go to the browser: https, or http to this machine (the local control plane).
    static bool isCheckoutUrl(const QUrl& url);

private:
    // The active subscription row, from the view or else from the table; nothing when there is
    // no row or both reads failed.
    QCoro::Task<std::optional<QJsonObject>> activeSubscriptionRow(BackendClient* client, QString userId);

    BackendLookup m_backend;
    Options m_options;
};
