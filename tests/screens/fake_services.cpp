// co_return copies explicitly: QCoro 0.8 moves from an lvalue named in co_return, which would
// empty these fields after the first answer.
#include "fake_services.h"

QCoro::Task<QVariantMap> FakeAuth::login(QString email, QString password)
{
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
    loggedIn = false;
    co_await gate.pass();
}

QCoro::Task<bool> FakeAuth::isLoggedIn()
{
    ++isLoggedInCalls;
    co_await gate.pass();
    co_return loggedIn;
}

QCoro::Task<QVariantMap> FakeSubscriptions::getPlans()
{
    ++getPlansCalls;
    co_await plansGate.pass();
    co_return QVariantMap{{QStringLiteral("plans"), QVariantList(plans)}};
}

QCoro::Task<QVariantMap> FakeSubscriptions::purchasePlan(QString planId)
{
    purchaseCalls.append(planId);
    co_await purchaseGate.pass();
    co_return QVariantMap(purchaseResult);
}

QCoro::Task<QVariantMap> FakeSubscriptions::getCurrentSubscription()
{
    co_return QVariantMap{{QStringLiteral("subscription"), QVariant()}};
}

QCoro::Task<std::optional<QDateTime>> FakeSubscriptions::getMyEntitlement()
{
    co_return std::nullopt;
}

QCoro::Task<QVariantMap> FakeSubscriptions::startCheckout(QString)
{
    co_return QVariantMap{{QStringLiteral("message"), QStringLiteral("not in these tests")}};
}

QCoro::Task<QVariantMap> FakeSubscriptions::waitForOrderPaid(QString)
{
    co_return QVariantMap{{QStringLiteral("status"), QStringLiteral("pending")}};
}

QCoro::Task<std::optional<QVariantMap>> FakeSubscriptions::getProxySubscription()
{
    co_return std::nullopt;
}

QVariantMap planRow(const QString& id, const QVariant& price, const QVariant& days, const QString& name)
{
    QVariantMap row{{QStringLiteral("id"), id}, {QStringLiteral("price"), price}};
    if (days.isValid())
        row.insert(QStringLiteral("duration_days"), days);
    if (!name.isEmpty())
        row.insert(QStringLiteral("name"), name);
    return row;
}

QCoro::Task<QVariantMap> FakeConsole::listDevices()
{
    ++listDevicesCalls;
    co_await gate.pass();
    co_return QVariantMap(devicesResult);
}

QCoro::Task<QVariantMap> FakeConsole::listOrders(int offset)
{
    listOrdersCalls.append(offset);
    co_await gate.pass();
    if (ordersFailure)
        co_return QVariantMap(*ordersFailure);
    co_return QVariantMap{{QStringLiteral("orders"), orderRows.mid(offset, 20)},
                          {QStringLiteral("total"), int(orderRows.size())}};
}

QCoro::Task<QVariantMap> FakeConsole::removeDevice(QVariant id)
{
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

QCoro::Task<QVariantMap> FakeSubscriptionsWithCurrent::getCurrentSubscription()
{
    ++currentCalls;
    co_return QVariantMap(current);
}
