#pragma once

#include "services/auth_service.h"
#include "services/console_service.h"
#include "services/subscription_service.h"

#include <QCoroSignal>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// Holds the fakes' answers while closed, so a test can act while a call is under way.
class Gate : public QObject {
    Q_OBJECT
public:
    void hold() { m_held = true; }
    void release()
    {
        m_held = false;
        emit released();
    }
    QCoro::Task<> pass()
    {
        if (m_held)
            co_await qCoro(this, &Gate::released);
    }

signals:
    void released();

private:
    bool m_held = false;
};

// Authentication answering from fields the test sets; every call is recorded.
class FakeAuth : public AuthApi {
public:
    QVariantMap loginResult{{QStringLiteral("token"), QStringLiteral("access")}};
    QVariantMap registerResult{{QStringLiteral("token"), QStringLiteral("access")}};
    QVariantMap resendResult{{QStringLiteral("ok"), true}};
    QVariantMap resetResult{{QStringLiteral("ok"), true}};
    bool loggedIn = false;

    QList<QStringList> loginCalls;
    QList<QStringList> registerCalls;
    QStringList resendCalls;
    QStringList resetCalls;
    int logoutCalls = 0;
    int isLoggedInCalls = 0;
    Gate gate;

    QCoro::Task<QVariantMap> login(QString email, QString password) override;
    QCoro::Task<QVariantMap> registerUser(QString email, QString name, QString password) override;
    QCoro::Task<QVariantMap> resendConfirmation(QString email) override;
    QCoro::Task<QVariantMap> resetPassword(QString email) override;
    QCoro::Task<> logout() override;
    QCoro::Task<bool> isLoggedIn() override;
    std::optional<QString> currentUserEmail() override { return std::nullopt; }
    std::optional<QString> currentUserName() override { return std::nullopt; }
};

// Plans and purchases answering from fields the test sets.
class FakeSubscriptions : public SubscriptionApi {
public:
    QVariantList plans;
    QVariantMap purchaseResult{{QStringLiteral("status"), QStringLiteral("paid")}};

    int getPlansCalls = 0;
    QStringList purchaseCalls;
    Gate plansGate;
    Gate purchaseGate;

    QCoro::Task<QVariantMap> getPlans() override;
    QCoro::Task<QVariantMap> purchasePlan(QString planId) override;
    QCoro::Task<QVariantMap> getCurrentSubscription() override;
    QCoro::Task<std::optional<QDateTime>> getMyEntitlement() override;
    QCoro::Task<QVariantMap> startCheckout(QString planId) override;
    QCoro::Task<QVariantMap> waitForOrderPaid(QString outTradeNo) override;
    QCoro::Task<std::optional<QVariantMap>> getProxySubscription() override;
};

// A plan row as the backend sends it.
QVariantMap planRow(const QString& id, const QVariant& price, const QVariant& days, const QString& name = {});

// The account console's service answering from fields the test sets; every call is recorded.
class FakeConsole : public ConsoleApi {
public:
    std::optional<QString> emailAddress;
    std::optional<QString> nicknameText;
    QVariantMap devicesResult{{QStringLiteral("devices"), QVariantList()}};
    // Answers listOrders(offset) with the rows from `orderRows` at that offset and this total.
    QVariantList orderRows;
    std::optional<QVariantMap> ordersFailure;
    QVariantMap removeResult{{QStringLiteral("ok"), true}};
    QVariantMap saveResult{{QStringLiteral("ok"), true}};
    QVariantMap emailResult{{QStringLiteral("ok"), true}, {QStringLiteral("pending"), true}};

    int listDevicesCalls = 0;
    QList<int> listOrdersCalls;
    QStringList removeCalls;
    QStringList nicknameCalls;
    QStringList emailCalls;
    QList<QStringList> passwordCalls;
    int signOutCalls = 0;
    Gate gate;

    std::optional<QString> email() override { return emailAddress; }
    std::optional<QString> nickname() override { return nicknameText; }
    QCoro::Task<QVariantMap> listDevices() override;
    QCoro::Task<QVariantMap> listOrders(int offset) override;
    QCoro::Task<QVariantMap> removeDevice(QVariant id) override;
    QCoro::Task<QVariantMap> changePassword(QString current, QString next) override;
    QCoro::Task<QVariantMap> changeEmail(QString newEmail) override;
    QCoro::Task<QVariantMap> updateNickname(QString name) override;
    QCoro::Task<> signOut() override;
};

// Plans and purchases as above, with the current subscription the test sets.
class FakeSubscriptionsWithCurrent : public FakeSubscriptions {
public:
    QVariantMap current{{QStringLiteral("subscription"), QVariant()}};
    int currentCalls = 0;
    QCoro::Task<QVariantMap> getCurrentSubscription() override;
};
