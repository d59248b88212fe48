// co_return copies explicitly: QCoro 0.8 moves from an lvalue named in co_return, which would
// empty these fields after the first answer.
#include "fake_services.h"

#include <QJsonArray>
#include <QJsonObject>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// A set-up's "reason": nothing when it is missing or null.
std::optional<QString> reasonIn(const QVariantMap& result)
{
    // value() gives an invalid variant for a missing key, and isNull() is true for that too, so
    // one check covers both cases.
    const QVariant reason = result.value(u"reason"_s);
    return reason.isNull() ? std::nullopt : std::optional(reason.toString());
}
} // namespace

QCoro::Task<QVariantMap> FakeAuth::login(QString email, QString password)
{
    // Recorded before the gate, so a test that holds the gate can already see that the call was
    // made and with what. The other recorded calls keep the same order.
    loginCalls.append({email, password});
    co_await gate.pass();
    co_return QVariantMap(loginResult);
}

QCoro::Task<QVariantMap> FakeAuth::registerUser(QString email, QString name, QString password)
{
    registerCalls.append({email, name, password});
    co_await gate.pass();
    co_return QVariantMap(registerResult);
}

QCoro::Task<QVariantMap> FakeAuth::resendConfirmation(QString email)
{
    resendCalls.append(email);
    co_await gate.pass();
    co_return QVariantMap(resendResult);
}

QCoro::Task<QVariantMap> FakeAuth::resetPassword(QString email)
{
    resetCalls.append(email);
    co_await gate.pass();
    co_return QVariantMap(resetResult);
}

QCoro::Task<> FakeAuth::logout()
{
    ++logoutCalls;
    // Cleared ahead of the gate: a held sign-out already counts as signed out for an isLoggedIn
    // call that passes.
    loggedIn = false;
    co_await gate.pass();
}

QCoro::Task<bool> FakeAuth::isLoggedIn()
{
    ++isLoggedInCalls;
    co_await gate.pass();
    co_return loggedIn;
}

QCoro::Task<RecordList<Plan>> FakeSubscriptions::getPlans()
{
    ++getPlansCalls;
    co_await plansGate.pass();
    // The fields are read after the gate, so a test may still change the answer while the call is
    // held. An exception takes precedence over `plansReason`, and that over the rows.
    if (plansThrow)
        throw std::runtime_error("no network");
    if (!plansReason.isEmpty())
        co_return RecordList<Plan>::failure(plansReason);
    co_return RecordList<Plan>::fromJson(QJsonArray::fromVariantList(plans));
}

QCoro::Task<QVariantMap> FakeSubscriptions::purchasePlan(QString planId)
{
    purchaseCalls.append(planId);
    co_await purchaseGate.pass();
    // Such a purchase passes two gates, the common one and then its own, which lets a test finish
    // two purchases in an order it chooses. Adding other plans to the map meanwhile does not
    // disturb the found entry, as std::map keeps its iterators valid on insertion.
    if (const auto gate = planGates.find(planId); gate != planGates.end())
        co_await gate->second.pass();
    if (purchaseThrows)
        throw std::runtime_error("no network");
    co_return QVariantMap(purchaseResult);
}

QCoro::Task<SubscriptionRead> FakeSubscriptions::getCurrentSubscription()
{
    ++getCurrentSubscriptionCalls;
    co_await accountGate.pass();
    const QVariant row = subscriptionResult.value(u"subscription"_s);
    SubscriptionRead read{std::nullopt, reasonIn(subscriptionResult)};
    // A null or a value that is not a map leaves the subscription empty. With no "reason" either,
    // that reads as an account without a subscription; with one, as an account that could not be
    // read.
    if (row.typeId() == QMetaType::QVariantMap)
        read.subscription = Subscription::fromJson(QJsonObject::fromVariantMap(row.toMap()));
    co_return read;
}

QCoro::Task<Entitlement> FakeSubscriptions::getMyEntitlement()
{
    // No gate here: the entitlement is answered at once, even while `accountGate` holds the
    // subscription.
    co_return Entitlement{entitlement};
}

QCoro::Task<QVariantMap> FakeSubscriptions::startCheckout(QString)
{
    // A fixed answer without a call record; purchases in these tests go through purchasePlan.
    co_return QVariantMap{{u"message"_s, u"not in these tests"_s}};
}

QCoro::Task<QVariantMap> FakeSubscriptions::waitForOrderPaid(QString)
{
    co_return QVariantMap{{u"status"_s, u"pending"_s}};
}

QCoro::Task<std::optional<QVariantMap>> FakeSubscriptions::getProxySubscription()
{
    co_await proxyGate.pass();
    if (proxyThrows)
        throw std::runtime_error("no network");
    co_return std::optional<QVariantMap>(proxyResult);
}

QVariantMap planRow(const QString& id, const QVariant& price, const QVariant& days, const QString& name)
{
    QVariantMap row{{u"id"_s, id}, {u"price"_s, price}};
    // An invalid variant leaves the key out altogether, so planRow(id, 5, {}) has just "id" and
    // "price", and a record must cope with the missing days.
    if (days.isValid())
        row.insert(u"duration_days"_s, days);
    if (!name.isEmpty())
        row.insert(u"name"_s, name);
    return row;
}

QStringList messagesOf(const MessageQueue& queue)
{
    QStringList all;
    // The shown message is not part of waiting(), so it is put in front to give the order of
    // appearance.
    if (queue.showing())
        all.append(queue.text());
    return all + queue.waiting();
}

QCoro::Task<ServerCatalog> FakeCatalog::load()
{
    ++loadCalls;
    co_await gate.pass();
    co_return ServerCatalog(catalog);
}

QCoro::Task<std::optional<QString>> FakeUpdater::installedVersion()
{
    co_return std::optional<QString>(version);
}

QCoro::Task<UpdateResult> FakeUpdater::check(QString)
{
    co_return UpdateResult(checkResult);
}

QCoro::Task<std::optional<PublishedRelease>> FakeUpdater::fetchLatest()
{
    co_return checkResult.release;
}

QCoro::Task<UpdateResult> FakeUpdater::downloadAndInstall(PublishedRelease release)
{
    installCalls.append(release);
    co_await installGate.pass();
    co_return UpdateResult(installResult);
}

VpnServerModel server(const QString& id, const QString& name, bool premium)
{
    VpnServerModel model;
    model.id = id;
    model.name = name;
    model.isPremium = premium;
    return model;
}

QCoro::Task<RecordList<Device>> FakeConsole::listDevices()
{
    ++listDevicesCalls;
    co_await gate.pass();
    auto devices =
        RecordList<Device>::fromJson(QJsonArray::fromVariantList(devicesResult.value(u"devices"_s).toList()));
    // The rows are parsed whether or not there is a reason, so a test can set both.
    devices.reason = reasonIn(devicesResult);
    co_return devices;
}

QCoro::Task<OrderPage> FakeConsole::listOrders(int offset)
{
    listOrdersCalls.append(offset);
    co_await gate.pass();
    OrderPage page;
    // Setting the optional is what makes the read fail: the page then has no rows or total, and
    // its reason stays empty if the map has no "reason".
    if (ordersFailure) {
        page.reason = reasonIn(*ordersFailure);
        co_return page;
    }
    // A page is at most 20 rows, while the total counts all of them. With 45 rows, offset 40 gives
    // the last 5 and a total of 45; an offset past the end gives no rows.
    page.rows = RecordList<Order>::fromJson(QJsonArray::fromVariantList(orderRows.mid(offset, 20))).rows;
    page.total = orderRows.size();
    co_return page;
}

QCoro::Task<QVariantMap> FakeConsole::removeDevice(QVariant id)
{
    // Kept as text whatever type the row's id had, so a numeric 7 is recorded as "7".
    removeCalls.append(id.toString());
    co_await gate.pass();
    co_return QVariantMap(removeResult);
}

QCoro::Task<QVariantMap> FakeConsole::changePassword(QString current, QString next)
{
    passwordCalls.append({current, next});
    co_await gate.pass();
    co_return QVariantMap(saveResult);
}

QCoro::Task<QVariantMap> FakeConsole::changeEmail(QString newEmail)
{
    emailCalls.append(newEmail);
    co_await gate.pass();
    co_return QVariantMap(emailResult);
}

QCoro::Task<QVariantMap> FakeConsole::updateNickname(QString name)
{
    nicknameCalls.append(name);
    co_await gate.pass();
    co_return QVariantMap(saveResult);
}

QCoro::Task<> FakeConsole::signOut()
{
    ++signOutCalls;
    co_await gate.pass();
}
