// The connect screen's controller over the real VPN service with a scripted engine and issuer,
// fake account services and a fake clock.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "connect_screen_with_cards.h"
#include "services/notification_service.h"
#include "support/fake_platform.h"
#include "support/fake_preferences.h"
#include "support/log_capture.h"
#include "utilities/launch.h"
#include "vpn/selected_server.h"
#include "vpn/vpn_service.h"
#include "vpn_service_fakes.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;

namespace {
// Tokyo is free and London premium. The catalogue made in init lists Tokyo first, but the picker
// sorts by name, so row 0 is London and row 1 Tokyo. Many tests below rely on this difference.
const VpnServerModel tokyo = server(u"1"_s, u"Tokyo"_s);
const VpnServerModel london = server(u"2"_s, u"London"_s, true);
} // namespace

// Each test gets fresh platform fakes, services and root: init builds them from the platform
// upwards, and cleanup takes them down from the root. A test usually sets the fakes' fields first
// and then calls open(), because opening starts the loads that read them. The texts are the
// exception: they are the application's shared instance, so init puts the language back to
// English.
class TestConnectScreen : public QObject {
    Q_OBJECT

    FakeAuth* auth = nullptr;
    FakeSubscriptions* subscriptions = nullptr;
    FakeCatalog* catalog = nullptr;
    FakeUpdater* updater = nullptr;
    FakeIssuer* issuer = nullptr;
    VpnService* service = nullptr;
    // Not owned here: the factory in init hands the engine to the service. The pointer clears
    // itself if that engine is destroyed.
    QPointer<FakeEngine> engine;
    // This object never runs. The factory copies four of its fields into each engine it makes, so
    // a test that wants to preset another field has to have it copied there as well.
    FakeEngine engineSetup; // what the next engine is set up like
    AppLocalizations* texts = nullptr;
    MyApp* app = nullptr;
    FakeClock* clock = nullptr;
    FakeLocalNotifications* notifications = nullptr;
    FakeUrlOpener* urlOpener = nullptr;
    FakePreferencesStore* preferences = nullptr;

    // Builds the screen, completes it and lets its first loads finish, unless a gate holds them.
    // The controllers sit behind unique_ptrs, so returning the bundle leaves their addresses,
    // which the connections use, unchanged.
    ConnectScreenWithCards open()
    {
        ConnectScreenWithCards screen(app);
        settle();
        return screen;
    }
    // Lets the screen's started tasks run to their ends.
    static void settle() { QTest::qWait(20); }
    // The shown message, then the waiting ones, in order of appearance. The 10 s display time set
    // in init keeps the first from expiring while a test runs.
    QStringList messages() const
    {
        QStringList all;
        if (app->messages()->showing())
            all.append(app->messages()->text());
        return all + app->messages()->waiting();
    }
    // One string for each system notification, as "title | body", so a failing comparison shows
    // both.
    QStringList posted() const
    {
        QStringList all;
        for (const auto& p : notifications->posted)
            all.append(p.title + u" | "_s + p.body);
        return all;
    }
    // Fires the screen's timer by hand instead of waiting for real seconds. The timer is found by
    // its object name, so renaming it in the screen breaks these tests.
    static void tick(ConnectScreen& screen, int times)
    {
        auto* timer = screen.findChild<QTimer*>(u"durationTimer"_s);
        for (int i = 0; i < times; ++i)
            QMetaObject::invokeMethod(timer, "timeout");
    }
    // Connected to `server` through a tap on the power button.
    void connectThroughButton(ConnectScreen& screen)
    {
        // The tap only gets as far as authorizing; the fake engine reaches connected when the test
        // reports it. The wait between matters, as the profile request has to finish first. A
        // failed check here ends this helper, not the test that called it.
        screen.toggleConnection();
        QTRY_COMPARE(service->stage(), std::optional(VPNStage::authorizing));
        engine->report(VPNStage::connected);
        QVERIFY(screen.isConnected());
    }

private slots:
    void init()
    {
        // Platform takes the ownership, so a plain pointer is kept before the move for the test to
        // work with. The same is done for the three fakes below.
        auto clockOwned = std::make_unique<FakeClock>();
        clock = clockOwned.get();
        clock->current = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        Platform::registerClock(std::move(clockOwned));
        auto notificationsOwned = std::make_unique<FakeLocalNotifications>();
        notifications = notificationsOwned.get();
        Platform::registerLocalNotifications(std::move(notificationsOwned));
        auto openerOwned = std::make_unique<FakeUrlOpener>();
        urlOpener = openerOwned.get();
        Platform::registerUrlOpener(std::move(openerOwned));
        auto preferencesOwned = std::make_unique<FakePreferencesStore>();
        preferences = preferencesOwned.get();
        Platform::registerPreferencesStore(std::move(preferencesOwned));
        // The notification service is used through static calls, so its state would carry over
        // from the previous test. It is reset and started again after the new fake is registered;
        // the other way round it could start without that fake.
        NotificationService::resetForTests();
        QTest::qWait(0);
        launch(NotificationService::initialize());
        QTRY_VERIFY(NotificationService::isReady());

        // One object of this class runs all the tests, so what an earlier test changed in the
        // set-up is put back here.
        engineSetup.initReports = {VPNStage::prepare};
        engineSetup.initializeError.clear();
        engineSetup.found.reset();
        engineSetup.reportsTrafficFigures = false;
        issuer = new FakeIssuer;
        VpnService::Options options;
        // Called whenever the service needs an engine, which may be more than once in a test. The
        // set-up is read at that moment, so a change made after open() affects a later engine, and
        // `engine` then points at the newest one.
        options.engineFactory = [this]() -> std::unique_ptr<VpnEngine> {
            auto made = std::make_unique<FakeEngine>();
            made->initReports = engineSetup.initReports;
            made->initializeError = engineSetup.initializeError;
            made->found = engineSetup.found;
            made->reportsTrafficFigures = engineSetup.reportsTrafficFigures;
            engine = made.get();
            return made;
        };
        options.profileIssuer = issuer;
        service = new VpnService(options);

        auth = new FakeAuth;
        subscriptions = new FakeSubscriptions;
        catalog = new FakeCatalog;
        catalog->catalog = {{tokyo, london}, ServerCatalogSource::backend, std::nullopt};
        updater = new FakeUpdater;
        // The application's texts: the VPN service words its notices in them too.
        texts = AppLocalizations::instance();
        // The instance is shared by the whole program, and several tests leave it in Chinese.
        texts->setLanguage(u"en"_s);
        MyApp::Options appOptions;
        appOptions.messages.duration = 10s;
        appOptions.texts = texts;
        const ScreenServices services{
            .auth = auth, .subscriptions = subscriptions, .vpn = service, .catalog = catalog, .updater = updater};
        app = new MyApp(services, appOptions);
        app->navigator()->clearAndPush(Route::connectScreen);
    }

    void cleanup()
    {
        // Whatever a test left held is let through while the services are still alive; the short
        // wait then gives the resumed calls time to finish.
        catalog->gate.release();
        updater->installGate.release();
        auth->gate.release();
        subscriptions->accountGate.release();
        QTest::qWait(5);
        // Users go before what they use: the root, then the VPN service, then its issuer and the
        // other fakes. The platform fakes are reset last, so they are still there during these
        // deletions.
        delete app;
        delete service;
        delete issuer;
        delete updater;
        delete catalog;
        delete subscriptions;
        delete auth;
        Platform::reset();
        NotificationService::resetForTests();
    }

    // Every stage report in one table: status line, button, message, counter.
    void stageReports_data()
    {
        // A row is played by stageReports: the failure, if any, is first put into the service by a
        // refused tap, then the reports are sent in order. The remaining columns are what the
        // screen must say after the last one. `shown` covers just the messages caused by the
        // reports.
        QTest::addColumn<QList<VPNStage>>("reports"); // what the engine reports, Tokyo selected
        QTest::addColumn<std::optional<ConfigFailure>>("failure");
        QTest::addColumn<QString>("engineMessage");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("duration");
        const std::optional<ConfigFailure> none;
        const ConfigFailure noPlan(ConfigFailureKind::noSubscription, u"no plan"_s, 403);

        // The test moves the clock by 65 seconds after a connected report, which reads 00:01:05.
        // Rows that never connect stay at 00:00:00.
        QTest::newRow("connected") << QList{VPNStage::connected} << none << QString() << u"Connected"_s << false
                                   << QStringList() << u"00:01:05"_s;
        // The same 65 seconds are counted first and then dropped, because this tunnel has ended.
        QTest::newRow("disconnected resets") << QList{VPNStage::connected, VPNStage::disconnected} << none << QString()
                                             << u"Not Connected"_s << false << QStringList() << u"00:00:00"_s;
        // OpenVPN restarting the tunnel: down for now, but the same tunnel, so its time goes on.
        QTest::newRow("OpenVPN restarting keeps the time")
            << QList{VPNStage::connected, VPNStage::reconnecting} << none << QString() << u"Reconnecting..."_s << true
            << QStringList() << u"00:01:05"_s;
        QTest::newRow("denied beats a failure")
            << QList{VPNStage::denied} << std::optional(noPlan) << QString() << u"Permission Denied"_s << false
            << QStringList{u"VPN permission denied. Please grant the VPN permission."_s} << u"00:00:00"_s;
        // The service still wants the tunnel and will try again: the screen says so, not "Error",
        // and the bar explains the refusal.
        QTest::newRow("error with a failure")
            << QList{VPNStage::error} << std::optional(noPlan) << QString() << u"Reconnecting..."_s << true
            << QStringList{u"Reconnecting… (attempt 1 of 5)"_s,
                           u"This account has no active plan. Choose one to start connecting."_s}
            << u"00:00:00"_s;
        // The engine gives a text key here and the bar shows its wording. A report that is no key,
        // like "link lost" in serviceNoticesReachTheBar, is shown as it stands.
        QTest::newRow("error, the engine's reason")
            << QList{VPNStage::error} << none << u"engineInstallMacos"_s << u"Error"_s << false
            << QStringList{u"OpenVPN needs to be installed first. In a terminal, run: brew install openvpn"_s}
            << u"00:00:00"_s;
        // With neither a refusal nor a reason from the engine, a general text is used, so the user
        // is not left with a bare "Error".
        QTest::newRow("error, nothing known")
            << QList{VPNStage::error} << none << QString() << u"Error"_s << false
            << QStringList{u"VPN connection error. Check your .ovpn config."_s} << u"00:00:00"_s;
        QTest::newRow("prepare without a failure") << QList{VPNStage::prepare} << none << QString()
                                                   << u"Not Connected"_s << false << QStringList() << u"00:00:00"_s;
        // Prepare alone is a quiet idle state, as the row above shows. It becomes an error once
        // the service holds a refusal that explains it.
        QTest::newRow("prepare with a failure")
            << QList{VPNStage::prepare} << std::optional(noPlan) << QString() << u"Error"_s << false
            << QStringList{u"This account has no active plan. Choose one to start connecting."_s} << u"00:00:00"_s;
    }

    void stageReports()
    {
        QFETCH(QList<VPNStage>, reports);
        QFETCH(std::optional<ConfigFailure>, failure);
        QFETCH(QString, engineMessage);
        QFETCH(QString, status);
        QFETCH(bool, busy);
        QFETCH(QStringList, shown);
        QFETCH(QString, duration);
        auto screen = open();
        if (failure) {
            // A refused request first, so the service holds the failure.
            issuer->answers.push_back(*failure);
            screen->toggleConnection();
            settle();
            QCOMPARE(service->lastFailure(), failure);
        }
        // The refused tap above has already put its own message in the queue, so only what comes
        // after this point is compared.
        const qsizetype before = messages().size();
        for (const VPNStage stage : reports) {
            // Only an error report carries the engine's message; the other stages are sent with an
            // empty one.
            engine->report(stage, stage == VPNStage::error ? engineMessage : QString());
            if (stage == VPNStage::connected) {
                // The counter starts from zero at the connected report. One tick is enough for 65
                // seconds because the time is taken from the clock and not from the number of
                // ticks.
                QCOMPARE(screen->durationText(), u"00:00:00"_s);
                clock->current = clock->current.addSecs(65);
                tick(*screen, 1);
            }
        }
        settle();
        QCOMPARE(screen->statusText(), status);
        QCOMPARE(messages().mid(before), shown);
        QCOMPARE(screen->durationText(), duration);
        QCOMPARE(screen->isConnected(), reports.last() == VPNStage::connected);
        QCOMPARE(screen->isConnecting(), busy);
        QVERIFY(posted().isEmpty()); // notices are the run's, not the screen's
    }

    // The power button in every state it can be tapped in.
    void powerButton()
    {
        auto screen = open();
        // Walks the button through idle, connecting, connected and disconnecting. The two taps
        // made in between must have no effect: the request count and the disconnect count both
        // stay at 1.
        screen->toggleConnection();
        QVERIFY(screen->isConnecting());
        QTRY_COMPARE(issuer->requests, QStringList{u"1"_s});
        screen->toggleConnection(); // ignored while connecting
        settle();
        QCOMPARE(issuer->requests.size(), 1);
        engine->report(VPNStage::connected);
        QVERIFY(screen->isConnected() && !screen->isConnecting());

        // The server cannot be changed under a running tunnel, so the picker stays shut here and
        // again below while the disconnect is pending.
        screen.picker->showServerPicker();
        QVERIFY(!screen.picker->pickerOpen());

        // Keeps the fake from announcing the end of the tunnel by itself, which holds the screen
        // in the state between the tap and the disconnected report.
        engine->reportsDisconnected = false;
        screen->toggleConnection(); // disconnects; the spinner stays until disconnected arrives
        QTRY_COMPARE(engine->disconnectCalls, 1);
        // Both are true at once here: the tunnel still counts as up until the engine says
        // otherwise, while the button is busy.
        QVERIFY(screen->isConnected() && screen->isConnecting());
        screen.picker->showServerPicker();
        QVERIFY(!screen.picker->pickerOpen());
        screen->toggleConnection(); // ignored while disconnecting
        settle();
        QCOMPARE(engine->disconnectCalls, 1);
        engine->report(VPNStage::disconnected);
        QVERIFY(!screen->isConnected() && !screen->isConnecting());
        QCOMPARE(screen->statusText(), u"Not Connected"_s);
    }

    // The kill switch holding with no tunnel up: the status line says traffic is blocked, through
    // the reconnect and after a failure, until the tunnel is back or the block is lifted.
    void theStatusSaysTrafficIsBlockedWhileTheKillSwitchHoldsWithoutATunnel()
    {
        auto screen = open();
        QSignalSpy statusChanges(screen.screen.get(), &ConnectScreen::statusChanged);
        screen->toggleConnection();
        QTRY_COMPARE(issuer->requests, QStringList{u"1"_s});
        // The block starts before any tunnel has been up, so it has to win over the connecting
        // text as well.
        engine->holdTrafficBlock(true);
        QVERIFY(!statusChanges.isEmpty());
        QCOMPARE(screen->statusText(), u"Traffic is blocked until the VPN is back"_s);
        engine->report(VPNStage::connected);
        // The block has not been lifted here; a working tunnel simply takes precedence over it in
        // the status line.
        QCOMPARE(screen->statusText(), u"Connected"_s);
        engine->report(VPNStage::reconnecting);
        QCOMPARE(screen->statusText(), u"Traffic is blocked until the VPN is back"_s);
        engine->report(VPNStage::error, u"engineStartFailed"_s);
        // Even a failed start reads as blocked traffic and not as "Error", since the block is what
        // the user notices.
        QTRY_COMPARE(screen->statusText(), u"Traffic is blocked until the VPN is back"_s);
        texts->setLanguage(u"zh"_s);
        // The line is worded again in the new language while the block stays in force.
        QCOMPARE(screen->statusText(), u"流量已阻止，等待VPN恢复"_s);
        texts->setLanguage(u"en"_s);
        engine->holdTrafficBlock(false);
        // Which text follows depends on where the service stands after the error, so the test only
        // requires that the blocked text is gone.
        QVERIFY(screen->statusText() != u"Traffic is blocked until the VPN is back"_s);
    }

    // Mended: "Error" is no resting state. A tap clears it (and connects), and so do sign-out
    // and the next sign-in, which used to inherit it.
    void errorClearsOnTapSignOutAndSignIn()
    {
        auto screen = open();
        issuer->answers.push_back(ConfigFailure(ConfigFailureKind::noSubscription, u"no plan"_s, 402));
        screen->toggleConnection();
        QTRY_COMPARE(screen->statusText(), u"Error"_s);

        // Holding the issuer keeps the second request open, so "Connecting..." can be observed.
        // The refusal is queued meanwhile, and releasing the issuer delivers it and brings "Error"
        // back.
        issuer->hold = true;
        screen->toggleConnection(); // the tap clears the error and connects
        QCOMPARE(screen->statusText(), u"Connecting..."_s);
        QVERIFY(screen->isConnecting());
        issuer->answers.push_back(ConfigFailure(ConfigFailureKind::noSubscription, u"no plan"_s, 402));
        issuer->release();
        QTRY_COMPARE(screen->statusText(), u"Error"_s);

        screen->signOut();
        // Signing out takes the service down in the background, hence the wait before the status
        // is read.
        QTRY_VERIFY(!service->isInitialized());
        QCOMPARE(screen->statusText(), u"Not Connected"_s);
        // The next account's screen, over the same service that still holds the old refusal.
        QVERIFY(service->lastFailure());
        // A new screen must start from idle and not derive its status from lastFailure(), which
        // belongs to the previous account's attempt.
        auto next = open();
        QCOMPARE(next->statusText(), u"Not Connected"_s);
        QVERIFY(!next->isConnecting());
    }

    void connectRefusedBeforeTheEngine_data()
    {
        // Each row stops the connection at a different point before a profile is requested: list
        // still loading, list failed, engine not started. `shown` is the single message the tap
        // must produce.
        QTest::addColumn<ServerCatalog>("loaded"); // nothing loaded when the source is noBackend
        QTest::addColumn<QString>("initError");
        QTest::addColumn<QString>("shown");
        QTest::newRow("not loaded yet") << ServerCatalog{} << QString() << u"Loading the server list…"_s;
        // What the backend said goes to the log only.
        QTest::newRow("failed with a detail")
            << ServerCatalog{{}, ServerCatalogSource::failed, u"JWT invalid: session not found"_s} << QString()
            << u"Could not load the server list. Check your connection and try again."_s;
        QTest::newRow("failed without") << ServerCatalog{{}, ServerCatalogSource::failed, std::nullopt} << QString()
                                        << u"Could not load the server list. Check your connection and try again."_s;
        QTest::newRow("engine failed to start") << ServerCatalog{{tokyo}, ServerCatalogSource::backend, std::nullopt}
                                                << u"no tun device"_s << u"VPN engine failed to start: no tun device"_s;
    }

    void connectRefusedBeforeTheEngine()
    {
        QFETCH(ServerCatalog, loaded);
        QFETCH(QString, initError);
        QFETCH(QString, shown);
        catalog->catalog = loaded;
        // A default catalogue has the source noBackend, which this test uses to mean "still
        // loading": the load is held at its gate and has not answered when the button is tapped.
        // Cleanup releases it.
        if (loaded.source == ServerCatalogSource::noBackend)
            catalog->gate.hold();
        engineSetup.initializeError = initError;
        LogCapture log;
        auto screen = open();
        screen->toggleConnection();
        settle();
        // The whole queue is compared, so a second message for the same refusal would fail the
        // test.
        QCOMPARE(messages(), QStringList{shown});
        if (loaded.message)
            QVERIFY(log.contains(u"ConnectScreen: the server list could not be loaded — "_s + *loaded.message));
        QCOMPARE(app->messages()->style(), MessageQueue::Style::error);
        QVERIFY(!screen->isConnecting());
        // The refusal comes before the issuer is asked, so no profile is requested for a
        // connection that cannot start.
        QVERIFY(issuer->requests.isEmpty());
    }

    void connectFailureGoesBackToIdle()
    {
        auto screen = open();
        // Once the service is disposed, the next tap has to start an engine again. The error is
        // set after open(), so the first start succeeds and only this second one fails.
        launch(service->dispose());
        engineSetup.initializeError = u"no tun device"_s; // the engine cannot start again
        screen->toggleConnection();
        settle();
        // The tap had made the button busy; without the way back to idle it would spin on and
        // ignore further taps.
        QVERIFY(!screen->isConnecting());
        QCOMPARE(messages(), QStringList{u"Failed to load VPN config: no tun device"_s});
    }

    void openingStartsEveryLoad()
    {
        auto screen = open();
        // One opening causes one permission request, one catalogue load and one subscription read.
        // A second trigger in the screen or its cards would show up as a count of 2.
        QVERIFY(service->isInitialized());
        QCOMPARE(notifications->permissionRequests, 1);
        QCOMPARE(catalog->loadCalls, 1);
        QCOMPARE(subscriptions->getCurrentSubscriptionCalls, 1);
        QCOMPARE(screen->statusText(), u"Not Connected"_s); // the engine's prepare is no error
        QVERIFY(messages().isEmpty());
    }

    void catalogueSelection()
    {
        auto screen = open();
        QCOMPARE(screen->selectedServer(), std::optional(tokyo));
        screen.picker->selectServer(0); // London sorts before Tokyo: locked, yet chosen
        QCOMPARE(screen->selectedServer(), std::optional(london));
        QCOMPARE(screen.picker->serverRows().at(0).toMap().value(u"locked"_s), true);
        QCOMPARE(screen.picker->serverRows().at(0).toMap().value(u"selected"_s), true);
        // What a screen reader adds to each row's name, and where the sheet opens.
        const auto descriptions = [&] {
            // The rows are read anew on each call, so the same lambda shows the effect of a new
            // selection and of a new language.
            QStringList all;
            for (const QVariant& row : screen.picker->serverRows())
                all.append(row.toMap().value(u"description"_s).toString());
            return all;
        };
        QCOMPARE(descriptions(), (QStringList{u"Selected, plan required"_s, QString()}));
        QCOMPARE(screen.picker->selectedRow(), 0);
        screen.picker->selectServer(1);
        QCOMPARE(descriptions(), (QStringList{u"Plan required"_s, u"Selected"_s}));
        QCOMPARE(screen.picker->selectedRow(), 1);
        texts->setLanguage(u"zh"_s);
        QCOMPARE(descriptions(), (QStringList{u"需要订阅"_s, u"已选择"_s}));
        texts->setLanguage(u"en"_s);
        screen.picker->selectServer(0);

        // Same id, different name. Servers are compared as whole records, so the check after the
        // retry fails if the screen keeps the old copy.
        VpnServerModel renamed = london;
        renamed.name = u"London 2"_s;
        catalog->catalog.servers = {tokyo, renamed};
        catalog->gate.hold();
        screen.picker->retryServerCatalog();
        QVERIFY(screen.picker->retryingCatalog());
        screen.picker->retryServerCatalog(); // one retry at a time
        // One load from opening and one from the first retry; the second retry found the first
        // still running and added none.
        QCOMPARE(catalog->loadCalls, 2);
        catalog->gate.release();
        settle();
        QVERIFY(!screen.picker->retryingCatalog());
        QCOMPARE(screen->selectedServer(), std::optional(renamed)); // the same id, the new record

        // London, the selected server, is gone from this list. The selection falls back to Paris,
        // which is free and first, and not to Tokyo, although Tokyo was picked earlier.
        catalog->catalog.servers = {server(u"9"_s, u"Paris"_s), tokyo};
        screen.picker->retryServerCatalog();
        settle();
        QCOMPARE(screen->selectedServer()->id, u"9"_s);

        // A new scene finds the choice again.
        auto again = open();
        // The first screen still exists, so this shows that the choice is held outside any one
        // screen.
        QCOMPARE(again->selectedServer()->id, u"9"_s);
    }

    // The user's pick outlives the run: a new start (a new selection over new preferences'
    // reader) comes back to it, and falls back to the first usable server once it is gone.
    void selectionKeptAcrossARestart()
    {
        {
            // The inner block closes the screen before the next run is imitated, so the choice can
            // come only from the preferences.
            auto screen = open();
            screen.picker->selectServer(0);
            QCOMPARE(screen->selectedServer(), std::optional(london));
        }
        // The id is stored and not the record, so a later catalogue can supply a fresh name for
        // the same server.
        QCOMPARE(preferences->items.value(SelectedServer::preferenceKey()), QVariant(london.id));
        SelectedServer nextRun;
        // A stored id is no server yet; the catalogue is needed to turn it into a record.
        nextRun.setCatalogue({tokyo, london});
        QCOMPARE(nextRun.server(), std::optional(london));
        nextRun.setCatalogue({tokyo});
        QCOMPARE(nextRun.server(), std::optional(tokyo));
    }

    // New and free users start on a server they can use; the lock badges follow the account as
    // soon as it is read, whatever the language.
    void firstSelectionIsUsable_data()
    {
        // `selected` and `locked` are what must hold once the account has been read. Before that,
        // each row starts on Tokyo with London locked.
        QTest::addColumn<QVariant>("subscription");
        QTest::addColumn<qint64>("entitlementIn"); // seconds from now; min: none
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("locked");
        // The smallest qint64 marks "no entitlement", because zero and negative offsets are real
        // cases: -60 is free time that ended a minute ago.
        constexpr qint64 none = std::numeric_limits<qint64>::min();
        QTest::newRow("nothing") << QVariant() << none << tokyo.id << true;
        QTest::newRow("free time left") << QVariant() << 3600LL << london.id << false;
        QTest::newRow("free time ended") << QVariant() << -60LL << tokyo.id << true;
        QTest::newRow("plan") << QVariant(QVariantMap{{u"plan_name"_s, u"Pro"_s}}) << none << london.id << false;
    }
    void firstSelectionIsUsable()
    {
        QFETCH(QVariant, subscription);
        QFETCH(qint64, entitlementIn);
        QFETCH(QString, selected);
        QFETCH(bool, locked);
        // With the premium server first, a rule that just took the first entry would choose London
        // even for a user who cannot use it.
        catalog->catalog.servers = {london, tokyo}; // the premium one first
        subscriptions->subscriptionResult = {{u"subscription"_s, subscription}};
        if (entitlementIn != std::numeric_limits<qint64>::min())
            subscriptions->entitlement = clock->current.addSecs(entitlementIn);
        // Until the account answers, the picker assumes no access: Tokyo is chosen and London
        // shows its lock.
        subscriptions->accountGate.hold(); // the catalogue arrives before the account
        auto screen = open();
        QCOMPARE(screen->selectedServer(), std::optional(tokyo));
        QCOMPARE(screen.picker->serverRows().at(0).toMap().value(u"locked"_s), true);
        QSignalSpy redrawn(screen.picker.get(), &ServerPicker::serversChanged);
        subscriptions->accountGate.release();
        settle();
        // Nobody has picked a server yet, so the automatic choice is made again once access is
        // known: with access it moves to London, the first of the catalogue, and without it stays
        // on Tokyo.
        QCOMPARE(screen->selectedServer()->id, selected);
        QCOMPARE(screen.picker->serverRows().at(0).toMap().value(u"locked"_s), locked);
        QVERIFY(!redrawn.isEmpty());
        redrawn.clear();
        // The rows are worded again for the new language. Rebuilding them must neither lose the
        // account's access nor change the selection.
        texts->setLanguage(u"zh"_s);
        QCOMPARE(screen.picker->serverRows().at(0).toMap().value(u"locked"_s), locked);
        QCOMPARE(screen->selectedServer()->id, selected);
    }

    void lockBadgeOnlyWithoutAccess()
    {
        subscriptions->entitlement = clock->current.addDays(3);
        auto screen = open();
        QVERIFY(screen.account->hasAccess());
        // Row 0 is London, the premium server, so the missing lock comes from the access and not
        // from the server being free.
        QCOMPARE(screen.picker->serverRows().at(0).toMap().value(u"locked"_s), false);
    }

    // Mended: a tunnel found at start-up shows as connected, for the server it was started for
    // (not the first of the list) and since it really came up; the button offers to disconnect.
    void tunnelFoundAtStart()
    {
        // The engine reports connected during its own initialisation, before any tap, as happens
        // when a tunnel outlived the previous run.
        engineSetup.initReports = {VPNStage::prepare, VPNStage::connected};
        engineSetup.found = FoundTunnel{u"tolvarin-2"_s, clock->current.addSecs(-3700)};
        // The preference links the found tunnel's name to the server it was started for. Without
        // this entry nothing here would tell that it belongs to London, and the default selection
        // is Tokyo.
        preferences->items.insert(u"vpn/tunnelServer/tolvarin-2"_s, london.id);
        auto screen = open();
        QVERIFY(screen->isConnected());
        QVERIFY(!screen->isConnecting());
        QCOMPARE(screen->statusText(), u"Connected"_s);
        QCOMPARE(screen->selectedServer(), std::optional(london));
        // The tunnel came up 3700 seconds ago: 1 hour (3600), 1 minute (60) and 40 seconds. Three
        // seconds later a tick reads 01:01:43.
        QCOMPARE(screen->durationText(), u"01:01:40"_s);
        clock->current = clock->current.addSecs(3);
        tick(*screen, 1);
        QCOMPARE(screen->durationText(), u"01:01:43"_s);
        screen->toggleConnection();
        QTRY_COMPARE(engine->disconnectCalls, 1);
        // The tap was taken as a disconnect; had the screen thought itself idle, it would have
        // requested a profile.
        QVERIFY(issuer->requests.isEmpty());
    }

    void closingLeavesTheTunnel()
    {
        auto screen = open();
        connectThroughButton(*screen);
        // Destroys the screen and its cards while the service and the engine live on. The tunnel
        // belongs to the service, so closing the page must not end it.
        screen.reset();
        QCOMPARE(service->stage(), std::optional(VPNStage::connected));
        QCOMPARE(engine->disconnectCalls, 0);
        engine->report(VPNStage::connected); // no listener left to reach a dead screen
        QCOMPARE(service->stage(), std::optional(VPNStage::connected));
    }

    void serviceNoticesReachTheBar()
    {
        auto screen = open();
        connectThroughButton(*screen);
        engine->report(VPNStage::error, u"link lost"_s);
        settle();
        // Counts this one text and not the whole queue, as the error may bring other messages with
        // it. Two would mean that the same notice reached the bar along two paths.
        QCOMPARE(messages().count(u"link lost"_s), 1);
    }

    // The speed cards show the engine's rates in MB/s while the tunnel is up, and "0.0" again
    // once it is down; an engine without figures keeps them at "0.0" and hidden.
    void speedCardsShowTheEngineRates_data()
    {
        QTest::addColumn<bool>("reportsTraffic");
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("upload");
        QTest::newRow("engine with figures") << true << u"2.5"_s << u"0.3"_s;
        QTest::newRow("engine without") << false << u"0.0"_s << u"0.0"_s;
    }
    void speedCardsShowTheEngineRates()
    {
        QFETCH(bool, reportsTraffic);
        QFETCH(QString, download);
        QFETCH(QString, upload);
        // Set before open(), because the engine is made while the screen opens and copies the flag
        // then.
        engineSetup.reportsTrafficFigures = reportsTraffic;
        auto screen = open();
        connectThroughButton(*screen);
        QCOMPARE(screen->showsTraffic(), reportsTraffic);
        QSignalSpy figures(screen.get(), &ConnectScreen::durationChanged);
        // Traffic is reported as running totals, so a rate needs two reports and the time between
        // them. Over one second the download grows by 2,501,000 - 1,000 = 2,500,000 bytes, which
        // is 2.5 MB/s, and the upload by 300,000, which is 0.3.
        engine->reportTraffic(1000, 1000);
        clock->current = clock->current.addSecs(1);
        engine->reportTraffic(2'501'000, 301'000);
        QCOMPARE(screen->downloadSpeed(), download);
        QCOMPARE(screen->uploadSpeed(), upload);
        // The speeds are announced through durationChanged, once for each of the two reports.
        if (reportsTraffic)
            QCOMPARE(figures.size(), 2);

        screen->toggleConnection();
        QTRY_VERIFY(!screen->isConnected());
        QCOMPARE(screen->downloadSpeed(), u"0.0"_s);
        QCOMPARE(screen->uploadSpeed(), u"0.0"_s);
    }

    // Sign-out from another screen disposes the service: what it says afterwards is not shown.
    void nothingReachesTheBarAfterTheServiceIsDisposed()
    {
        auto screen = open();
        connectThroughButton(*screen);
        launch(service->dispose());
        settle();
        // Taken after the disposal has settled, so messages caused by the disposal itself do not
        // count.
        const QStringList before = messages();
        engine->report(VPNStage::error, u"link lost"_s);
        settle();
        QCOMPARE(messages(), before);
    }

    // The account load: plan label, access and expiry warning from subscription and entitlement.
    void accountLoad_data()
    {
        // Subscription and entitlement are the input, the other four columns what the account card
        // must show. An empty urgency means no warning, and its body is then empty too.
        QTest::addColumn<QVariant>("subscription");
        QTest::addColumn<qint64>("entitlementIn"); // seconds from now; min: none
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("access");
        QTest::addColumn<QString>("urgency");
        QTest::addColumn<QString>("body");
        constexpr qint64 none = std::numeric_limits<qint64>::min();
        const QString minutesBody =
            u"Under an hour left. After that you keep Hong Kong at 10 Mbit — upgrade to unlock every node at full speed."_s;
        QTest::newRow("nothing") << QVariant() << none << u"Free · Hong Kong only"_s << false << QString() << QString();
        // Below one hour the label counts minutes and the body says "under an hour" in place of a
        // number.
        QTest::newRow("30 minutes") << QVariant() << 30 * 60LL << u"Free time left 30m"_s << true << u"soon"_s
                                    << minutesBody;
        // 86,340 seconds is cut down to 23 full hours, not rounded to 24. One minute more, in the
        // next row, makes it a full day: the label changes to days and hours and the warning
        // disappears.
        QTest::newRow("23 h 59 min")
            << QVariant() << 23 * 3600LL + 59 * 60 << u"Free time left 23h"_s << true << u"soon"_s
            << u"About 23 hours left. After that you keep Hong Kong at 10 Mbit — upgrade to unlock every node at full speed."_s;
        QTest::newRow("24 h") << QVariant() << 24 * 3600LL << u"Free time left 1d 0h"_s << true << QString()
                              << QString();
        // Free time that has ended opens nothing more, although the banner still explains it.
        QTest::newRow("now")
            << QVariant() << 0LL << u"Free time used up"_s << false << u"ended"_s
            << u"You can still connect through Hong Kong at 10 Mbit. Upgrade to unlock every node at full speed."_s;
        QTest::newRow("past")
            << QVariant() << -60LL << u"Free time used up"_s << false << u"ended"_s
            << u"You can still connect through Hong Kong at 10 Mbit. Upgrade to unlock every node at full speed."_s;
        // 27 hours and 25 minutes is 1 day and 3 hours; from a day upwards the minutes are
        // dropped.
        QTest::newRow("1 day 3 hours") << QVariant() << 27 * 3600LL + 25 * 60 << u"Free time left 1d 3h"_s << true
                                       << QString() << QString();
        QTest::newRow("plan_name only") << QVariant(QVariantMap{{u"plan_name"_s, u"Pro Monthly"_s}}) << none
                                        << u"Pro Monthly"_s << true << QString() << QString();
        // The name inside the plan record wins over the flat "plan_name".
        QTest::newRow("plan record") << QVariant(QVariantMap{{u"plan"_s, QVariantMap{{u"name"_s, u"Max"_s}}},
                                                             {u"plan_name"_s, u"Other"_s}})
                                     << none << u"Max"_s << true << QString() << QString();
        // A subscription row without any name still gives access; the label falls back to "…".
        QTest::newRow("no name at all") << QVariant(QVariantMap{{u"id"_s, 4}}) << none << u"…"_s << true << QString()
                                        << QString();
        // Here "plan" is text where a record is expected. The label has the same fallback as the
        // row above, but no access is granted.
        QTest::newRow("plan of the wrong type")
            << QVariant(QVariantMap{{u"plan"_s, u"Pro"_s}}) << none << u"…"_s << false << QString() << QString();
    }

    void accountLoad()
    {
        QFETCH(QVariant, subscription);
        QFETCH(qint64, entitlementIn);
        QFETCH(QString, label);
        QFETCH(bool, access);
        QFETCH(QString, urgency);
        QFETCH(QString, body);
        subscriptions->subscriptionResult = {{u"subscription"_s, subscription}};
        if (entitlementIn != std::numeric_limits<qint64>::min())
            subscriptions->entitlement = clock->current.addSecs(entitlementIn);
        auto screen = open();
        QCOMPARE(screen.account->planLabel(), label);
        QCOMPARE(screen.account->hasAccess(), access);
        QCOMPARE(screen.account->expiryUrgency(), urgency);
        QCOMPARE(screen.account->expiryBody(), body);
        // Row 0 is London, so its lock shows that the picker was told of the account's access.
        QCOMPARE(screen.picker->serverRows().at(0).toMap().value(u"locked"_s), !access);
    }

    // The menu's plan line is worded when read, so a switch rewords it (it once kept the
    // language it was loaded in).
    void planLabelFollowsTheLanguage_data()
    {
        QTest::addColumn<qint64>("entitlementIn"); // min: no free time
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        constexpr qint64 none = std::numeric_limits<qint64>::min();
        // The smallest qint64 again stands for no free time, which gives the free-tier wording.
        QTest::newRow("free tier") << none << u"Free · Hong Kong only"_s << u"免费 · 仅香港"_s;
        // Two days and ten minutes: the ten minutes are dropped, and the zero hours are still
        // written out.
        QTest::newRow("free time") << 2 * 86400LL + 600 << u"Free time left 2d 0h"_s
                                   << u"剩余免费时长 2天 0小时"_s;
    }
    void planLabelFollowsTheLanguage()
    {
        QFETCH(qint64, entitlementIn);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        if (entitlementIn != std::numeric_limits<qint64>::min())
            subscriptions->entitlement = clock->current.addSecs(entitlementIn);
        auto screen = open();
        QCOMPARE(screen.account->planLabel(), english);
        QSignalSpy redrawn(screen.account.get(), &AccountBanner::accountChanged);
        texts->setLanguage(u"zh"_s);
        // The label is made when it is read, so the view needs this signal to read it again;
        // without it the old language would stay on screen.
        QVERIFY(!redrawn.isEmpty());
        QCOMPARE(screen.account->planLabel(), chinese);
        QCOMPARE(screen.account->menuName(), u"VPN 用户"_s);
    }

    // The picker lists servers as the chosen language sorts their names; a row picks its own
    // server (by id) in either order.
    void serversSortedForTheLanguage_data()
    {
        // Both rows use the same five servers, and `ids` gives the order of the rows in each
        // language.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("countries");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("en") << u"en"_s
                            << QStringList{u"Germany"_s, u"Hong Kong"_s, u"Japan"_s, u"Singapore"_s, u"United States"_s}
                            << QStringList{u"de"_s, u"hk"_s, u"jp"_s, u"sg"_s, u"us"_s};
        // Pinyin: de, mei, ri, xin, zhong.
        QTest::newRow("zh") << u"zh"_s
                            << QStringList{u"德国"_s, u"美国"_s, u"日本"_s, u"新加坡"_s, u"中国香港"_s}
                            << QStringList{u"de"_s, u"us"_s, u"jp"_s, u"sg"_s, u"hk"_s};
    }
    void serversSortedForTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, countries);
        QFETCH(QStringList, ids);
        QList<VpnServerModel> servers;
        for (const auto& [id, key] : {std::pair{u"us"_s, u"countryUnitedStates"_s}, {u"hk"_s, u"countryHongKong"_s},
                                      {u"jp"_s, u"countryJapan"_s}, {u"de"_s, u"countryGermany"_s},
                                      {u"sg"_s, u"countrySingapore"_s}}) {
            VpnServerModel listed = server(id, id);
            // The picker translates this key into the country shown, so the sort order depends on
            // the language, while the id stays the same.
            listed.countryKey = key;
            servers.append(listed);
        }
        catalog->catalog.servers = servers; // the catalogue's order: us, hk, jp, de, sg
        texts->setLanguage(language);
        auto screen = open();
        QStringList shown;
        for (const QVariant& row : screen.picker->serverRows())
            shown.append(row.toMap().value(u"country"_s).toString());
        QCOMPARE(shown, countries);
        // Picks each row in turn. The displayed order matches the catalogue's in neither language,
        // so using the row number as an index into the catalogue would select the wrong server.
        for (int row = 0; row < ids.size(); ++row) {
            screen.picker->selectServer(row);
            QCOMPARE(screen->selectedServer()->id, ids.at(row));
            QVERIFY(screen.picker->serverRows().at(row).toMap().value(u"selected"_s).toBool());
        }
    }

    // A subscription that could not be read is not "free" or "no plan": the label says it could
    // not be loaded, access stays as it was, and Retry reads it again.
    void accountThatCouldNotBeRead_data()
    {
        QTest::addColumn<QString>("reason");
        // Three different reasons, one outcome: the label does not depend on which of them was
        // given.
        QTest::newRow("query failed") << u"query_failed"_s;
        QTest::newRow("not signed in") << u"not_signed_in"_s;
        QTest::newRow("no backend") << u"no_backend"_s;
    }

    void accountThatCouldNotBeRead()
    {
        QFETCH(QString, reason);
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariant()}, {u"reason"_s, reason}};
        // Free time that ended yesterday would normally bring the "ended" warning. As long as the
        // subscription is unreadable, that warning could be false for a paying user, so none is
        // shown.
        subscriptions->entitlement = clock->current.addDays(-1);
        auto screen = open();
        QVERIFY(screen.account->accountLoadFailed());
        QCOMPARE(screen.account->planLabel(), texts->accountLoadFailed());
        QVERIFY(screen.account->expiryUrgency().isEmpty());

        // The new answer has no "reason", so the retry counts as a successful read and clears the
        // failure.
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariantMap{{u"plan"_s, QVariantMap{{u"name"_s, u"Pro"_s}}}}}};
        screen.account->retryAccount();
        QTRY_COMPARE(screen.account->planLabel(), u"Pro"_s);
        QVERIFY(!screen.account->accountLoadFailed());
        QVERIFY(screen.account->hasAccess());
    }

    void chineseUnits()
    {
        texts->setLanguage(u"zh"_s);
        // 2 days and 600 seconds, the same span as in planLabelFollowsTheLanguage, but with
        // Chinese set before the screen opens.
        subscriptions->entitlement = clock->current.addSecs(2 * 86400 + 600);
        auto screen = open();
        QCOMPARE(screen.account->planLabel(), texts->freeTimeLeft() + u" 2天 0小时"_s);
    }

    void menuName()
    {
        // The name is tried first, then the address, then a general text. A new screen is opened
        // after each change, so every step reads the account from the start.
        auth->userEmail = u"ann@example.com"_s;
        auto screen = open();
        QCOMPARE(screen.account->menuName(), u"ann@example.com"_s);
        auth->userName = u"Ann"_s;
        QCOMPARE(open().account->menuName(), u"Ann"_s);
        auth->userName.reset();
        auth->userEmail.reset();
        QCOMPARE(open().account->menuName(), u"VPN User"_s);
    }

    // Back from a screen opened on top (the plans screen), the account is read again.
    // The side menu's pages open over the connect screen, once per tap; the subscribe screen and
    // the console read the account again when they close.
    void sideMenuEntriesOpenTheirPages_data()
    {
        // `entry` is the name of the controller's method, called by name as QML does, so it must
        // remain invokable under exactly that name.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<Route>("page");
        QTest::addColumn<bool>("reloadsAccount");
        QTest::newRow("plans") << u"openSubscribe"_s << Route::subscribeScreen << true;
        QTest::newRow("profile") << u"openProfile"_s << Route::consoleShell << true;
        QTest::newRow("proxy") << u"openProxySubscription"_s << Route::proxySubscriptionScreen << false;
        QTest::newRow("settings") << u"openSettings"_s << Route::settingsScreen << false;
    }

    void sideMenuEntriesOpenTheirPages()
    {
        QFETCH(QString, entry);
        QFETCH(Route, page);
        QFETCH(bool, reloadsAccount);
        auto screen = open();
        QCOMPARE(subscriptions->getCurrentSubscriptionCalls, 1);
        // Changed after the first load, so a label of "Pro" at the end proves that the account was
        // read a second time.
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariantMap{{u"plan_name"_s, u"Pro"_s}}}};

        screen->openMenu();
        QVERIFY(QMetaObject::invokeMethod(screen.get(), entry.toLatin1().constData()));
        QVERIFY(!screen->menuOpen());
        // The second call imitates a quick double tap. The page is already on top, so the stack
        // must still hold it just once.
        QVERIFY(QMetaObject::invokeMethod(screen.get(), entry.toLatin1().constData())); // a second tap
        settle();
        QCOMPARE(app->navigator()->routes(), (QList<Route>{Route::connectScreen, page}));
        // Opening the page reads nothing; the second read belongs to the return from it.
        QCOMPARE(subscriptions->getCurrentSubscriptionCalls, 1);

        app->navigator()->pop();
        settle();
        QCOMPARE(app->navigator()->routes(), QList<Route>{Route::connectScreen});
        // Two reads where the page can change the account, the one from opening and the one after
        // the pop. The other pages leave it at one.
        QCOMPARE(subscriptions->getCurrentSubscriptionCalls, reloadsAccount ? 2 : 1);
        if (reloadsAccount)
            QCOMPARE(screen.account->planLabel(), u"Pro"_s);
    }

    void updateCard()
    {
        const PublishedRelease release{u"2.0.0"_s, u"https://downloads.example/setup.exe"_s, u"AB"_s};
        updater->checkResult = {UpdateOutcome::available, {}, release};
        updater->installResult = {UpdateOutcome::downloadFailed, u"下载失败。请检查网络后重试。"_s, {}};
        // Holds the install in progress, so the busy state and the ignored second tap can be
        // checked before the failure arrives.
        updater->installGate.hold();
        texts->setLanguage(u"zh"_s);
        auto screen = open();
        QVERIFY(screen.update->updateAvailable());
        QCOMPARE(screen.update->updateTitle(), u"有新版本 2.0.0"_s);
        QCOMPARE(screen.update->updateBody(), u"当前版本 1.0.0。点击更新会自动下载并安装，来源是我们的下载服务器。"_s);
        // The title is already on show when the language changes and has to be worded again with
        // the same version number.
        texts->setLanguage(u"en"_s);
        QCOMPARE(screen.update->updateTitle(), u"New version 2.0.0"_s);
        texts->setLanguage(u"zh"_s);

        screen.update->installUpdate();
        QVERIFY(screen.update->installingUpdate());
        QCOMPARE(screen.update->updateBody(), u"正在下载并安装…安装时可能会弹一次系统权限确认。"_s);
        screen.update->installUpdate(); // inert while installing
        QCOMPARE(updater->installCalls.size(), 1);
        updater->installGate.release();
        QTRY_VERIFY(!screen.update->installingUpdate());
        // The text comes from the install result and is shown as it stands.
        QCOMPARE(messages(), QStringList{u"下载失败。请检查网络后重试。"_s});
        QVERIFY(screen.update->updateAvailable()); // offered again
        // A failed install must not leave the card inert. The gate is already open, so this second
        // call is recorded at once.
        screen.update->installUpdate();
        QCOMPARE(updater->installCalls.size(), 2);
    }

    void noCardWithoutNewerRelease_data()
    {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<UpdateOutcome>("outcome");
        QTest::newRow("up to date") << std::optional(u"1.0.0"_s) << UpdateOutcome::upToDate;
        QTest::newRow("manifest unavailable") << std::optional(u"1.0.0"_s) << UpdateOutcome::manifestUnavailable;
        // The check says that a release is available, but without the installed version the card
        // stays hidden.
        QTest::newRow("version unknown") << std::optional<QString>() << UpdateOutcome::available;
    }

    void noCardWithoutNewerRelease()
    {
        QFETCH(std::optional<QString>, version);
        QFETCH(UpdateOutcome, outcome);
        updater->version = version;
        // A release is supplied in each row, so the missing card is due to the outcome or the
        // unknown version and not to a lack of data.
        updater->checkResult = {outcome, {}, PublishedRelease{u"2.0.0"_s, {}, {}}};
        auto screen = open();
        QVERIFY(!screen.update->updateAvailable());
        QVERIFY(messages().isEmpty());
    }

    // Mended: where the installer cannot run, the card leads to the download page.
    void updateElsewhereOpensTheDownloadPage()
    {
        updater->installsHere = false;
        updater->checkResult = {UpdateOutcome::available, {}, PublishedRelease{u"2.0.0"_s, u"https://x/a.exe"_s, {}}};
        auto screen = open();
        screen.update->installUpdate();
        QVERIFY(updater->installCalls.isEmpty());
        QCOMPARE(urlOpener->opened.size(), 1);
        // Only the scheme is checked, not the address, so the download page can move without
        // breaking this test.
        QCOMPARE(urlOpener->opened.first().scheme(), u"https"_s);
    }

    void signOutWhileConnected()
    {
        auto screen = open();
        connectThroughButton(*screen);
        // Stays at -1 if the welcome page is never shown. Otherwise it holds the number of
        // disconnects at that very moment, so 1 proves that the tunnel was told to close before
        // the page changed and not after.
        int disconnectsWhenWelcomeShown = -1;
        QObject::connect(app->navigator(), &Navigator::stackChanged, this, [&] {
            if (app->navigator()->routes() == QList{Route::welcomeScreen})
                disconnectsWhenWelcomeShown = engine->disconnectCalls;
        });
        screen->openMenu();
        screen->signOut();
        QVERIFY(!screen->menuOpen());
        QTRY_COMPARE(app->navigator()->routes(), QList{Route::welcomeScreen});
        QCOMPARE(auth->logoutCalls, 1);
        QCOMPARE(disconnectsWhenWelcomeShown, 1);
        QVERIFY(!service->isInitialized());
    }

    void hiddenWindowStopsTheAnimations()
    {
        auto screen = open();
        // The ring turns even when idle, while the pulses belong to a connected tunnel. Both must
        // stop with the window hidden, so the test connects first to have both running.
        QVERIFY(screen->ringTurning());
        QVERIFY(!screen->ringsPulsing());
        connectThroughButton(*screen);
        QVERIFY(screen->ringsPulsing());
        screen->setWindowShown(false);
        QVERIFY(!screen->ringTurning());
        QVERIFY(!screen->ringsPulsing());
    }

    void failureTexts_data()
    {
        // One row for each failure kind tested, with the sentence the user must see for it.
        QTest::addColumn<ConfigFailureKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("notAuthenticated")
            << ConfigFailureKind::notAuthenticated << u"Your session has expired. Please sign in again."_s;
        QTest::newRow("noSubscription") << ConfigFailureKind::noSubscription
                                        << u"This account has no active plan. Choose one to start connecting."_s;
        QTest::newRow("noEntitlement") << ConfigFailureKind::noEntitlement
                                       << u"Your free time is used up. Subscribe to keep using the VPN."_s;
        QTest::newRow("premiumNodeRequired")
            << ConfigFailureKind::premiumNodeRequired << u"That location needs a plan. Hong Kong is still free."_s;
        QTest::newRow("deviceLimitReached")
            << ConfigFailureKind::deviceLimitReached << u"All device slots on this plan are in use."_s;
        QTest::newRow("deviceConflict") << ConfigFailureKind::deviceConflict
                                        << u"This device is already registered to another account."_s;
        QTest::newRow("serverUnavailable")
            << ConfigFailureKind::serverUnavailable << u"That server is unavailable. Please pick another one."_s;
        QTest::newRow("poolExhausted")
            << ConfigFailureKind::poolExhausted
            << u"No capacity is available on this server right now. Please try again later."_s;
        QTest::newRow("accountDisabled") << ConfigFailureKind::accountDisabled
                                         << u"This account has been disabled. Please contact support."_s;
        QTest::newRow("noBackend") << ConfigFailureKind::noBackend
                                   << u"The app is not connected to a server. Please restart it and try again."_s;
        QTest::newRow("transient") << ConfigFailureKind::transient
                                   << u"Could not reach the server. Please check your connection and try again."_s;
    }

    void failureTexts()
    {
        QFETCH(ConfigFailureKind, kind);
        QFETCH(QString, text);
        // Only given the root for its texts. componentComplete is not called, so no load starts.
        ConnectScreen screen;
        screen.setApp(app);
        // "detail" stands for the reason that comes with a refusal; it must not appear in the
        // user's text.
        QCOMPARE(screen._failureText(ConfigFailure(kind, u"detail"_s)), text);
    }

    void durationFormat()
    {
        // 65 seconds is 1 minute and 5 seconds, with each part padded to two digits. 360,061
        // seconds is 100 hours, 1 minute and 1 second: the hours neither wrap into days nor get
        // cut to two digits.
        QCOMPARE(ConnectScreen::formatDuration(65), u"00:01:05"_s);
        QCOMPARE(ConnectScreen::formatDuration(100 * 3600 + 61), u"100:01:01"_s);
    }
};

QTEST_MAIN(TestConnectScreen)
#include "test_connect_screen.moc"
