// Checkout: the function opens a pending order, the page a person opens settles it.
#include "control_plane_harness.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

namespace {

// Everything a test needs to act as the person paying: the order number for database lookups and
// button forms, the page path for a GET, and the token that the page and both buttons demand.
struct Checkout {
    QString outTradeNo;
    QString pagePath; // the URL after the origin
    QString token;
};

// Opens an order as the signed-in user and splits the returned URL into its parts. Cutting off the
// origin turns origin + "/checkout?x" into "/checkout?x", the form that harness.send takes. The
// plan id is a QJsonValue so that a test can send either text or a number.
Checkout startCheckout(ControlPlaneHarness& harness, const Session& session, const QJsonValue& planId)
{
    const Answer answer =
        harness.api("POST", "/functions/v1/create-checkout", QJsonObject{{"plan_id", planId}}, session.accessToken);
    const QString url = answer.object().value("url").toString();
    // A failure only warns here, because the QtTest check macros return without a value and this
    // helper must return a Checkout. The caller's own checks then fail, with the status and body
    // already in the log.
    if (answer.status != 200 || !url.startsWith(harness.origin() + "/checkout?"))
        qWarning("checkout did not start: %d %s", answer.status, answer.body.constData());
    return Checkout{answer.object().value("out_trade_no").toString(), url.mid(harness.origin().size()),
                    QUrlQuery(QUrl(url)).queryItemValue("token")};
}

// Posts the form that the page's button would send; button is "pay" or "cancel" and becomes the
// last path segment. No access token goes along, so the order number and token alone identify the
// request. Both are percent-encoded because queryItemValue may have decoded the token, and a raw
// "&" or "+" would change the form's meaning.
Answer pressButton(ControlPlaneHarness& harness, const Checkout& checkout, const QString& button)
{
    const QByteArray form =
        "order=" + QUrl::toPercentEncoding(checkout.outTradeNo) + "&token=" + QUrl::toPercentEncoding(checkout.token);
    return harness.send("POST", "/checkout/" + button, {{"Content-Type", "application/x-www-form-urlencoded"}}, form);
}

// Reads the order back as its owner. With no matching row, first() on the empty array gives an
// undefined value and toObject() an empty object, so a missing order shows up as empty fields.
QJsonObject order(ControlPlaneHarness& harness, const Session& session, const QString& outTradeNo)
{
    return harness.api("GET", "/rest/v1/orders?select=*&out_trade_no=eq." + outTradeNo, {}, session.accessToken)
        .array()
        .first()
        .toObject();
}

// Returns an empty object when the user has no active subscription, which the tests check with
// isEmpty().
QJsonObject activeSubscription(ControlPlaneHarness& harness, const Session& session)
{
    return harness.api("GET", "/rest/v1/my_active_subscription?select=*", {}, session.accessToken)
        .array()
        .first()
        .toObject();
}

// Rounds to the nearest day because some seconds pass between the server setting the time and this
// reading it. An expiry 45 days ahead read 2 seconds later is 3887998 / 86400.0 = 44.99998, which
// gives 45, where truncation would give 44. A missing or malformed time yields 0, since secsTo
// returns 0 for an invalid date.
qint64 daysAhead(const QJsonValue& time)
{
    return qRound64(QDateTime::currentDateTimeUtc().secsTo(QDateTime::fromString(time.toString(), Qt::ISODate)) /
                    86400.0);
}

} // namespace

class TestControlPlaneCheckout : public QObject {
    Q_OBJECT
private slots:
    void payingExtendsTheRunningPlan();
    void payingStartsAPlan();
    void cancellingSettlesWithoutAPlan();
    void pageNeedsTheLinksToken();
    void refusedCheckouts_data();
    void refusedCheckouts();
};

void TestControlPlaneCheckout::payingExtendsTheRunningPlan()
{
    ControlPlaneHarness harness;
    const Session demo = harness.signInDemo();
    // The starting value matters: the later 75 is these 45 days plus the 30 bought, so paying must
    // add to the remaining time and not restart it from today.
    QCOMPARE(daysAhead(activeSubscription(harness, demo).value("expires_at")), 45);
    const Checkout checkout = startCheckout(harness, demo, "2");
    QVERIFY(QRegularExpression("^TV\\d{20}$").match(checkout.outTradeNo).hasMatch());
    const QJsonObject pending = order(harness, demo, checkout.outTradeNo);
    QCOMPARE(pending.value("status").toString(), "pending");
    QCOMPARE(pending.value("amount").toDouble(), 25.0);
    QCOMPARE(pending.value("plan_name").toString(), "Monthly");
    // The row was fetched with select=*, so this proves that even the order's owner is not shown
    // the stored token hash.
    QVERIFY(!pending.contains("checkout_token_hash"));

    const Answer page = harness.send("GET", checkout.pagePath);
    QCOMPARE(page.status, 200);
    QVERIFY(page.header("Content-Type").startsWith("text/html"));
    QVERIFY(page.body.contains("id=\"pay\"") && page.body.contains("id=\"cancel\""));
    QVERIFY(page.body.contains("25.00 CNY"));

    const Answer paid = pressButton(harness, checkout, "pay");
    QCOMPARE(paid.status, 200);
    QVERIFY(paid.body.contains(">paid<"));
    // A settled order's page must no longer offer the button.
    QVERIFY(!paid.body.contains("id=\"pay\""));
    const QJsonObject settled = order(harness, demo, checkout.outTradeNo);
    QCOMPARE(settled.value("status").toString(), "paid");
    QCOMPARE(settled.value("payment_method").toString(), "alipay");
    QVERIFY(settled.value("paid_at").isString());
    const QJsonObject subscription = activeSubscription(harness, demo);
    QCOMPARE(daysAhead(subscription.value("expires_at")), 75);
    QCOMPARE(subscription.value("plan_name").toString(), "Monthly");

    // Pressing Pay again (a reload, a second tab) extends nothing further.
    QCOMPARE(pressButton(harness, checkout, "pay").status, 200);
    QCOMPARE(daysAhead(activeSubscription(harness, demo).value("expires_at")), 75);
    // Cancelling after payment still answers 200, but the first outcome stands.
    QCOMPARE(pressButton(harness, checkout, "cancel").status, 200);
    QCOMPARE(order(harness, demo, checkout.outTradeNo).value("status").toString(), "paid");
}

void TestControlPlaneCheckout::payingStartsAPlan()
{
    ControlPlaneHarness harness;
    const Session free = harness.signInFree();
    QVERIFY(activeSubscription(harness, free).isEmpty());
    const Checkout checkout = startCheckout(harness, free, 4); // a number works as well as text
    QCOMPARE(pressButton(harness, checkout, "pay").status, 200);
    const QJsonObject subscription = activeSubscription(harness, free);
    QCOMPARE(subscription.value("plan_name").toString(), "Yearly");
    QCOMPARE(subscription.value("max_devices").toInt(), 8);
    QCOMPARE(daysAhead(subscription.value("expires_at")), 365);
    // The plan's slots and servers are available at once.
    QCOMPARE(harness.registerDevice(free, "mac-1").value("status").toString(), "ok");
    QCOMPARE(harness.registerDevice(free, "mac-2").value("status").toString(), "ok");
    // Registering mac-1 a second time supplies the device id that the config request below sends.
    const QString device = harness.registerDevice(free, "mac-1").value("created_device_id").toString();
    QCOMPARE(harness
                 .api("POST", "/functions/v1/vpn-config",
                      QJsonObject{{"server_id", tokyoServer}, {"device_id", device}}, free.accessToken)
                 .status,
             200);
}

void TestControlPlaneCheckout::cancellingSettlesWithoutAPlan()
{
    ControlPlaneHarness harness;
    const Session free = harness.signInFree();
    const Checkout checkout = startCheckout(harness, free, "3");
    const Answer cancelled = pressButton(harness, checkout, "cancel");
    QCOMPARE(cancelled.status, 200);
    QCOMPARE(order(harness, free, checkout.outTradeNo).value("status").toString(), "cancelled");
    // The reverse order of the paid case: a late Pay gets a normal page, yet neither revives the
    // order nor grants a plan.
    QCOMPARE(pressButton(harness, checkout, "pay").status, 200);
    QCOMPARE(order(harness, free, checkout.outTradeNo).value("status").toString(), "cancelled");
    QVERIFY(activeSubscription(harness, free).isEmpty());
}

void TestControlPlaneCheckout::pageNeedsTheLinksToken()
{
    ControlPlaneHarness harness;
    const Session free = harness.signInFree();
    Checkout checkout = startCheckout(harness, free, "2");
    // A missing token and a wrong one get the same 404, although the order exists.
    QCOMPARE(harness.send("GET", "/checkout?order=" + checkout.outTradeNo).status, 404);
    QCOMPARE(harness.send("GET", "/checkout?order=" + checkout.outTradeNo + "&token=guess").status, 404);
    // Only the token is spoiled; the order number stays valid, so the 404 can't come from an
    // unknown order. The order must also remain pending.
    checkout.token = "guess";
    QCOMPARE(pressButton(harness, checkout, "pay").status, 404);
    QCOMPARE(order(harness, free, checkout.outTradeNo).value("status").toString(), "pending");
    QVERIFY(activeSubscription(harness, free).isEmpty());
}

void TestControlPlaneCheckout::refusedCheckouts_data()
{
    // Column names and types must match the QFETCH calls in refusedCheckouts(). That is why each
    // plan id is wrapped in QJsonValue, even where it is plain text.
    QTest::addColumn<QJsonValue>("planId");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("plan not on sale") << QJsonValue("5") << true << 400 << "invalid_plan";
    QTest::newRow("free plan") << QJsonValue("1") << true << 400 << "invalid_plan";
    QTest::newRow("unknown plan") << QJsonValue(99) << true << 400 << "invalid_plan";
    QTest::newRow("not a plan id") << QJsonValue("monthly") << true << 400 << "invalid_plan";
    QTest::newRow("no session") << QJsonValue("2") << false << 401 << "not_authenticated";
}

void TestControlPlaneCheckout::refusedCheckouts()
{
    QFETCH(QJsonValue, planId);
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    QFETCH(QString, code);
    ControlPlaneHarness harness;
    // Without sign-in, a default Session is used, and its access token is passed on like any
    // other.
    const Session session = signedIn ? harness.signInFree() : Session{};
    const Answer answer =
        harness.api("POST", "/functions/v1/create-checkout", QJsonObject{{"plan_id", planId}}, session.accessToken);
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.object().value("code").toString(), code);
    QVERIFY(!answer.object().contains("url"));
    // A refusal must not leave an order behind. Reading orders takes a session, so the signed-out
    // row skips this check.
    if (signedIn)
        QCOMPARE(harness.api("GET", "/rest/v1/orders?select=id", {}, session.accessToken).array().size(), 0);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestControlPlaneCheckout)
#include "test_controlplane_checkout.moc"
