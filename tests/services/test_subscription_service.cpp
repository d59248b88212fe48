// SubscriptionService against the local control plane: plans, the current subscription with its
// fallback, expiry and price rules, the entitlement, checkout and its answers, a purchase paid or
// cancelled on the local checkout page, and the proxy subscription.
#include "checkout_person.h"
#include "l10n/app_localizations.h"
#include "service_test_support.h"
#include "services/subscription_service.h"
#include "support/log_capture.h"

#include <QUrlQuery>

using namespace service_test;
using namespace Qt::StringLiterals;

namespace {
// Given to the service in init() and used again in the expected links, so the proxy rows show that
// the link is built as origin + "/sub/" + token from the option.
const QString proxyOrigin = u"https://proxy.tolvarin.test"_s;

// The fault names the GET method and sets no status, so the rows in `body` arrive as an ordinary
// successful read of the view.
QJsonObject viewFault(const QJsonValue& body)
{
    return {{u"route"_s, u"/rest/v1/my_active_subscription"_s}, {u"method"_s, u"GET"_s}, {u"body"_s, body}};
}

// Works on a copy of `fields` and inserts the route last, so a route given by the caller would be
// replaced. The caller picks the kind of answer through the other fields, such as status, body,
// relayError or drop.
QJsonObject checkoutFault(const QJsonObject& fields)
{
    QJsonObject fault = fields;
    fault.insert(u"route"_s, u"/functions/v1/create-checkout"_s);
    return fault;
}

// Qt::ISODate leaves out milliseconds, so the text may lie up to a second before `instant`. The
// expiry rows still hold: with a clock at 12:00:00.500, "now" becomes 12:00:00 and is expired,
// while one second ahead becomes 12:00:01 and is still to come.
QString isoText(const QDateTime& instant)
{
    return instant.toUTC().toString(Qt::ISODate);
}
} // namespace

class TestSubscriptionService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        AppLocalizations::instance()->setLanguage(u"en"_s);
        m_server = std::make_unique<ControlPlaneProcess>();
        QVERIFY(started(m_server));
    }

    void init()
    {
        // The machine comes before the client and the service and is released after them in
        // cleanup(), so both live entirely on the fake clock.
        m_machine = std::make_unique<FakeMachine>(true);
        // The exact request counts further down, such as no checkout request or three order reads,
        // rely on the shared server starting afresh here.
        m_server->reset();
        m_client = initializedClient(fastOptions(m_dir.path()), m_server->baseUrl(), m_server->publicKey());
        SubscriptionService::Options options;
        // Polling every 20 ms against a deadline of 3 s leaves room for at most about 150 reads. A
        // settled order is noticed quickly, and a slow machine still has time to settle it.
        options.orderPollInterval = 20ms;
        options.orderDeadline = 3s;
        options.proxyOrigin = proxyOrigin;
        m_service = std::make_unique<SubscriptionService>(m_client.get(), options);
    }

    // The service was given a raw pointer to the client, so it has to go first. The client then
    // goes before the machine.
    void cleanup()
    {
        m_service.reset();
        m_client.reset();
        m_machine.reset();
    }

    void cleanupTestCase() { m_server.reset(); }

    void plansOnSaleCheapestFirst()
    {
        // No one signed in: plans are public.
        const QList<Plan> plans = await(m_service->getPlans()).rows;
        QStringList names;
        for (const Plan& plan : plans)
            names << plan.name.value_or(QString());
        QCOMPARE(names, (QStringList{u"Free"_s, u"Monthly"_s, u"Quarterly"_s, u"Yearly"_s}));
        QCOMPARE(lastQueryTo(*m_server, u"/rest/v1/plans"_s).value(u"is_active"_s), u"eq.true"_s);

        m_server->addFault({{u"route"_s, u"/rest/v1/plans"_s}, {u"status"_s, 500}});
        QCOMPARE(await(m_service->getPlans()), RecordList<Plan>::failure(u"query_failed"_s));
    }

    void currentSubscriptionRules_data()
    {
        QTest::addColumn<QJsonValue>("viewRows"); // undefined: the real view
        QTest::addColumn<int>("secondsFromNow");  // of "expires_at" in the rows, against the clock
        QTest::addColumn<QString>("reason");      // empty: none
        QTest::addColumn<bool>("hasSubscription");
        QTest::addColumn<QJsonValue>("plan"); // the record's plan; undefined: none

        const QJsonValue real(QJsonValue::Undefined);
        const QJsonValue none(QJsonValue::Undefined);
        QTest::newRow("demo's view row gains its plan")
            << real << 0 << QString() << true
            << QJsonValue(QJsonObject{{u"id"_s, 3}, {u"name"_s, u"Quarterly"_s}, {u"price"_s, 68}});
        QTest::newRow("expiry equal to now is expired")
            << QJsonValue(QJsonArray{QJsonObject{{u"expires_at"_s, u"{{expiry}}"_s}, {u"plan_price"_s, 25}}}) << 0
            << u"expired"_s << false << none;
        QTest::newRow("expiry a second ahead is current")
            << QJsonValue(QJsonArray{QJsonObject{{u"expires_at"_s, u"{{expiry}}"_s}, {u"plan_price"_s, 25}}}) << 1
            << QString() << true << none;
        QTest::newRow("paid plan without expiry is unverified")
            << QJsonValue(QJsonArray{QJsonObject{{u"plan_name"_s, u"Monthly"_s}, {u"plan_price"_s, u"25.00"_s}}}) << 0
            << u"unverified_no_expiry"_s << false << none;
        QTest::newRow("embedded paid plan without expiry is unverified")
            << QJsonValue(QJsonArray{QJsonObject{
                   {u"plan"_s, QJsonObject{{u"id"_s, 2}, {u"name"_s, u"Monthly"_s}, {u"price"_s, u"25.00"_s}}}}})
            << 0 << u"unverified_no_expiry"_s << false << none;
        QTest::newRow("free plan without expiry is current")
            << QJsonValue(QJsonArray{QJsonObject{{u"plan_id"_s, 1}, {u"plan_name"_s, u"Free"_s}, {u"plan_price"_s, 0}}})
            << 0 << QString() << true << QJsonValue(QJsonObject{{u"id"_s, 1}, {u"name"_s, u"Free"_s}, {u"price"_s, 0}});
        QTest::newRow("unreadable price counts as free")
            << QJsonValue(QJsonArray{QJsonObject{{u"plan_price"_s, u"a lot"_s}}}) << 0 << QString() << true << none;
        QTest::newRow("microseconds and an offset parse")
            << QJsonValue(QJsonArray{
                   QJsonObject{{u"expires_at"_s, u"2099-01-29T14:00:10.123456+08:00"_s}, {u"plan_price"_s, 68}}})
            << 0 << QString() << true << none;
        QTest::newRow("unparsable expiry on a paid plan is unverified")
            << QJsonValue(QJsonArray{QJsonObject{{u"expires_at"_s, u"next year"_s}, {u"plan_price"_s, 68}}}) << 0
            << u"unverified_no_expiry"_s << false << none;
        QTest::newRow("no row") << QJsonValue(QJsonArray()) << 0 << QString() << false << none;
    }

    void currentSubscriptionRules()
    {
        QFETCH(QJsonValue, viewRows);
        QFETCH(int, secondsFromNow);
        QFETCH(QString, reason);
        QFETCH(bool, hasSubscription);
        QFETCH(QJsonValue, plan);
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        if (!viewRows.isUndefined()) {
            const QString expiry = isoText(m_machine->clock->current.addSecs(secondsFromNow));
            const QByteArray rows = QJsonDocument(viewRows.toArray()).toJson().replace("{{expiry}}", expiry.toUtf8());
            m_server->addFault(viewFault(QJsonDocument::fromJson(rows).array()));
        }

        const SubscriptionRead result = await(m_service->getCurrentSubscription());
        QCOMPARE(result.reason.value_or(QString()), reason);
        QCOMPARE(result.reason.has_value(), !reason.isEmpty());
        QCOMPARE(result.subscription.has_value(), hasSubscription);
        if (hasSubscription)
            QCOMPARE(result.subscription->plan,
                     plan.isUndefined() ? std::nullopt : std::optional(Plan::fromJson(plan.toObject())));
    }

    void localTimeWithoutAnOffset()
    {
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        const QDateTime local = m_machine->clock->current.toLocalTime();
        m_server->addFault(viewFault(QJsonArray{
            QJsonObject{{u"expires_at"_s, local.toString(u"yyyy-MM-ddTHH:mm:ss"_s)}, {u"plan_price"_s, 25}}}));
        QCOMPARE(await(m_service->getCurrentSubscription()).reason, u"expired"_s);
    }

    void missingViewFallsBackToTheTable()
    {
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        const QString userId = m_client->currentUser().value(u"id"_s).toString();
        const QJsonArray direct = await(m_client->select(BackendClient::from(u"subscriptions"_s)
                                                             .select(u"*,plan:plans(*)"_s)
                                                             .eq(u"user_id"_s, userId)
                                                             .eq(u"status"_s, u"active"_s)))
                                      .value();
        QCOMPARE(direct.size(), 1);
        QVERIFY(direct.first().toObject().value(u"plan"_s).isObject());
        m_server->addFault({{u"route"_s, u"/rest/v1/my_active_subscription"_s},
                            {u"status"_s, 404},
                            {u"body"_s, QJsonObject{{u"code"_s, u"PGRST205"_s}, {u"message"_s, u"no such view"_s}}}});

        const SubscriptionRead result = await(m_service->getCurrentSubscription());
        QCOMPARE(result, (SubscriptionRead{Subscription::fromJson(direct.first().toObject()), std::nullopt}));
        const QMap<QString, QString> query = lastQueryTo(*m_server, u"/rest/v1/subscriptions"_s);
        QCOMPARE(query.value(u"select"_s), u"*,plan:plans(*)"_s);
        QCOMPARE(query.value(u"user_id"_s), u"eq."_s + userId);
        QCOMPARE(query.value(u"status"_s), u"eq.active"_s);
        QCOMPARE(query.value(u"order"_s), u"created_at.desc.nullslast"_s);
        QCOMPARE(query.value(u"limit"_s), u"1"_s);

        // Both failing: a read that failed, not an account without a plan.
        m_server->addFault({{u"route"_s, u"/rest/v1/subscriptions"_s}, {u"status"_s, 500}});
        QCOMPARE(await(m_service->getCurrentSubscription()), (SubscriptionRead{std::nullopt, u"query_failed"_s}));
    }

    void subscriptionWithoutBackendOrUser()
    {
        QCOMPARE(await(m_service->getCurrentSubscription()), (SubscriptionRead{std::nullopt, u"not_signed_in"_s}));
        BackendClient never(fastOptions(m_dir.path()));
        SubscriptionService unconfigured(&never);
        QCOMPARE(await(unconfigured.getCurrentSubscription()), (SubscriptionRead{std::nullopt, u"no_backend"_s}));
        QCOMPARE(await(unconfigured.startCheckout(u"2"_s)),
                 (QVariantMap{{u"message"_s, u"Backend is not configured."_s}}));
        QCOMPARE(await(unconfigured.waitForOrderPaid(u"TV1"_s)), (QVariantMap{{u"status"_s, u"unknown"_s}}));
        QCOMPARE(await(unconfigured.getProxySubscription()), std::nullopt);
        QCOMPARE(await(unconfigured.getMyEntitlement()).expiresAt, std::nullopt);
        QCOMPARE(await(unconfigured.getPlans()), RecordList<Plan>::failure(u"no_backend"_s));
    }

    void entitlement()
    {
        QCOMPARE(await(m_service->getMyEntitlement()).expiresAt, std::nullopt); // nobody signed in
        QVERIFY(signIn(*m_client, freeEmail, freePassword));
        const std::optional<QJsonObject> row =
            await(m_client->selectSingle(BackendClient::from(u"my_entitlement"_s).select(u"*"_s))).value();
        QVERIFY(row);
        const std::optional<QDateTime> until = await(m_service->getMyEntitlement()).expiresAt;
        QVERIFY(until);
        QCOMPARE(until->timeSpec(), Qt::UTC);
        QCOMPARE(*until, QDateTime::fromString(row->value(u"expires_at"_s).toString(), Qt::ISODateWithMs));

        m_server->addFault({{u"route"_s, u"/rest/v1/my_entitlement"_s},
                            {u"body"_s, QJsonArray{QJsonObject{{u"expires_at"_s, 1767000000}}}}});
        QCOMPARE(await(m_service->getMyEntitlement()).expiresAt, std::nullopt);
    }

    void checkoutAnswers_data()
    {
        QTest::addColumn<QJsonObject>("fault"); // empty: the real function
        QTest::addColumn<QString>("planId");
        QTest::addColumn<QVariantMap>("expected"); // "url" "*" : any page of the local checkout

        const QVariantMap realPage{{u"url"_s, u"*"_s}, {u"outTradeNo"_s, u"*"_s}};
        QTest::newRow("real checkout") << QJsonObject() << u"2"_s << realPage;
        QTest::newRow("number order")
            << checkoutFault({{u"body"_s, QJsonObject{{u"url"_s, u"https://pay.test/a"_s},
                                                      {u"out_trade_no"_s, QJsonValue(qint64(20261215001))}}}})
            << u"2"_s << QVariantMap{{u"url"_s, u"https://pay.test/a"_s}, {u"outTradeNo"_s, u"20261215001"_s}};
        QTest::newRow("no order number")
            << checkoutFault({{u"body"_s, QJsonObject{{u"url"_s, u"https://pay.test/a"_s}}}}) << u"2"_s
            << QVariantMap{{u"url"_s, u"https://pay.test/a"_s}, {u"outTradeNo"_s, QVariant::fromValue(nullptr)}};
        QTest::newRow("plain text") << checkoutFault({{u"body"_s, u"payment page coming soon"_s},
                                                      {u"contentType"_s, u"text/plain"_s}})
                                    << u"2"_s
                                    << QVariantMap{{u"message"_s, u"Checkout did not return a payment URL."_s}};
        QTest::newRow("message only") << checkoutFault({{u"body"_s, QJsonObject{{u"message"_s, u"Sold out"_s}}}})
                                      << u"2"_s
                                      << QVariantMap{{u"message"_s, u"Checkout did not return a payment URL."_s}};
        QTest::newRow("url that is not text")
            << checkoutFault({{u"body"_s, QJsonObject{{u"url"_s, 42}}}}) << u"2"_s
            << QVariantMap{{u"message"_s, u"Checkout did not return a payment URL."_s}};
        QTest::newRow("function missing")
            << checkoutFault({{u"status"_s, 404},
                              {u"body"_s, QJsonObject{{u"code"_s, u"NOT_FOUND"_s},
                                                      {u"message"_s, u"Requested function was not found"_s}}}})
            << u"2"_s
            << QVariantMap{{u"message"_s, u"Payments are not configured yet. Deploy the \"create-checkout\" Edge "
                                          "Function to enable subscriptions."_s},
                           {u"reason"_s, u"payments_not_configured"_s}};
        QTest::newRow("function refused a free plan")
            << QJsonObject() << u"1"_s << QVariantMap{{u"message"_s, u"Checkout failed (400)."_s}};
        QTest::newRow("gateway failed") << checkoutFault({{u"relayError"_s, true}}) << u"2"_s
                                        << QVariantMap{{u"message"_s, u"Checkout failed (502)."_s}};
        QTest::newRow("no answer") << checkoutFault({{u"drop"_s, true}}) << u"2"_s
                                   << QVariantMap{{u"message"_s, u"Checkout failed (0)."_s}};
    }

    void checkoutAnswers()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, planId);
        QFETCH(QVariantMap, expected);
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        if (!fault.isEmpty())
            m_server->addFault(fault);

        const QVariantMap result = await(m_service->startCheckout(planId));
        // Checked for the failing rows too: the request must have gone out, with the plan id as
        // text and no other field.
        QCOMPARE(lastBodyTo(*m_server, u"/functions/v1/create-checkout"_s), (QJsonObject{{u"plan_id"_s, planId}}));
        if (expected.value(u"url"_s) == u"*"_s) {
            // QVariantMap keeps its keys sorted, so "outTradeNo" comes before "url" however they
            // were inserted.
            QCOMPARE(result.keys(), (QStringList{u"outTradeNo"_s, u"url"_s}));
            QVERIFY(result.value(u"url"_s).toString().startsWith(m_server->origin() + u"/checkout?"_s));
            QCOMPARE(result.value(u"outTradeNo"_s).typeId(), QMetaType::QString);
            QVERIFY(!result.value(u"outTradeNo"_s).toString().isEmpty());
        } else {
            QCOMPARE(result, expected);
            if (result.contains(u"outTradeNo"_s) && !result.value(u"outTradeNo"_s).isNull())
                QCOMPARE(result.value(u"outTradeNo"_s).typeId(), QMetaType::QString);
        }
    }

    // Both calls stop before the network when there is no session. purchasePlan() passes on the
    // message from the checkout step and adds the status "failed".
    void checkoutNeedsASession()
    {
        QCOMPARE(await(m_service->startCheckout(u"2"_s)), (QVariantMap{{u"message"_s, u"Not logged in"_s}}));
        QCOMPARE(await(m_service->purchasePlan(u"2"_s)),
                 (QVariantMap{{u"status"_s, u"failed"_s}, {u"message"_s, u"Not logged in"_s}}));
        QVERIFY(m_server->requestsTo(u"/functions/v1/create-checkout"_s).isEmpty());
    }

    void purchaseSettledOnTheCheckoutPage_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("status");
        QTest::newRow("paid") << u"pay"_s << u"paid"_s;
        QTest::newRow("cancelled") << u"cancel"_s << u"cancelled"_s;
    }

    void purchaseSettledOnTheCheckoutPage()
    {
        QFETCH(QString, button);
        QFETCH(QString, status);
        auto person = std::make_unique<CheckoutPerson>(button);
        CheckoutPerson* opener = person.get();
        Platform::registerUrlOpener(std::move(person));
        QVERIFY(signIn(*m_client, freeEmail, freePassword));

        QCOMPARE(await(m_service->purchasePlan(u"2"_s)), (QVariantMap{{u"status"_s, status}}));
        QCOMPARE(opener->opened.size(), 1);
        QVERIFY(opener->opened.first().toString().startsWith(m_server->origin() + u"/checkout?"_s));
        const QString order = QUrlQuery(opener->opened.first()).queryItemValue(u"order"_s);
        QCOMPARE(lastQueryTo(*m_server, u"/rest/v1/orders"_s).value(u"out_trade_no"_s), u"eq."_s + order);
        QCOMPARE(lastQueryTo(*m_server, u"/rest/v1/orders"_s).value(u"select"_s), u"status"_s);
        if (status == u"paid"_s) {
            const std::optional<Subscription> subscription = await(m_service->getCurrentSubscription()).subscription;
            QVERIFY(subscription);
            QCOMPARE(subscription->planName, u"Monthly"_s);
        }
    }

    // The page opens but nobody presses a button. Polling every 30 ms for 400 ms allows about 13
    // reads; the test asks for three, so that a slow machine does not fail it. Running out of time
    // is "pending", not a failure, since the order may still be paid later.
    void orderThatStaysPendingAnswersPendingAtTheDeadline()
    {
        FakeUrlOpener* opener = registerOpener(true);
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        SubscriptionService::Options options;
        options.orderPollInterval = 30ms;
        options.orderDeadline = 400ms;
        SubscriptionService impatient(m_client.get(), options);

        QCOMPARE(await(impatient.purchasePlan(u"3"_s)), (QVariantMap{{u"status"_s, u"pending"_s}}));
        QCOMPARE(opener->opened.size(), 1);
        QVERIFY2(m_server->requestsTo(u"/rest/v1/orders"_s).size() >= 3,
                 qPrintable(QString::number(m_server->requestsTo(u"/rest/v1/orders"_s).size())));
    }

    void failedReadsAreRetriedUntilTheOrderSettles()
    {
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        const QVariantMap checkout = await(m_service->startCheckout(u"2"_s));
        const QString order = checkout.value(u"outTradeNo"_s).toString();
        // The faults apply in the order they were added: reads one and two fail with 500, read
        // three answers "refunded". The count of 3 shows that failed reads are retried and that
        // polling ends once a settled status arrives, even one other than "paid".
        m_server->addFault({{u"route"_s, u"/rest/v1/orders"_s}, {u"status"_s, 500}, {u"times"_s, 2}});
        m_server->addFault({{u"route"_s, u"/rest/v1/orders"_s},
                            {u"body"_s, QJsonArray{QJsonObject{{u"status"_s, u"refunded"_s}}}},
                            {u"times"_s, 1}});
        QCOMPARE(await(m_service->waitForOrderPaid(order)), (QVariantMap{{u"status"_s, u"refunded"_s}}));
        QCOMPARE(m_server->requestsTo(u"/rest/v1/orders"_s).size(), 3);
    }

    void purchaseThatCannotReachTheBrowser_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("openerWorks");
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<int>("opened");

        const auto page = [](const QString& url) {
            return checkoutFault({{u"body"_s, QJsonObject{{u"url"_s, url}, {u"out_trade_no"_s, u"TV1"_s}}}});
        };
        const auto invalid =
            QVariantMap{{u"status"_s, u"failed"_s}, {u"message"_s, u"Checkout returned an invalid URL."_s}};
        for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "http://pay.example.com/order",
                                "ftp://127.0.0.1/pay", "https://", "not a url at all", "data:text/html,hi"})
            QTest::newRow(url) << page(QString::fromLatin1(url)) << true << invalid << 0;
        QTest::newRow("browser refuses") << page(u"https://pay.example.com/order"_s) << false
                                         << QVariantMap{{u"status"_s, u"failed"_s},
                                                        {u"message"_s, u"Could not open the payment page."_s},
                                                        {u"url"_s, u"https://pay.example.com/order"_s}}
                                         << 1;
        QTest::newRow("no order number to wait for")
            << checkoutFault({{u"body"_s, QJsonObject{{u"url"_s, u"http://127.0.0.1:9/checkout"_s}}}}) << true
            << QVariantMap{{u"status"_s, u"pending"_s}} << 1;
        QTest::newRow("empty message") << checkoutFault({{u"body"_s, QJsonObject{{u"message"_s, u""_s}}}}) << true
                                       << QVariantMap{{u"status"_s, u"failed"_s},
                                                      {u"message"_s, u"Checkout did not return a payment URL."_s}}
                                       << 0;
        QTest::newRow("checkout refused")
            << checkoutFault({{u"status"_s, 503}}) << true
            << QVariantMap{{u"status"_s, u"failed"_s}, {u"message"_s, u"Checkout failed (503)."_s}} << 0;
    }

    void purchaseThatCannotReachTheBrowser()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(bool, openerWorks);
        QFETCH(QVariantMap, expected);
        QFETCH(int, opened);
        FakeUrlOpener* opener = registerOpener(openerWorks);
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        m_server->addFault(fault);
        QCOMPARE(await(m_service->purchasePlan(u"2"_s)), expected);
        // The count separates failures before the browser step, with 0 opened, from those after
        // it, with 1.
        QCOMPARE(opener->opened.size(), opened);
    }

    void checkoutPagesThatMayBeOpened_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << u"https://pay.example.com/o?id=1"_s << true;
        QTest::newRow("https upper-case scheme") << u"HTTPS://pay.example.com/o"_s << true;
        QTest::newRow("http loopback v4") << u"http://127.0.0.1:8787/checkout"_s << true;
        // Loopback is the whole 127.x.x.x range, not the single address 127.0.0.1.
        QTest::newRow("http loopback v4, other address") << u"http://127.0.0.2/checkout"_s << true;
        QTest::newRow("http loopback v6") << u"http://[::1]:8787/checkout"_s << true;
        QTest::newRow("http localhost") << u"http://localhost/checkout"_s << true;
        QTest::newRow("http elsewhere") << u"http://pay.example.com/o"_s << false;
        // A check on how the host text begins would accept this name. It has to be judged as a
        // host name, which may resolve to another machine.
        QTest::newRow("http host named like loopback") << u"http://127.0.0.1.example.com/o"_s << false;
        QTest::newRow("no host") << u"https:///path"_s << false;
        QTest::newRow("file") << u"file:///tmp/page.html"_s << false;
        QTest::newRow("custom scheme") << u"tolvarin://pay"_s << false;
    }

    void checkoutPagesThatMayBeOpened()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // Strict parsing keeps QUrl from repairing a malformed address before it is judged. The
        // check is static and needs neither a client nor a session.
        QCOMPARE(SubscriptionService::isCheckoutUrl(QUrl(url, QUrl::StrictMode)), allowed);
    }

    void proxySubscription_data()
    {
        QTest::addColumn<QJsonValue>("rows"); // undefined: demo's real row
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<bool>("nothing");

        const QString past = u"2020-01-01T00:00:00Z"_s;
        const QString future = u"2099-01-01T00:00:00Z"_s;
        // The amounts are 1.5 GiB used of 100 GiB, too large for 32 bits in the second case.
        // "expires_at" is missing from the expected map because the test checks the seeded date by
        // itself.
        QTest::newRow("demo's real row") << QJsonValue(QJsonValue::Undefined)
                                         << QVariantMap{{u"available"_s, true},
                                                        {u"url"_s, proxyOrigin + u"/sub/demo-proxy-token-0001"_s},
                                                        {u"bytes_used"_s, 1610612736LL},
                                                        {u"bytes_limit"_s, 107374182400LL}}
                                         << false;
        // When both reasons apply, "disabled" wins over "expired". The raw expiry is returned in
        // either case.
        QTest::newRow("disabled and expired")
            << QJsonValue(QJsonArray{QJsonObject{{u"enabled"_s, false}, {u"expires_at"_s, past}, {u"token"_s, u"t"_s}}})
            << QVariantMap{{u"available"_s, false}, {u"reason"_s, u"disabled"_s}, {u"expires_at"_s, past}} << false;
        // Just the JSON value true enables the subscription; the text "true" does not. A missing
        // expiry still appears in the result, as an empty value.
        QTest::newRow("enabled as text is not enabled")
            << QJsonValue(QJsonArray{QJsonObject{{u"enabled"_s, u"true"_s}, {u"token"_s, u"t"_s}}})
            << QVariantMap{{u"available"_s, false}, {u"reason"_s, u"disabled"_s}, {u"expires_at"_s, QVariant()}}
            << false;
        QTest::newRow("enabled and expired")
            << QJsonValue(QJsonArray{QJsonObject{{u"enabled"_s, true}, {u"expires_at"_s, past}, {u"token"_s, u"t"_s}}})
            << QVariantMap{{u"available"_s, false}, {u"reason"_s, u"expired"_s}, {u"expires_at"_s, past}} << false;
        // Unlike a paid plan, a proxy subscription without an expiry is available. The missing
        // limit is reported as an empty value rather than as 0.
        QTest::newRow("enabled without expiry")
            << QJsonValue(QJsonArray{QJsonObject{{u"enabled"_s, true}, {u"token"_s, u"abc"_s}, {u"bytes_used"_s, 5}}})
            << QVariantMap{{u"available"_s, true},
                           {u"url"_s, proxyOrigin + u"/sub/abc"_s},
                           {u"expires_at"_s, QVariant()},
                           {u"bytes_used"_s, 5LL},
                           {u"bytes_limit"_s, QVariant()}}
            << false;
        QTest::newRow("empty token") << QJsonValue(QJsonArray{QJsonObject{
                                            {u"enabled"_s, true}, {u"expires_at"_s, future}, {u"token"_s, u""_s}}})
                                     << QVariantMap() << true;
        QTest::newRow("no row") << QJsonValue(QJsonArray()) << QVariantMap() << true;
    }

    void proxySubscription()
    {
        QFETCH(QJsonValue, rows);
        QFETCH(QVariantMap, expected);
        QFETCH(bool, nothing);
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        if (!rows.isUndefined())
            m_server->addFault({{u"route"_s, u"/rest/v1/proxy_subscriptions"_s}, {u"body"_s, rows}});

        const std::optional<QVariantMap> result = await(m_service->getProxySubscription());
        QCOMPARE(result.has_value(), !nothing);
        if (!result)
            return;
        QVariantMap actual = *result;
        // The seeded date is not fixed in the expected map, so it is checked by its first digits
        // and removed before the maps are compared.
        if (rows.isUndefined()) {
            QVERIFY(actual.value(u"expires_at"_s).toString().startsWith(u"20"_s)); // the demo's date, raw
            actual.remove(u"expires_at"_s);
        }
        QCOMPARE(actual, expected);
        const QString userId = m_client->currentUser().value(u"id"_s).toString();
        QCOMPARE(lastQueryTo(*m_server, u"/rest/v1/proxy_subscriptions"_s).value(u"user_id"_s), u"eq."_s + userId);
    }

    void proxySubscriptionFailureIsLogged()
    {
        // Without a user there is neither a request nor a result. That differs from the failed
        // read below, which gives the same empty result but leaves exactly one line in the log.
        QCOMPARE(await(m_service->getProxySubscription()), std::nullopt); // nobody signed in
        QVERIFY(m_server->requestsTo(u"/rest/v1/proxy_subscriptions"_s).isEmpty());
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        m_server->addFault({{u"route"_s, u"/rest/v1/proxy_subscriptions"_s}, {u"status"_s, 500}});
        LogCapture log;
        QCOMPARE(await(m_service->getProxySubscription()), std::nullopt);
        QCOMPARE(log.linesStartingWith(u"SubscriptionService: "_s),
                 QStringList{u"SubscriptionService: could not read the proxy subscription — Injected fault (500)"_s});
    }

private:
    // Platform takes ownership; the returned pointer is for inspection and is valid as long as
    // Platform keeps this opener.
    FakeUrlOpener* registerOpener(bool succeeds)
    {
        auto opener = std::make_unique<FakeUrlOpener>();
        opener->succeeds = succeeds;
        FakeUrlOpener* raw = opener.get();
        Platform::registerUrlOpener(std::move(opener));
        return raw;
    }

    std::unique_ptr<ControlPlaneProcess> m_server;
    std::unique_ptr<FakeMachine> m_machine;
    std::unique_ptr<BackendClient> m_client;
    std::unique_ptr<SubscriptionService> m_service;
    // Every client made here, including the unconfigured one, gets the path of this one directory,
    // which Qt removes together with the test object.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSubscriptionService)
#include "test_subscription_service.moc"
