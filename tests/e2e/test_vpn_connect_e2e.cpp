// The whole connect path: the local control plane issues profiles whose remote is a real
// OpenVPN 2.6 server in the lab's namespaces this test makes (the client's openvpn reaches it
// through the lab's router), and VpnService drives the Linux engine to it, through the root
// helper as built (run into the lab's client namespace, for a user of this test's own), through a killed
// daemon and the reconnect that follows, and down again; through faults made from outside with
// only durations shortened (a cut link, a restart that never completes, refused profiles, six
// kills far apart, a server that never answers again); then through the connect screen's
// controller as a user taps it, three times in one run, with a sign-out and sign-in between, and
// a second account on the same machine. The device identity is the product's own, from a machine
// id.
#include "control_plane_process.h"
#include "l10n/app_localizations.h"
#include "lab_server_row.h"
#include "machine_id_host_channel.h"
#include "platform/platform.h"
#include "qprocess_runner.h"
#include "screens/connect_screen_with_cards.h"
#include "services/auth_service.h"
#include "services/config_service.h"
#include "services/device_identity.h"
#include "services/notification_service.h"
#include "services/server_catalog_service.h"
#include "services/subscription_service.h"
#include "services/tunnel_notices.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "task_outcome.h"
#include "tunnel_lab.h"
#include "utilities/launch.h"
#include "vpn/engine/openvpn_config.h"
#include "vpn/engine/vpn_engine_linux.h"
#include "vpn/vpn_connection.h"
#include "vpn/vpn_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// This id ties the test together: the catalogue row, the profile request, the daemon's PID file
// name and the row picked on the screen are all found by it.
const QString labServer = u"e2e-lab"_s;

// A file that is missing or can't be opened reads as empty text, the same as an empty file.
// daemonPid() and openVpnRuns() rely on that and need no error path of their own.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// write() returns -1 on failure, so empty text, which writes 0 bytes, still counts as success.
bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// Whether `pid` is a live OpenVPN process (a zombie counts as gone).
bool openVpnRuns(qint64 pid)
{
    // daemonPid() gives 0 when there is no PID file, so that case ends here, before any path under
    // /proc is built.
    if (pid <= 0)
        return false;
    const QString stat = readText(u"/proc/%1/stat"_s.arg(pid));
    // The stat text looks like "812 (openvpn) Z 1 ...". Cutting at the first closing parenthesis
    // leaves " Z 1 ...", hence the space before the Z. The name check covers a process that is
    // gone, whose comm reads as empty, and a PID that now belongs to some other program.
    return readText(u"/proc/%1/comm"_s.arg(pid)).contains(u"openvpn"_s) && !stat.section(u')', 1).startsWith(u" Z"_s);
}

// The device ids the control plane received on `route`, in order.
QStringList deviceIdsSentTo(ControlPlaneProcess& controlPlane, const QString& route)
{
    QStringList ids;
    for (const QJsonValue& request : controlPlane.requestsTo(route))
        ids.append(request[u"body"_s][u"p_device_id"_s].toString());
    return ids;
}
} // namespace

class TestVpnConnectE2e : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_fallbackDir;
    std::unique_ptr<TunnelLab> m_lab;
    QTemporaryDir m_workDir;
    std::unique_ptr<ControlPlaneProcess> m_controlPlane;
    std::unique_ptr<BackendClient> m_client;
    std::unique_ptr<DeviceIdentityProvider> m_identity;
    std::unique_ptr<ConfigService> m_configService;
    QProcessRunner m_runner;
    QStringList m_events;
    // Entry i is the time of m_events[i], in milliseconds on m_clock. The indexes match only while
    // both lists are cleared together, as the reconnect test does before it compares times.
    QList<qint64> m_eventTimes;
    QElapsedTimer m_clock;

    qint64 daemonPid() const { return readText(pidPath()).trimmed().toLongLong(); }
    QString pidPath() const { return runFile(u".pid"_s); }

    QString runFile(const QString& extension) const
    {
        return BuildSettings::runBase() + u'/' + QString::number(TunnelLab::connectEndToEndUser) + u'/' +
               helperTunnelName + extension;
    }

    // The durations a fault test shortens; the rest of the service is the product's own.
    struct Durations {
        std::chrono::milliseconds pollLimit{30s};
        std::chrono::milliseconds restartLimit{60s};
        VpnReconnectPolicy::Options policy;
    };

    // The Linux engine, through the helper as built, and profiles from the control plane.
    VpnService::Options serviceOptions() { return serviceOptions(Durations{}); }
    VpnService::Options serviceOptions(const Durations& durations)
    {
        VpnService::Options options;
        options.profileIssuer = m_configService.get();
        options.policy = durations.policy;
        options.engineFactory = [this, durations]() -> std::unique_ptr<VpnEngine> {
            LinuxVpnEngineOptions engine;
            engine.install.uid = TunnelLab::connectEndToEndUser;
            engine.helperPath = TunnelLab::builtHelperPath();
            engine.helperLauncher = m_lab->inClientPath();
            engine.engine.pollInterval = 100ms;
            engine.engine.pollLimit = durations.pollLimit;
            engine.engine.restartLimit = durations.restartLimit;
            engine.engine.followInterval = 200ms;
            engine.engine.runner = &m_runner;
            return std::make_unique<LinuxVpnEngine>(engine);
        };
        return options;
    }

    // Both tests compare m_events as an exact list, so anything recorded beyond the expected
    // stages and messages makes them fail.
    void record(const QString& event)
    {
        m_events << event;
        m_eventTimes << m_clock.elapsed();
    }


    // The service, the connection object and its notices as the composition root joins them,
    // and every notice the service posted, with when it came.
    struct Watched {
        explicit Watched(VpnService::Options options)
            : service(std::move(options))
            , connection(&service, &selection)
            , notices(&connection, TunnelNotices::Options{.outageGrace = 1s})
        {
            QObject::connect(&service, &VpnService::messagePosted, &service, [this](const QString& message) {
                messages << message;
                messageTimes << clock.elapsed();
            });
            clock.start();
        }
        VpnService service;
        SelectedServer selection;
        VpnConnection connection;
        TunnelNotices notices;
        QStringList messages;
        QList<qint64> messageTimes;
        QElapsedTimer clock;
    };

    // A fresh fake behind the notification service, ready for posts.
    static FakeLocalNotifications* freshNotifications()
    {
        auto owned = std::make_unique<FakeLocalNotifications>();
        FakeLocalNotifications* notifications = owned.get();
        Platform::registerLocalNotifications(std::move(owned));
        launch(NotificationService::initialize());
        return QTest::qWaitFor([] { return NotificationService::isReady(); }, 5000) ? notifications : nullptr;
    }

    // Connected to the lab's server through the connection object, as a tap does.
    // This machine has neither systemd-resolved nor resolvconf: a fresh connect's one notice
    // says its DNS is not protected. Taken here, so the fault tests see only their own.
    static bool connectThrough(Watched& watched)
    {
        VpnServerModel server;
        server.id = labServer;
        server.name = u"Hong Kong"_s;
        watched.selection.select(server);
        const bool connected =
            watched.connection.toggle() == VpnConnection::Tap::connecting &&
            QTest::qWaitFor([&] { return watched.connection.state() == VpnConnection::State::connected; }, 30000);
        const bool toldOfDns = watched.messages == QStringList{AppLocalizations::instance()->dnsNotProtected()};
        watched.messages.clear();
        watched.messageTimes.clear();
        return connected && toldOfDns;
    }

    // Whatever a fault test did to the lab, undone, and its tunnel stopped.
    auto undoFaults(Watched& watched)
    {
        return qScopeGuard([this, &watched] {
            QString ignored;
            m_lab->restoreClientLink(&ignored);
            m_lab->resumeServer(&ignored);
            m_controlPlane->test("DELETE", u"/__test/faults"_s);
            const qint64 daemon = daemonPid();
            watched.service.disconnect();
            if (!QTest::qWaitFor(
                    [&] { return watched.service.stage() == VPNStage::disconnected && !openVpnRuns(daemon); }, 10000))
                qWarning("a fault test's daemon outlived its disconnect; the lab's clean-up ends it");
        });
    }

    QString reconnectAttempt(int attempt, int max) const
    {
        return AppLocalizations::fill(AppLocalizations::instance()->reconnectAttempt(),
                                      {{u"n"_s, QString::number(attempt)}, {u"max"_s, QString::number(max)}});
    }

    // Sends about 0.8 MB each way through the tunnel over three seconds (echoes of 1300 bytes
    // every 5 ms from the client's namespace to the server's tunnel address) and says which of
    // the speed cards showed a figure above zero meanwhile.
    QStringList speedsShownWhileTrafficCrosses(const ConnectScreen& screen)
    {
        QStringList shown;
        const auto note = [&] {
            if (screen.downloadSpeed() != u"0.0"_s && !shown.contains(u"download"_s))
                shown << u"download"_s;
            if (screen.uploadSpeed() != u"0.0"_s && !shown.contains(u"upload"_s))
                shown << u"upload"_s;
        };
        const QMetaObject::Connection watch = QObject::connect(&screen, &ConnectScreen::durationChanged, note);
        QProcess ping;
        ping.start(m_lab->inClientPath(), {u"ping"_s, u"-q"_s, u"-c600"_s, u"-i0.005"_s, u"-s1300"_s, u"-W1"_s,
                                           TunnelLab::serverTunnelAddress()});
        (void)QTest::qWaitFor([&] { return shown.size() == 2 || ping.state() == QProcess::NotRunning; }, 15000);
        QTest::qWait(1500); // the report after the last echoes
        QObject::disconnect(watch);
        if (ping.state() != QProcess::NotRunning) {
            ping.kill();
            ping.waitForFinished(5000);
        }
        return shown;
    }

private slots:
    void initTestCase()
    {
        AppLocalizations::instance()->setLanguage(u"en"_s);
        const QString reason = TunnelLab::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(u"real-tunnel test skipped: "_s + reason));
        QString stateDir = qEnvironmentVariable("TOLVARIN_E2E_LAB_DIR");
        if (stateDir.isEmpty()) {
            m_fallbackDir = std::make_unique<QTemporaryDir>();
            stateDir = m_fallbackDir->path();
        }
        m_lab = std::make_unique<TunnelLab>(stateDir);
        QString error;
        QString skipReason;
        if (!m_lab->start(&error, &skipReason)) {
            if (!skipReason.isEmpty())
                QSKIP(qPrintable(u"real-tunnel test skipped: "_s + skipReason));
            QFAIL(qPrintable(error));
        }
        QVERIFY(QDir().mkpath(m_lab->dir() + u"/run"_s));

        // The control plane fills the lab's client profile with the catalogue row's address.
        QString profileTemplate = m_lab->clientProfile();
        const QString labRemote = u"remote %1 %2\n"_s.arg(TunnelLab::serverAddress()).arg(TunnelLab::serverPort);
        QVERIFY(profileTemplate.contains(labRemote));
        profileTemplate.replace(labRemote, u"remote {{SERVER_HOST}} {{SERVER_PORT}}\n"_s);
        const QString templatePath = m_workDir.filePath(u"lab-template.ovpn"_s);
        QVERIFY(writeText(templatePath, profileTemplate));
        m_controlPlane = std::make_unique<ControlPlaneProcess>(QStringList{u"--profile-template"_s, templatePath});
        QVERIFY2(!m_controlPlane->origin().isEmpty(), qPrintable(m_controlPlane->failure()));
        m_controlPlane->test("POST", u"/__test/servers"_s, labServerRow(labServer, TunnelLab::serverAddress()));

        BackendOptions options;
        options.fallbackDirectory = m_workDir.path();
        m_client = std::make_unique<BackendClient>(options);
        QCoro::waitFor(m_client->initialize(m_controlPlane->baseUrl(), m_controlPlane->publicKey()));
        const BackendResult<AuthAnswer> signedIn =
            QCoro::waitFor(m_client->signInWithPassword(u"demo@tolvarin.test"_s, u"demo-pass-2026"_s));
        QVERIFY2(signedIn.ok(), qPrintable(signedIn.ok() ? QString() : signedIn.error().toString()));

        // The product's identity: the host channel answers from a machine id (this test's own).
        const QString machineId = m_workDir.filePath(u"machine-id"_s);
        QVERIFY(writeText(machineId, QUuid::createUuid().toString(QUuid::Id128) + u'\n'));
        Platform::registerHostChannel(std::make_unique<MachineIdHostChannel>(MachineIdHostChannel::Options{machineId}));
        auto identityOptions = DeviceIdentityProvider::Options::forThisMachine();
        identityOptions.fallbackDirectory = m_workDir.filePath(u"identity"_s);
        m_identity = std::make_unique<DeviceIdentityProvider>(identityOptions);
        m_configService = std::make_unique<ConfigService>(m_identity.get());

        // The lab's server accepts one fixed pair of credentials; teach it the pair this device
        // is issued (stable for its device record).
        const auto issued = outcomeOf(m_configService->issue(labServer));
        QVERIFY2(issued.value, issued.errorAs<ConfigFailure>() ? qPrintable(issued.errorAs<ConfigFailure>()->toString())
                                                               : "no profile");
        QVERIFY(issued.value->username && issued.value->password);
        QString verifierError;
        QVERIFY2(m_lab->acceptOnly(*issued.value->username, *issued.value->password, &verifierError),
                 qPrintable(verifierError));
        m_clock.start();
    }

    void cleanupTestCase()
    {
        QTest::qWait(300); // a watch tick of a destroyed engine may still wait for its `ps`
        m_configService.reset();
        m_identity.reset();
        m_client.reset();
        m_controlPlane.reset();
        m_lab.reset();
    }

    void connectsReconnectsAfterAKilledDaemonAndDisconnects()
    {
        VpnService service(serviceOptions()); // the real reconnect delays: 1 s before the first attempt
        QVERIFY(!outcomeOf(service.initialize()).error);
        QObject::connect(&service, &VpnService::stageChanged, this,
                         [this](VPNStage stage) { record(u"stage: "_s + toString(stage)); });
        QObject::connect(&service, &VpnService::messagePosted, this,
                         [this](const QString& message) { record(u"message: "_s + message); });

        VpnServerModel server;
        server.id = labServer;
        server.name = u"Hong Kong"_s;
        LogCapture log;
        const auto connected = outcomeOf(service.connect(server), 30000);
        QVERIFY(connected.finished && !connected.error);
        QTRY_VERIFY_WITH_TIMEOUT(service.stage() == VPNStage::connected, 30000);
        // The test runs as root: the engine runs its scripts without pkexec, so no prompt and no
        // `authorizing`, on the first attempt and on the reconnect alike.
        QCOMPARE(m_events, (QStringList{u"stage: connecting"_s, u"stage: connected"_s,
                                        u"message: "_s + AppLocalizations::instance()->dnsNotProtected()}));
        QVERIFY(log.contains(u"VpnService: requesting a profile for server "_s + labServer));
        QVERIFY(log.contains(u"VpnService: engine accepted the profile"_s));
        const qint64 first = daemonPid();
        QVERIFY(openVpnRuns(first));

        // The daemon dies: the drop, the notice, and one second later a new attempt that
        // reuses the profile and comes up again.
        m_events.clear();
        m_eventTimes.clear();
        QCOMPARE(::kill(pid_t(first), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_events.size() >= 4, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(service.stage() == VPNStage::connected, 30000);
        QCOMPARE(m_events, (QStringList{u"message: Reconnecting… (attempt 1 of 5)"_s, u"stage: disconnected"_s,
                                        u"stage: connecting"_s, u"stage: connected"_s}));
        const qint64 waited = m_eventTimes.at(2) - m_eventTimes.at(1);
        QVERIFY2(waited >= 950, qPrintable(u"the attempt came %1 ms after the drop"_s.arg(waited)));
        QVERIFY(log.contains(u"VpnService: reusing the cached profile for "_s + labServer));
        const qint64 second = daemonPid();
        QVERIFY(second != first);
        QVERIFY(openVpnRuns(second));
        QCOMPARE(service.policy().attempts(), 1);

        // Disconnect: no daemon, nothing pending.
        service.disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(service.stage() == VPNStage::disconnected, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!openVpnRuns(second), 10000);
        QVERIFY(!service.reconnectPending());
        QTest::qWait(1500); // longer than the first reconnect delay
        QVERIFY(service.stage() == VPNStage::disconnected);
        QVERIFY(!openVpnRuns(daemonPid()));
        QVERIFY(!service.reconnectPending());
        QCOMPARE(m_events.last(), u"stage: disconnected"_s);
    }

    // The link to the server is cut while the tunnel is up: OpenVPN's ping-restart (the lab's
    // server pushes `keepalive 1 5`) shows as reconnecting with the connection time kept, and the
    // same daemon brings the tunnel back when the link returns; one notice each way.
    void aCutLinkShowsReconnectingAndItsReturnConnected()
    {
        FakeLocalNotifications* notifications = freshNotifications();
        QVERIFY(notifications);
        Watched watched(serviceOptions());
        const auto undo = undoFaults(watched);
        LogCapture log;
        QVERIFY(connectThrough(watched));
        QTRY_COMPARE(notifications->posted.size(), 1);
        const qint64 daemon = daemonPid();
        const auto since = watched.connection.connectedSince();
        QVERIFY(since);

        QString error;
        QVERIFY2(m_lab->cutClientLink(&error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(watched.connection.state(), VpnConnection::State::reconnecting, 15000);
        QCOMPARE(watched.connection.connectedSince(), since);
        QVERIFY(log.contains(u"VpnService: the tunnel is down while OpenVPN restarts it"_s));
        QTRY_COMPARE_WITH_TIMEOUT(notifications->posted.size(), 2, 5000);
        QCOMPARE(notifications->posted.last().title, u"VPN Disconnected"_s);

        QVERIFY2(m_lab->restoreClientLink(&error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(watched.connection.state(), VpnConnection::State::connected, 60000);
        QCOMPARE(daemonPid(), daemon);
        QVERIFY(openVpnRuns(daemon));
        QCOMPARE(watched.connection.connectedSince(), since);
        QTRY_COMPARE(notifications->posted.size(), 3);
        QCOMPARE(notifications->posted.last().title, u"VPN Connected"_s);
        QTest::qWait(1500); // longer than the notices' grace: nothing more is posted
        QCOMPARE(notifications->posted.size(), 3);
        QCOMPARE(watched.messages, QStringList()); // OpenVPN mended it: no attempt of the plan
        QCOMPARE(watched.service.policy().attempts(), 0);
    }

    // The link stays cut: past the restart limit the daemon is stopped and the plan takes over.
    // Its first attempt reuses the profile and fails at the start limit; the next two ask for a
    // new one and are refused with 503, each a failed attempt at the plan's delay; with the link
    // back and the fault cleared, the following attempt connects.
    void aRestartThatNeverCompletesHandsOverToThePlanThroughRefusedProfiles()
    {
        const Durations durations{.pollLimit = 4s, .restartLimit = 3s, .policy = {.baseDelay = 500ms}};
        Watched watched(serviceOptions(durations));
        const auto undo = undoFaults(watched);
        QVERIFY(connectThrough(watched));
        const qint64 first = daemonPid();
        m_controlPlane->forgetRequests();
        m_controlPlane->addFault({{u"route"_s, u"/functions/v1/vpn-config"_s},
                                  {u"status"_s, 503},
                                  {u"body"_s, uR"({"code": "server_unavailable"})"_s}});
        QList<qint64> refusedAt;
        QObject::connect(&watched.service, &VpnService::profileRefused, &watched.service,
                         [&] { refusedAt << watched.clock.elapsed(); });

        QString error;
        QVERIFY2(m_lab->cutClientLink(&error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(watched.connection.state(), VpnConnection::State::reconnecting, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!watched.messages.isEmpty(), 15000);
        QCOMPARE(watched.messages.first(), reconnectAttempt(1, 5));
        QTRY_VERIFY_WITH_TIMEOUT(!openVpnRuns(first), 5000);
        // The plan's attempts show as the engine starting OpenVPN again, never as a failure.
        QTRY_VERIFY_WITH_TIMEOUT(watched.connection.state() == VpnConnection::State::connecting &&
                                     daemonPid() != first,
                                 5000);

        const QString route = u"/functions/v1/vpn-config"_s;
        QTRY_COMPARE_WITH_TIMEOUT(m_controlPlane->requestsTo(route).size(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(refusedAt.size(), 2, 5000);
        QVERIFY2(m_lab->restoreClientLink(&error), qPrintable(error));
        m_controlPlane->test("DELETE", u"/__test/faults"_s);
        QTRY_COMPARE_WITH_TIMEOUT(watched.connection.state(), VpnConnection::State::connected, 30000);
        QCOMPARE(watched.messages, (QStringList{reconnectAttempt(1, 5), reconnectAttempt(2, 5),
                                                reconnectAttempt(3, 5), reconnectAttempt(4, 5)}));
        QCOMPARE(m_controlPlane->requestsTo(route).size(), 3);
        // Each refusal came no sooner than its attempt's delay (1 s, 2 s) after the notice that
        // planned it, less the 5 % a coarse timer may fire early.
        const qint64 second = refusedAt.at(0) - watched.messageTimes.at(1);
        const qint64 third = refusedAt.at(1) - watched.messageTimes.at(2);
        QVERIFY2(second >= 950 && third >= 1900, qPrintable(u"refused %1 and %2 ms after"_s.arg(second).arg(third)));
        QVERIFY(openVpnRuns(daemonPid()));
    }

    // Six kills of the daemon, each after the tunnel stayed up longer than the fresh-count
    // option: every drop is the first attempt of a new count, and the tunnel always comes back.
    void sixKillsFarApartAllReconnect()
    {
        const Durations durations{.policy = {.baseDelay = 200ms, .freshCountAfter = 1500ms}};
        Watched watched(serviceOptions(durations));
        const auto undo = undoFaults(watched);
        QVERIFY(connectThrough(watched));
        for (int kill = 1; kill <= 6; ++kill) {
            QTest::qWait(2500); // longer than freshCountAfter
            const qint64 daemon = daemonPid();
            QVERIFY(openVpnRuns(daemon));
            QCOMPARE(::kill(pid_t(daemon), SIGKILL), 0);
            QTRY_VERIFY_WITH_TIMEOUT(watched.messages.size() == kill, 10000);
            QCOMPARE(watched.messages.last(), reconnectAttempt(1, 5));
            QTRY_VERIFY_WITH_TIMEOUT(watched.connection.state() == VpnConnection::State::connected &&
                                         daemonPid() != daemon,
                                     30000);
        }
        QCOMPARE(watched.messages, QStringList(6, reconnectAttempt(1, 5)));
    }

    // The server stops answering for good: the retries run out, the give-up stops the last
    // daemon and leaves the run directory with the log alone, and the connection shows the
    // failure with the give-up text.
    void exhaustedRetriesLeaveNoDaemonAndACleanRunDirectory()
    {
        const Durations durations{.pollLimit = 3s, .restartLimit = 2s, .policy = {.maxAttempts = 2, .baseDelay = 200ms}};
        Watched watched(serviceOptions(durations));
        const auto undo = undoFaults(watched);
        QVERIFY(connectThrough(watched));
        QSet<qint64> daemons;
        QTimer watchPids;
        QObject::connect(&watchPids, &QTimer::timeout, &watchPids, [&] {
            if (const qint64 pid = daemonPid(); pid > 0)
                daemons.insert(pid);
        });
        watchPids.start(50);

        QString error;
        QVERIFY2(m_lab->pauseServer(&error), qPrintable(error));
        const QString gaveUp = AppLocalizations::fill(AppLocalizations::instance()->reconnectFailedAfter(),
                                                      {{u"max"_s, u"2"_s}});
        QTRY_VERIFY_WITH_TIMEOUT(watched.messages.contains(gaveUp), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(watched.connection.state(), VpnConnection::State::failed, 10000);
        for (const qint64 pid : std::as_const(daemons))
            QTRY_VERIFY_WITH_TIMEOUT(!openVpnRuns(pid), 10000);
        watchPids.stop();
        QVERIFY2(daemons.size() >= 3, qPrintable(u"%1 daemons seen"_s.arg(daemons.size())));
        QCOMPARE(watched.messages, (QStringList{reconnectAttempt(1, 2), reconnectAttempt(2, 2), gaveUp}));
        QVERIFY(!QFile::exists(runFile(u".ovpn"_s)));
        QVERIFY(!QFile::exists(runFile(u".auth"_s)));
        QVERIFY(!QFile::exists(runFile(u".pid"_s)));
        QVERIFY(QFile::exists(runFile(u".log"_s)));
        QTest::qWait(1500); // nothing comes back up unseen
        QCOMPARE(watched.connection.state(), VpnConnection::State::failed);
        QVERIFY(!watched.service.reconnectPending());
        QCOMPARE(VpnConnection::statusText(watched.connection.state(), *AppLocalizations::instance()), u"Error"_s);
    }

    // As a user would, in one run: the demo account picks the lab's server and connects and
    // disconnects, signs out and in again and does it twice more; every request names the same
    // device. Then the other demo account on this machine is told the device is another's.
    void threeConnectsThroughTheConnectScreen()
    {
        auto notificationsOwned = std::make_unique<FakeLocalNotifications>();
        FakeLocalNotifications* notifications = notificationsOwned.get();
        Platform::registerLocalNotifications(std::move(notificationsOwned));
        launch(NotificationService::initialize());
        QTRY_VERIFY(NotificationService::isReady());

        VpnService service(serviceOptions());
        SelectedServer selection;
        VpnConnection connection(&service, &selection);
        TunnelNotices notices(&connection);
        ServerCatalogService catalog;
        SubscriptionService subscriptions(m_client.get());
        AuthService auth(m_client.get(), m_identity.get());
        AppLocalizations texts(u"en"_s);
        MyApp::Options appOptions;
        appOptions.texts = &texts;
        MyApp app(ScreenServices{.auth = &auth,
                                 .subscriptions = &subscriptions,
                                 .vpn = &service,
                                 .catalog = &catalog,
                                 .connection = &connection},
                  appOptions);
        m_controlPlane->forgetRequests();
        QObject::connect(&service, &VpnService::stageChanged, this,
                         [this](VPNStage stage) { record(u"stage: "_s + toString(stage)); });

        // The connect screen, as sign-in opens it.
        const auto openScreen = [&app] {
            app.navigator()->clearAndPush(Navigator::Route::connectScreen);
            return ConnectScreenWithCards(&app);
        };
        const auto signInAs = [&auth](const QString& email, const QString& password) {
            const auto answer = outcomeOf(auth.login(email, password), 15000);
            return answer.value && answer.value->contains(u"token"_s);
        };
        const auto signOut = [&app, &service](ConnectScreen& screen) {
            screen.signOut();
            return QTest::qWaitFor([&] { return app.navigator()->routes() == QList{Navigator::Route::welcomeScreen}; },
                                   15000) &&
                   !service.isInitialized();
        };
        int cycles = 0;
        const auto connectAndDisconnect = [&](ConnectScreen& screen) {
            ++cycles;
            m_events.clear();
            screen.toggleConnection();
            QVERIFY(screen.isConnecting());
            QTRY_VERIFY_WITH_TIMEOUT(screen.isConnected() && !screen.isConnecting(), 30000);
            QCOMPARE(m_events, (QStringList{u"stage: connecting"_s, u"stage: connected"_s})); // as root: no prompt
            QCOMPARE(screen.statusText(), u"Connected"_s);
            const qint64 daemon = daemonPid();
            QVERIFY(openVpnRuns(daemon));
            QTRY_VERIFY_WITH_TIMEOUT(screen.durationText() >= u"00:00:02"_s, 5000); // counting
            QVERIFY(screen.showsTraffic());
            const QStringList speeds = speedsShownWhileTrafficCrosses(screen);
            QVERIFY2(speeds.contains(u"download"_s) && speeds.contains(u"upload"_s), qPrintable(speeds.join(u", "_s)));
            QTRY_COMPARE(notifications->posted.size(), 2 * cycles - 1);
            QCOMPARE(notifications->posted.last().title, u"VPN Connected"_s);
            QCOMPARE(notifications->posted.last().body,
                     u"You are now securely connected to "_s + screen.selectedServer()->name);

            screen.toggleConnection();
            QVERIFY(screen.isConnected() && screen.isConnecting());
            QTRY_VERIFY_WITH_TIMEOUT(!screen.isConnected() && !screen.isConnecting(), 15000);
            QCOMPARE(screen.statusText(), u"Not Connected"_s);
            QCOMPARE(screen.durationText(), u"00:00:00"_s);
            QCOMPARE(screen.downloadSpeed(), u"0.0"_s);
            QCOMPARE(screen.uploadSpeed(), u"0.0"_s);
            QTRY_COMPARE(notifications->posted.size(), 2 * cycles);
            QCOMPARE(notifications->posted.last().title, u"VPN Disconnected"_s);
            QTRY_VERIFY_WITH_TIMEOUT(!openVpnRuns(daemon), 10000);
        };

        auto screen = openScreen();
        QTRY_VERIFY_WITH_TIMEOUT(service.isInitialized() && !screen.picker->servers().isEmpty(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(screen.account->planLabel(), u"Quarterly"_s, 15000);
        QVERIFY(screen.account->hasAccess());
        QCOMPARE(screen->statusText(), u"Not Connected"_s);
        const QList<VpnServerModel> servers = screen.picker->servers();
        const auto lab = std::find_if(servers.begin(), servers.end(), [](const auto& s) { return s.id == labServer; });
        QVERIFY(lab != servers.end());
        screen.picker->showServerPicker();
        QVERIFY(screen.picker->pickerOpen());
        screen.picker->selectServer(int(lab - servers.begin()));
        QVERIFY(!screen.picker->pickerOpen());
        connectAndDisconnect(*screen);
        if (QTest::currentTestFailed())
            return;

        // Signed out and in again: a new connect screen, the choice kept, twice more.
        QVERIFY(signOut(*screen));
        QVERIFY(signInAs(u"demo@tolvarin.test"_s, u"demo-pass-2026"_s));
        screen = openScreen();
        QTRY_VERIFY_WITH_TIMEOUT(service.isInitialized() && !screen.picker->servers().isEmpty(), 15000);
        QCOMPARE(screen->selectedServer()->id, labServer);
        connectAndDisconnect(*screen);
        if (QTest::currentTestFailed())
            return;
        connectAndDisconnect(*screen);
        if (QTest::currentTestFailed())
            return;

        // Every registration and every connect mark named this device, and only it.
        const auto identity = outcomeOf(m_identity->resolve());
        QVERIFY(identity.value && !identity.value->deviceId.isEmpty());
        const QString deviceId = identity.value->deviceId;
        QCOMPARE(deviceIdsSentTo(*m_controlPlane, u"/rest/v1/rpc/register_device"_s), QStringList(3, deviceId));
        QTRY_COMPARE(deviceIdsSentTo(*m_controlPlane, u"/rest/v1/rpc/mark_device_connected"_s),
                     QStringList(3, deviceId));

        // The other demo account on this machine: the device is the first one's, and the screen
        // says so, not that the network failed.
        QVERIFY(signOut(*screen));
        QVERIFY(signInAs(u"free@tolvarin.test"_s, u"free-pass-2026"_s));
        screen = openScreen();
        QTRY_VERIFY_WITH_TIMEOUT(service.isInitialized() && !screen.picker->servers().isEmpty(), 15000);
        QCOMPARE(screen->statusText(), u"Not Connected"_s);
        screen->toggleConnection();
        QTRY_COMPARE_WITH_TIMEOUT(screen->statusText(), u"Error"_s, 15000);
        const QStringList shown = QStringList{app.messages()->text()} + app.messages()->waiting();
        QVERIFY2(shown.contains(texts.failureDeviceConflict()), qPrintable(shown.join(u" | "_s)));
        QVERIFY(!shown.contains(texts.failureTransient()));
        QCOMPARE(deviceIdsSentTo(*m_controlPlane, u"/rest/v1/rpc/register_device"_s).last(), deviceId);
        QVERIFY(!openVpnRuns(daemonPid()));
        QTest::qWait(300); // a last watch tick of the engine
    }

};

// The controller is driven without any window, so a core application is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestVpnConnectE2e)
#include "test_vpn_connect_e2e.moc"
