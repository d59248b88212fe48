// The account as the console and the connect screen tell it, with the real services against the
// local control plane: the service stopped in the middle of a sign-in session and started again
// over the same data, and the session revoked on the service.
#include "l10n/app_localizations.h"
#include "screens/connect/connect_screen.h"
#include "screens/console/sections/devices_section.h"
#include "screens/console/sections/orders_section.h"
#include "screens/console/sections/overview_section.h"
#include "screens/console/sections/plans_section.h"
#include "service_test_support.h"
#include "services/console_service.h"
#include "services/subscription_service.h"

#include <QTest>
#include <memory>

using namespace service_test;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;

namespace {
// Completes the section outside a QML view, which starts its first load; the caller waits for
// loading() to end. The section must be gone before `app`, to which it holds a pointer.
template <typename Section> std::unique_ptr<Section> opened(MyApp& app)
{
    auto section = std::make_unique<Section>();
    section->setApp(&app);
    section->componentComplete();
    return section;
}

// The demo user signed in against `server`, the real services over the client, and a root over
// them in `language` with the console opened from the connect screen.
struct SignedIn {
    // The initialisers run in the order the members are declared: the client exists before signIn
    // uses it, and both services before the root receives their addresses. A failed sign-in does
    // not throw; it is left in `signedIn` for the test to check.
    SignedIn(ControlPlaneProcess& server, const QString& folder, const QString& language)
        : client(initializedClient(fastOptions(folder), server.baseUrl(), server.publicKey()))
        , signedIn(signIn(*client, demoEmail, demoPassword))
        , subscriptions(client.get())
        , console(client.get())
        , texts(language)
        , app(ScreenServices{.subscriptions = &subscriptions, .console = &console}, optionsWith(&texts))
    {
        app.navigator()->clearAndPush(Route::connectScreen);
        app.navigator()->open(Route::consoleShell);
    }

    static MyApp::Options optionsWith(AppLocalizations* texts)
    {
        MyApp::Options options;
        options.texts = texts;
        return options;
    }

    // Keep this order. Destruction runs backwards, so the root goes before the texts and services
    // it points at, and the services go before the client.
    std::unique_ptr<BackendClient> client;
    bool signedIn;
    SubscriptionService subscriptions;
    ConsoleService console;
    AppLocalizations texts;
    MyApp app;
};
} // namespace

class TestAccountLive : public QObject {
    Q_OBJECT

    std::unique_ptr<ControlPlaneProcess> m_server;
    // Both tests give their client this same folder.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<ControlPlaneProcess>();
        QVERIFY(started(m_server));
    }

    void cleanupTestCase() { m_server.reset(); }

    void serviceStoppedMidSessionIsCouldNotLoadUntilItIsBack()
    {
        FakeMachine machine;
        // Puts the service back to its starting data, so the tests do not depend on the order in
        // which they run.
        m_server->reset();
        SignedIn user(*m_server, m_dir.path(), u"zh"_s);
        QVERIFY(user.signedIn);
        MyApp& app = user.app;
        auto& client = user.client;

        auto overview = opened<OverviewSection>(app);
        QTRY_VERIFY_WITH_TIMEOUT(!overview->loading(), 10000);
        QVERIFY(!overview->loadFailed());
        // Remembered from before the stop, to show after the restart that the same account data
        // came back.
        const QString planTitle = overview->planTitle();
        const QString usage = overview->usageText();

        m_server->stop();
        // The overview reloads over figures it already had, while the three sections below load
        // for the first time with the service down. Both ways must end in a failure that is told.
        overview->retry();
        auto devices = opened<DevicesSection>(app);
        auto orders = opened<OrdersSection>(app);
        auto plans = opened<PlansSection>(app);
        QTRY_VERIFY_WITH_TIMEOUT(!overview->loading() && !devices->loading() && !orders->loading() && !plans->loading(),
                                 20000);
        QVERIFY(overview->loadFailed());
        QVERIFY(devices->unavailable());
        // The count is empty rather than a zero, which would claim that the account has no
        // devices.
        QCOMPARE(devices->countText(), QString());
        QVERIFY(orders->unavailable());
        QVERIFY(plans->loadFailed());
        // Still signed in: a service that does not answer ends no session.
        QVERIFY(client->currentSession());
        // The console is still on top, so the failed loads sent nobody to the sign-in page.
        QCOMPARE(app.navigator()->routes(), (QList<Route>{Route::connectScreen, Route::consoleShell}));

        QVERIFY2(m_server->start(), qPrintable(m_server->failure()));
        overview->retry();
        devices->retry();
        orders->retry();
        plans->retry();
        // Waits for the failure to clear as well as for the loading to end, since loadFailed was
        // still true when retry was called.
        QTRY_VERIFY_WITH_TIMEOUT(!overview->loading() && !overview->loadFailed(), 10000);
        QCOMPARE(overview->planTitle(), planTitle);
        QCOMPARE(overview->usageText(), usage);
        QTRY_VERIFY_WITH_TIMEOUT(!devices->unavailable() && !orders->unavailable() && !plans->loadFailed(), 10000);
        QVERIFY(!plans->tiles().isEmpty());
    }

    void sessionRevokedOnTheServiceLandsOnSignIn()
    {
        FakeMachine machine;
        m_server->reset();
        SignedIn user(*m_server, m_dir.path(), u"en"_s);
        QVERIFY(user.signedIn);
        MyApp& app = user.app;
        auto& client = user.client;
        // Without this the root would not react to the client's session ending and would stay on
        // the console.
        app.followSession(client.get());

        // Revoked on the service alone; the client still believes in its session. The devices
        // request that follows is what meets the refusal.
        m_server->test("PATCH", u"/__test/users"_s, QJsonObject{{u"email"_s, demoEmail}, {u"revoke_sessions"_s, true}});
        auto devices = opened<DevicesSection>(app);
        // The sign-in page is the whole stack, so going back cannot reach the console.
        QTRY_COMPARE_WITH_TIMEOUT(app.navigator()->routes(), QList<Route>{Route::loginScreen}, 10000);
        QVERIFY(!client->currentSession());
        QCOMPARE(app.messages()->text(), u"Your sign-in has ended. Please sign in again."_s);
        // The service's technical wording must not leak into the message for the user.
        QVERIFY(!app.messages()->text().contains(u"JWT"_s));
    }
};

QTEST_GUILESS_MAIN(TestAccountLive)
#include "test_account_live.moc"
