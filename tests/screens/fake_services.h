#pragma once

#include "platform/clipboard.h"
#include "screens/foundation/message_queue.h"
#include "services/app_updater.h"
#include "services/auth_service.h"
#include "services/console_service.h"
#include "services/server_catalog_service.h"
#include "services/subscription_service.h"
#include "support/gate.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <map>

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
    std::optional<QString> userEmail;
    std::optional<QString> userName;
    std::optional<QString> currentUserEmail() override { return userEmail; }
    std::optional<QString> currentUserName() override { return userName; }
};

// Plans and purchases answering from fields the test sets. Rows are set as the backend sends
// them and read into records as the service reads them.
class FakeSubscriptions : public SubscriptionApi {
public:
    QVariantList plans;
    QVariantMap purchaseResult{{QStringLiteral("status"), QStringLiteral("paid")}};
    // {"subscription": row or null} with an optional "reason".
    QVariantMap subscriptionResult{{QStringLiteral("subscription"), QVariant()}};
    std::optional<QVariantMap> proxyResult;
    // The call fails with an exception instead of answering.
    bool plansThrow = false;
    bool purchaseThrows = false;
    bool proxyThrows = false;
    std::optional<QDateTime> entitlement;
    int getCurrentSubscriptionCalls = 0;

    // Not empty: getPlans answers that the plans could not be read, for this reason.
    QString plansReason;
    int getPlansCalls = 0;
    QStringList purchaseCalls;
    Gate plansGate;
    Gate purchaseGate;
    // A purchase of a plan named here also waits for its own gate.
    std::map<QString, Gate> planGates;
    Gate proxyGate;
    Gate accountGate;

    QCoro::Task<RecordList<Plan>> getPlans() override;
    QCoro::Task<QVariantMap> purchasePlan(QString planId) override;
    QCoro::Task<SubscriptionRead> getCurrentSubscription() override;
    QCoro::Task<Entitlement> getMyEntitlement() override;
    QCoro::Task<QVariantMap> startCheckout(QString planId) override;
    QCoro::Task<QVariantMap> waitForOrderPaid(QString outTradeNo) override;
    QCoro::Task<std::optional<QVariantMap>> getProxySubscription() override;
};

// The system clipboard: every text written, oldest first.
class FakeClipboard final : public Clipboard {
public:
    void setText(const QString& text) override { texts.append(text); }
    QStringList texts;
};

// The message bar shown, then those waiting.
QStringList messagesOf(const MessageQueue& queue);

// A record read from a row as the backend sends it.
template <typename Record> Record recordOf(const QVariantMap& row)
{
    return Record::fromJson(QJsonObject::fromVariantMap(row));
}

// Each row read as a record.
template <typename Record> QList<Record> recordsOf(const QVariantList& rows)
{
    return RecordList<Record>::fromJson(QJsonArray::fromVariantList(rows)).rows;
}

// A plan row as the backend sends it.
QVariantMap planRow(const QString& id, const QVariant& price, const QVariant& days, const QString& name = {});

// A catalogue the test sets; `gate` holds the answer.
class FakeCatalog : public ServerCatalogService {
public:
    ServerCatalog catalog;
    int loadCalls = 0;
    Gate gate;
    QCoro::Task<ServerCatalog> load() override;
};

// An updater answering from fields the test sets; `installGate` holds an install.
class FakeUpdater : public UpdaterApi {
public:
    std::optional<QString> version = QStringLiteral("1.0.0");
    UpdateResult checkResult;
    UpdateResult installResult;
    bool installsHere = true;
    QList<PublishedRelease> installCalls;
    Gate installGate;

    QCoro::Task<std::optional<QString>> installedVersion() override;
    QCoro::Task<UpdateResult> check(QString installed) override;
    QCoro::Task<std::optional<PublishedRelease>> fetchLatest() override;
    QCoro::Task<UpdateResult> downloadAndInstall(PublishedRelease release) override;
    bool canInstallHere() const override { return installsHere; }
};

// A catalogue server as the screens show it.
VpnServerModel server(const QString& id, const QString& name, bool premium = false);

// The account console's service answering from fields the test sets, rows as the backend sends
// them; every call is recorded.
class FakeConsole : public ConsoleApi {
public:
    std::optional<QString> emailAddress;
    std::optional<QString> nicknameText;
    // {"devices": rows} with an optional "reason".
    QVariantMap devicesResult{{QStringLiteral("devices"), QVariantList()}};
    // Answers listOrders(offset) with the rows from `orderRows` at that offset and this total.
    QVariantList orderRows;
    // A "reason": the orders could not be read.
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
    QCoro::Task<RecordList<Device>> listDevices() override;
    QCoro::Task<OrderPage> listOrders(int offset) override;
    QCoro::Task<QVariantMap> removeDevice(QVariant id) override;
    QCoro::Task<QVariantMap> changePassword(QString current, QString next) override;
    QCoro::Task<QVariantMap> changeEmail(QString newEmail) override;
    QCoro::Task<QVariantMap> updateNickname(QString name) override;
    QCoro::Task<> signOut() override;
};
