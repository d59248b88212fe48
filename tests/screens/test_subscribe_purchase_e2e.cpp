// A plan bought from the subscribe screen end to end: the real subscription service against
// the local control plane, the checkout page paid the way a person would press Pay, the order
// polled until paid, the screen showing the new plan, and the opener reading it on return.
#include "checkout_person.h"
#include "l10n/app_localizations.h"
#include "screens/subscribe/subscribe_screen.h"
#include "service_test_support.h"
#include "services/subscription_service.h"

#include <QTest>

using namespace service_test;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;

class TestSubscribePurchaseE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<ControlPlaneProcess> m_server;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        AppLocalizations::instance()->setLanguage(u"en"_s);
        m_server = std::make_unique<ControlPlaneProcess>();
        QVERIFY(started(m_server));
    }

    void cleanupTestCase() { m_server.reset(); }

    void buyingAPlanShowsItHereAndToTheOpener()
    {
        FakeMachine machine;
        m_server->reset();
        auto person = std::make_unique<CheckoutPerson>(u"pay"_s);
        CheckoutPerson* browser = person.get();
        Platform::registerUrlOpener(std::move(person));
        auto client = initializedClient(fastOptions(m_dir.path()), m_server->baseUrl(), m_server->publicKey());
        QVERIFY(signIn(*client, freeEmail, freePassword));
        SubscriptionService::Options options;
        options.orderPollInterval = 50ms;
        options.orderDeadline = 30s;
        SubscriptionService service(client.get(), options);
        MyApp app(ScreenServices{nullptr, &service});

        // The connect screen opens the subscribe screen and reads the plan again when it returns.
        app.navigator()->clearAndPush(Route::connectScreen);
        std::optional<SubscriptionRead> seenByOpener;
        auto opener = [](Navigator* navigator, SubscriptionApi* subscriptions,
                         std::optional<SubscriptionRead>* seen) -> QCoro::Task<> {
            co_await navigator->push(Route::subscribeScreen);
            *seen = co_await subscriptions->getCurrentSubscription();
        };
        QCoro::Task<> connectScreen = opener(app.navigator(), &service, &seenByOpener);

        auto screen = std::make_unique<SubscribeScreen>();
        screen->setApp(&app);
        screen->componentComplete();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->loading(), 15000);
        QVERIFY(!screen->hasSubscription());
        int monthly = -1;
        for (int row = 0; row < screen->planRecords().size(); ++row)
            if (screen->planRecords().at(row).name == u"Monthly"_s)
                monthly = row;
        QVERIFY2(monthly >= 0, "the demo's Monthly plan is on sale");
        const QString planId = screen->planRecords().at(monthly).id;

        screen->subscribe(planId);
        QCOMPARE(screen->subscribingPlanId(), planId);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->subscribing(), 30000);
        QCOMPARE(app.messages()->text(), u"Payment received. Your membership is active."_s);

        // The order the page settled is the one the service polled until it was paid.
        QCOMPARE(browser->opened.size(), 1);
        const QString order = QUrlQuery(browser->opened.first()).queryItemValue(u"order"_s);
        QVERIFY(!order.isEmpty());
        QCOMPARE(lastQueryTo(*m_server, u"/rest/v1/orders"_s).value(u"out_trade_no"_s), u"eq."_s + order);

        // The screen reloaded without placeholders and shows the new plan as current.
        QVERIFY(screen->hasSubscription());
        QCOMPARE(screen->subscriptionTitle(), u"Active — Monthly"_s);
        QVERIFY(screen->subscription()->expiresAt);
        const QString expiresAt = screen->subscription()->expiresAt->text;
        QCOMPARE(screen->subscriptionExpiry(),
                 u"Expires "_s + SubscribeScreen::_formatDate(*screen->subscription()->expiresAt));
        const qint64 daysLeft = QDateTime::currentDateTimeUtc().daysTo(QDateTime::fromString(expiresAt, Qt::ISODate));
        QVERIFY2(daysLeft >= 29 && daysLeft <= 30, qPrintable(expiresAt));
        QVERIFY(screen->plans()->data(screen->plans()->index(monthly), PlanListModel::CurrentRole).toBool());

        // Back to the connect screen, which reads the new plan.
        screen->back();
        QTRY_VERIFY_WITH_TIMEOUT(seenByOpener.has_value(), 15000);
        QVERIFY(seenByOpener->subscription);
        QCOMPARE(seenByOpener->subscription->planName, u"Monthly"_s);
        QCOMPARE(app.navigator()->routes(), QList<Route>{Route::connectScreen});
    }
};

QTEST_MAIN(TestSubscribePurchaseE2e)
#include "test_subscribe_purchase_e2e.moc"
