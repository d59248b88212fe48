// The run's connection object over the real VPN service with a scripted engine and issuer: the
// one state the window and the tray show, the notices it posts with no screen, the server a
// found tunnel belongs to, and the choice of server.
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "services/notification_service.h"
#include "services/tunnel_notices.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"
#include "task_outcome.h"
#include "vpn/selected_server.h"
#include "vpn/vpn_connection.h"
#include "vpn/vpn_service.h"
#include "vpn_service_fakes.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using State = VpnConnection::State;
using Attempt = VpnService::Attempt;

namespace {
VpnServerModel serverOf(const QString& id, const QString& name, bool premium = false)
{
    VpnServerModel server;
    server.id = id;
    server.name = name;
    server.isPremium = premium;
    return server;
}
const VpnServerModel tokyo = serverOf(u"1"_s, u"Tokyo"_s);
const VpnServerModel london = serverOf(u"2"_s, u"London"_s, true);
const VpnServerModel paris = serverOf(u"3"_s, u"Paris"_s, true);
constexpr auto grace = 150ms;
} // namespace

Q_DECLARE_METATYPE(VpnConnection::Inputs)

class TestVpnConnection : public QObject {
    Q_OBJECT

    FakeClock* clock = nullptr;
    FakeLocalNotifications* notifications = nullptr;
    FakePreferencesStore* preferences = nullptr;
    std::unique_ptr<FakeIssuer> issuer;
    QPointer<FakeEngine> engine;
    std::optional<FoundTunnel> found; // what the next engine finds up at start
    std::unique_ptr<VpnService> service;
    std::unique_ptr<SelectedServer> selection;
    std::unique_ptr<VpnConnection> connection;
    std::unique_ptr<TunnelNotices> notices;

    void make(VpnReconnectPolicy::Options policy = {1, 20ms, 20ms})
    {
        issuer = std::make_unique<FakeIssuer>();
        VpnService::Options options;
        options.engineFactory = [this]() -> std::unique_ptr<VpnEngine> {
            auto made = std::make_unique<FakeEngine>();
            if (found) {
                made->initReports = {VPNStage::prepare, VPNStage::connected};
                made->found = found;
            }
            engine = made.get();
            return made;
        };
        options.profileIssuer = issuer.get();
        options.policy = policy;
        service = std::make_unique<VpnService>(options);
        selection = std::make_unique<SelectedServer>();
        selection->setCatalogue({tokyo, london});
        connection = std::make_unique<VpnConnection>(service.get(), selection.get());
        notices = std::make_unique<TunnelNotices>(connection.get(), TunnelNotices::Options{grace});
    }
    bool initialize()
    {
        bool done = false;
        collectInto(service->initialize(), &done);
        return QTest::qWaitFor([&] { return done; }, 5000) && engine;
    }
    // A tap that brings the tunnel up.
    bool connectByTap()
    {
        if (connection->toggle() != VpnConnection::Tap::connecting)
            return false;
        if (!QTest::qWaitFor([&] { return connection->state() == State::authorizing; }, 2000))
            return false;
        engine->report(VPNStage::connected);
        return connection->state() == State::connected;
    }
    QStringList posted() const
    {
        QStringList all;
        for (const auto& p : notifications->posted)
            all.append(p.title + u" | "_s + p.body);
        return all;
    }

private slots:
    void init()
    {
        AppLocalizations::instance()->setLanguage(u"en"_s);
        auto clockOwned = std::make_unique<FakeClock>();
        clock = clockOwned.get();
        clock->current = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
        Platform::registerClock(std::move(clockOwned));
        auto notificationsOwned = std::make_unique<FakeLocalNotifications>();
        notifications = notificationsOwned.get();
        Platform::registerLocalNotifications(std::move(notificationsOwned));
        auto preferencesOwned = std::make_unique<FakePreferencesStore>();
        preferences = preferencesOwned.get();
        Platform::registerPreferencesStore(std::move(preferencesOwned));
        NotificationService::resetForTests();
        QVERIFY(outcomeOf(NotificationService::initialize()).finished);
        found.reset();
    }
    void cleanup()
    {
        notices.reset();
        connection.reset();
        service.reset();
        selection.reset();
        issuer.reset();
        Platform::reset();
        NotificationService::resetForTests();
    }

    // What the window and the tray show, from what the service and the user's taps say.
    void stateFor_data()
    {
        QTest::addColumn<VpnConnection::Inputs>("in");
        QTest::addColumn<State>("state");
        using S = std::optional<VPNStage>;
        const auto with = [](S stage, bool want, Attempt attempt = Attempt::none) {
            VpnConnection::Inputs in;
            in.stage = stage;
            in.wantConnected = want;
            in.attempt = attempt;
            return in;
        };
        QTest::newRow("no engine yet") << with(S(), false) << State::idle;
        QTest::newRow("engine ready") << with(VPNStage::prepare, false) << State::idle;
        QTest::newRow("after a stop") << with(VPNStage::disconnected, false) << State::idle;
        QTest::newRow("the user's profile request")
            << with(VPNStage::prepare, true, Attempt::requested) << State::connecting;
        QTest::newRow("prompt up") << with(VPNStage::authorizing, true) << State::authorizing;
        QTest::newRow("openvpn connecting") << with(VPNStage::connecting, true) << State::connecting;
        QTest::newRow("up") << with(VPNStage::connected, true) << State::connected;
        QTest::newRow("up, found at start") << with(VPNStage::connected, false) << State::connected;
        auto stopping = with(VPNStage::connected, false);
        stopping.stopping = true;
        QTest::newRow("the user's stop") << stopping << State::disconnecting;
        auto pending = with(VPNStage::error, true);
        pending.reconnectPending = true;
        pending.failureReported = true;
        QTest::newRow("dropped, attempt planned") << pending << State::reconnecting;
        QTest::newRow("dropped, attempt under way")
            << with(VPNStage::error, true, Attempt::automatic) << State::reconnecting;
        auto offline = with(VPNStage::disconnected, true);
        offline.waitingForNetwork = true;
        QTest::newRow("dropped, waiting for the network") << offline << State::reconnecting;
        QTest::newRow("retries ran out") << with(VPNStage::disconnected, true) << State::failed;
        auto refused = with(VPNStage::prepare, true);
        refused.refused = true;
        QTest::newRow("refused") << refused << State::failed;
        auto refusedLater = refused;
        refusedLater.wantConnected = false;
        QTest::newRow("an old refusal after sign-out") << refusedLater << State::idle;
        auto engineError = with(VPNStage::error, false);
        engineError.failureReported = true;
        QTest::newRow("an error nobody cleared") << engineError << State::failed;
        QTest::newRow("an error cleared") << with(VPNStage::error, false) << State::idle;
        auto denied = with(VPNStage::denied, true);
        denied.failureReported = true;
        QTest::newRow("denied") << denied << State::denied;
    }
    void stateFor()
    {
        QFETCH(VpnConnection::Inputs, in);
        QFETCH(State, state);
        QCOMPARE(VpnConnection::stateFor(in), state);
    }

    // A drop shows as reconnecting until the service's attempt brings the tunnel back.
    void reconnectingUntilBackUp()
    {
        make({5, 20ms, 20ms});
        QVERIFY(initialize());
        QVERIFY(connectByTap());
        engine->report(VPNStage::error, u"link lost"_s);
        QCOMPARE(connection->state(), State::reconnecting);
        QTRY_COMPARE(connection->state(), State::authorizing); // the attempt, on the cached profile
        // A second drop in a row discards that profile: the next attempt asks for a new one, and
        // while it waits for it the state is still reconnecting.
        issuer->hold = true;
        engine->report(VPNStage::error, u"link lost"_s);
        QTRY_COMPARE(issuer->requests.size(), 2);
        QCOMPARE(service->attempt(), Attempt::automatic);
        QCOMPARE(connection->state(), State::reconnecting);
        issuer->release();
        QTRY_COMPARE(connection->state(), State::authorizing);
        engine->report(VPNStage::connected);
        QCOMPARE(connection->state(), State::connected);
        // A tap while reconnecting stops trying.
        engine->report(VPNStage::error, u"link lost"_s);
        QCOMPARE(connection->state(), State::reconnecting);
        QCOMPARE(connection->toggle(), VpnConnection::Tap::stopping);
        QTRY_COMPARE(connection->state(), State::idle);
        QVERIFY(!service->reconnectPending());
    }

    // Mended: "Error" is no resting state. Out of retries it shows; the next tap clears it and
    // connects; sign-out (dispose) clears it, and a new session starts idle although the service
    // still holds the old stage and refusal.
    void errorIsNoRestingState()
    {
        make({1, 20ms, 20ms});
        QVERIFY(initialize());
        QVERIFY(connectByTap());
        engine->report(VPNStage::error, u"link lost"_s);
        QTRY_COMPARE(connection->state(), State::authorizing); // the one retry
        engine->report(VPNStage::error, u"link lost"_s);
        QCOMPARE(connection->state(), State::failed);
        // Giving up stops what the last attempt left; the failure still shows.
        QTRY_COMPARE(engine->disconnectCalls, 1);
        QVERIFY(service->stage() == VPNStage::disconnected);
        QCOMPARE(connection->state(), State::failed);

        issuer->hold = true;
        QCOMPARE(connection->toggle(), VpnConnection::Tap::connecting);
        QCOMPARE(connection->state(), State::connecting);
        issuer->answers.push_back(ConfigFailure(ConfigFailureKind::noSubscription, u"no plan"_s));
        issuer->release();
        QTRY_COMPARE(connection->state(), State::failed);

        QVERIFY(outcomeOf(service->dispose()).finished);
        QCOMPARE(connection->state(), State::idle);
        QVERIFY(initialize()); // the next sign-in's screen starts the engine again
        QVERIFY(service->lastFailure());
        QCOMPARE(connection->state(), State::idle);
    }

    // Notices come from the connection whether or not a screen exists: once per change, and a
    // drop mended within the grace period posts nothing.
    void noticesWithoutAScreen()
    {
        make({5, 20ms, 20ms});
        QVERIFY(initialize());
        const QString up = u"VPN Connected | You are now securely connected to Tokyo"_s;
        const QString down = u"VPN Disconnected | You are no longer connected to Tokyo"_s;

        issuer->answers.push_back(ConfigFailure(ConfigFailureKind::noSubscription, u"no plan"_s));
        connection->toggle();
        QTRY_COMPARE(connection->state(), State::failed);
        QCOMPARE(posted(), QStringList()); // never up: nothing went down either

        QVERIFY(connectByTap());
        QTRY_COMPARE(posted(), QStringList{up});

        // A short outage: back before the grace period ends.
        engine->report(VPNStage::error, u"link lost"_s);
        QTRY_COMPARE(connection->state(), State::authorizing);
        engine->report(VPNStage::connected);
        QTest::qWait(int(grace.count()) * 2);
        QCOMPARE(posted(), QStringList{up});

        // A long one: down once, and up again on its return.
        engine->report(VPNStage::error, u"link lost"_s);
        QTRY_COMPARE(connection->state(), State::authorizing);
        QTRY_COMPARE(posted(), (QStringList{up, down}));
        QTest::qWait(int(grace.count()) * 2);
        QCOMPARE(posted(), (QStringList{up, down}));
        engine->report(VPNStage::connected);
        QTRY_COMPARE(posted(), (QStringList{up, down, up}));

        // The user's stop: at once.
        connection->toggle();
        QTRY_COMPARE(connection->state(), State::idle);
        QTRY_COMPARE(posted(), (QStringList{up, down, up, down}));
        QCOMPARE(notifications->posted.last().id, NotificationService::notificationId);
    }

    // The notices speak the chosen language and name the server's country in it (they once
    // said "You are now securely connected to Japan" in the Chinese UI).
    void noticesInTheChosenLanguage()
    {
        AppLocalizations::instance()->setLanguage(u"zh"_s);
        make();
        VpnServerModel japan = serverOf(u"3"_s, u"Japan"_s);
        japan.countryKey = u"countryJapan"_s;
        selection->setCatalogue({japan});
        selection->select(japan);
        QVERIFY(initialize());
        QVERIFY(connectByTap());
        QTRY_COMPARE(posted(), QStringList{u"VPN 已连接 | 已安全连接到 日本"_s});
        connection->toggle();
        QTRY_COMPARE(posted(), (QStringList{u"VPN 已连接 | 已安全连接到 日本"_s, u"VPN 已断开 | 已断开与 日本 的连接"_s}));
    }

    // OpenVPN restarting a tunnel that is up: reconnecting with its time kept, "VPN Disconnected"
    // once it lasts past the grace and "VPN Connected" when it comes back; a short one posts
    // nothing, and a tap stops it.
    void openVpnsOwnRestartShowsReconnecting()
    {
        make({5, 20ms, 20ms});
        QVERIFY(initialize());
        QVERIFY(connectByTap());
        const QString up = u"VPN Connected | You are now securely connected to Tokyo"_s;
        const QString down = u"VPN Disconnected | You are no longer connected to Tokyo"_s;
        QTRY_COMPARE(posted(), QStringList{up});
        const std::optional<QDateTime> since = connection->connectedSince();
        QVERIFY(since);
        clock->current = clock->current.addSecs(90);

        engine->report(VPNStage::reconnecting);
        QCOMPARE(connection->state(), State::reconnecting);
        QCOMPARE(connection->connectedSince(), since);
        QVERIFY(!connection->busy());
        QTRY_COMPARE(posted(), (QStringList{up, down}));
        QTest::qWait(int(grace.count()) * 2);
        QCOMPARE(posted(), (QStringList{up, down}));
        engine->report(VPNStage::connected);
        QCOMPARE(connection->state(), State::connected);
        QCOMPARE(connection->connectedSince(), since);
        QTRY_COMPARE(posted(), (QStringList{up, down, up}));

        engine->report(VPNStage::reconnecting);
        engine->report(VPNStage::connected);
        QTest::qWait(int(grace.count()) * 2);
        QCOMPARE(posted(), (QStringList{up, down, up}));

        engine->report(VPNStage::reconnecting);
        QCOMPARE(connection->toggle(), VpnConnection::Tap::stopping);
        QTRY_COMPARE(connection->state(), State::idle);
        QCOMPARE(posted(), (QStringList{up, down, up, down}));
    }

    // A tunnel found at start shows the server it was started for and how long it has been up;
    // the service keeps that server by the tunnel's name when it hands a profile over.
    void foundTunnelBelongsToItsServer()
    {
        make();
        QVERIFY(initialize());
        selection->select(london);
        QVERIFY(connectByTap());
        QCOMPARE(preferences->items.value(u"vpn/tunnelServer/2"_s), QVariant(london.id));

        // The next run: the same tunnel, found up, and a selection that would start elsewhere.
        connection.reset();
        notices.reset();
        service.reset();
        preferences->items.remove(SelectedServer::preferenceKey());
        found = FoundTunnel{u"2"_s, clock->current.addSecs(-125)};
        LogCapture log;
        make();
        QCOMPARE(selection->server(), std::optional(tokyo));
        QVERIFY(initialize());
        QCOMPARE(connection->state(), State::connected);
        QCOMPARE(selection->server(), std::optional(london));
        QCOMPARE(connection->connectedSince(), found->upSince);
        QCOMPARE(service->adoptedServerId(), std::optional(london.id));
        QCOMPARE(log.linesStartingWith(u"VpnService: adopted"_s),
                 QStringList{u"VpnService: adopted the running tunnel 2 (server 2, up since "_s +
                             found->upSince->toString(Qt::ISODate) + u')'});

        // A log from a clock set back counts from now, not from the future; a tunnel whose
        // server was never kept says so.
        connection.reset();
        notices.reset();
        service.reset();
        preferences->items.remove(u"vpn/tunnelServer/2"_s);
        found = FoundTunnel{u"2"_s, clock->current.addSecs(600)};
        log.clear();
        make();
        QVERIFY(initialize());
        QCOMPARE(connection->connectedSince(), std::optional(clock->current));
        QCOMPARE(log.linesStartingWith(u"VpnService: adopted"_s),
                 QStringList{u"VpnService: adopted the running tunnel 2 (server unknown, up since "_s +
                             clock->current.toString(Qt::ISODate) + u')'});
    }

    // The server chosen from a catalogue: the one wanted when listed, else the first the account
    // can use, else the first of all.
    void choice_data()
    {
        QTest::addColumn<QList<VpnServerModel>>("servers");
        QTest::addColumn<bool>("access");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("chosen"); // empty: none
        QTest::newRow("stored and listed") << QList{tokyo, london} << false << london.id << london.id;
        QTest::newRow("stored, gone") << QList{london, tokyo} << false << u"9"_s << tokyo.id;
        QTest::newRow("nothing stored, no access") << QList{london, tokyo} << false << QString() << tokyo.id;
        QTest::newRow("nothing stored, access") << QList{london, tokyo} << true << QString() << london.id;
        QTest::newRow("all locked") << QList{london, paris} << false << QString() << london.id;
        QTest::newRow("empty") << QList<VpnServerModel>() << true << london.id << QString();
    }
    void choice()
    {
        QFETCH(QList<VpnServerModel>, servers);
        QFETCH(bool, access);
        QFETCH(QString, stored);
        QFETCH(QString, chosen);
        if (!stored.isEmpty())
            preferences->items.insert(SelectedServer::preferenceKey(), stored);
        SelectedServer selected;
        selected.setAccess(access);
        selected.setCatalogue(servers);
        QCOMPARE(selected.server() ? selected.server()->id : QString(), chosen);
    }
};

QTEST_GUILESS_MAIN(TestVpnConnection)
#include "test_vpn_connection.moc"
