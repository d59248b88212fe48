// The Linux engine through the real root helper against OpenVPN 2.6 in the lab's three
// namespaces (client, local network, server) that the test makes, and the lab itself: traffic
// crosses the tunnel and is counted, the link cut and the paused server stop it, a tunnel left by
// an earlier run is adopted from the run directory, the resolver answers, and the clean-up script
// clears a lab whose program was killed. The client runs as root, so the engine runs the helper
// without pkexec, for a user of this test's own who is not root (TunnelLab::tunnelTestUser).

#include "qprocess_runner.h"
#include "stand_ins.h"
#include "tunnel_lab.h"
#include "vpn/engine/openvpn_config.h"
#include "vpn/engine/vpn_engine_linux.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Standard output of a program run to its end; empty when it fails.
QString outputOf(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList namespacesOnThisMachine()
{
    QStringList names;
    for (const QString& line : outputOf(u"/usr/sbin/ip"_s, {u"netns"_s, u"list"_s}).split(u'\n', Qt::SkipEmptyParts))
        names.append(line.section(u' ', 0, 0));
    return names;
}
} // namespace

class TestTunnel : public QObject {
    Q_OBJECT
private:
    // The engine options hold a plain pointer to this runner, so it must outlive the engines; they
    // are locals of the tests.
    QProcessRunner m_runner;
    StartedTunnelLab m_started;
    // Borrowed from m_started.lab and null outside the span between initTestCase and
    // cleanupTestCase. makeEngine, profile and runBase all dereference it.
    TunnelLab* m_lab = nullptr;
    QStringList m_reports;

    std::unique_ptr<LinuxVpnEngine> makeEngine()
    {
        LinuxVpnEngineOptions options;
        options.install.uid = TunnelLab::tunnelTestUser;
        options.helperPath = TunnelLab::builtHelperPath();
        options.helperLauncher = m_lab->inClientPath();
        // Left open: the engine asks `id -u` and, as root, runs the helper directly.
        options.runsAsRoot = std::nullopt;
        options.engine.pollInterval = 100ms;
        options.engine.pollLimit = 30s;
        options.engine.followInterval = 200ms;
        options.engine.runner = &m_runner;
        auto engine = std::make_unique<LinuxVpnEngine>(options);
        QCoro::waitFor(engine->initialize([this](VPNStage stage, QString message) {
            m_reports.append(message.isEmpty() ? toString(stage) : toString(stage) + u": "_s + message);
        }));
        return engine;
    }

    std::shared_ptr<const OpenVpnProfile> profile(const QString& name, const QString& password,
                                                  const QString& extra = {})
    {
        return std::make_shared<OpenVpnProfile>(name, m_lab->clientProfile() + extra, TunnelLab::username(), password);
    }

    static QString runDir() { return BuildSettings::runBase() + u'/' + QString::number(TunnelLab::tunnelTestUser); }
    static QString runFile(const QString& extension) { return runDir() + u'/' + helperTunnelName + extension; }
    static QString pidPath() { return runFile(u".pid"_s); }
    static QString logPath() { return runFile(u".log"_s); }
    static qint64 daemonPid() { return readTextFile(pidPath()).trimmed().toLongLong(); }

    // Stops what a failed check left running, through the helper as the engine would.
    void stopLeftoverTunnel() const
    {
        QString ignored;
        TunnelLab::run(TunnelLab::builtHelperPath(),
                       {u"stop"_s, u"--uid"_s, QString::number(TunnelLab::tunnelTestUser)}, &ignored);
    }

    // One ping from the client namespace, waiting a second for the answer.
    bool clientReaches(const QString& address) const
    {
        QString ignored;
        return TunnelLab::run(m_lab->inClientPath(), {u"ping"_s, u"-c1"_s, u"-W1"_s, address}, &ignored);
    }

private slots:
    void initTestCase()
    {
        m_started = startTunnelLab();
        if (!m_started.skip.isEmpty())
            QSKIP(qPrintable(u"real-tunnel tests skipped: "_s + m_started.skip));
        if (!m_started.error.isEmpty())
            QFAIL(qPrintable(m_started.error));
        m_lab = m_started.lab.get();
        QVERIFY2(QFileInfo(u"/usr/bin/ping"_s).isExecutable(),
                 "ping is missing (scripts/install-deps.sh installs iputils-ping)");
    }

    void cleanupTestCase()
    {
        QTest::qWait(300); // a watch tick of a destroyed engine may still wait for its `ps`
        m_lab = nullptr;
        m_started.lab.reset(); // before its folder goes
        m_started.fallbackDir.reset();
    }

    void init() { m_reports.clear(); }
    void cleanup() { stopLeftoverTunnel(); }

    // Start, connected, stop, and the same again: each start the helper's, each stop too.
    void goodProfileConnectsAndDisconnectStopsIt()
    {
        auto engine = makeEngine();
        QList<qint64> daemons;
        for (int round = 0; round < 2; ++round) {
            m_reports.clear();
            QCoro::waitFor(engine->connect(profile(u"good"_s, TunnelLab::password())));
            QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 2, 30000);
            // As root the helper runs without pkexec: no prompt, so no `authorizing`.
            QCOMPARE(m_reports, (QStringList{u"connecting"_s, u"connected"_s}));
            const qint64 daemon = daemonPid();
            QVERIFY(processRuns(daemon));
            QVERIFY(!daemons.contains(daemon));
            daemons.append(daemon);
            QTest::qWait(600); // a few watch ticks find it alive
            QCOMPARE(m_reports.size(), 2);
            // Root's files, which the user reads and no one else does.
            const QString user = u"%1:%1"_s.arg(TunnelLab::tunnelTestUser);
            for (const QString& path : {logPath(), pidPath(), runFile(u".status"_s)}) {
                const QFileInfo file(path);
                QVERIFY2(file.exists(), qPrintable(path));
                QVERIFY2(!(file.permissions() &
                           (QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)),
                         qPrintable(path));
                QVERIFY2(canOpenAs(user, path, QIODevice::ReadOnly), qPrintable(path));
                QVERIFY2(!canOpenAs(user, path, QIODevice::Append), qPrintable(path));
                QVERIFY2(!canOpenAs(u"1:1"_s, path, QIODevice::ReadOnly), qPrintable(path));
            }
            QVERIFY(QFileInfo(logPath()).size() > 0);

            QCoro::waitFor(engine->disconnect());
            QCOMPARE(m_reports.last(), u"disconnected"_s);
            QTRY_VERIFY_WITH_TIMEOUT(!processRuns(daemon), 10000);
            QCOMPARE(m_reports.size(), 3);
            // The profile and the credentials go with the tunnel; the log stays for the user.
            QVERIFY(!QFileInfo::exists(runFile(u".ovpn"_s)));
            QVERIFY(!QFileInfo::exists(runFile(u".auth"_s)));
            QVERIFY(!QFileInfo::exists(pidPath()));
            QVERIFY(QFileInfo::exists(logPath()));
        }
    }

    // This machine has neither systemd-resolved nor resolvconf (and the build's tool folder is
    // empty outside the DNS test): the hook changes nothing and the engine says so once the
    // tunnel is up; a profile that drops the pushed DNS hears that none came.
    void dnsNotices_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("notice");
        QTest::newRow("neither resolver") << QString() << u"dnsNotProtected"_s;
        QTest::newRow("no DNS pushed") << u"pull-filter ignore \"dhcp-option\"\n"_s << u"dnsNotPushed"_s;
    }

    void dnsNotices()
    {
        QFETCH(QString, extra);
        QFETCH(QString, notice);
        auto engine = makeEngine();
        QSignalSpy notices(engine.get(), &VpnEngine::noticePosted);
        m_reports.clear();
        QCoro::waitFor(engine->connect(profile(u"dns"_s, TunnelLab::password(), extra)));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 2, 30000);
        QCOMPARE(m_reports.last(), u"connected"_s);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), notice);
        QVERIFY(canOpenAs(u"%1:%1"_s.arg(TunnelLab::tunnelTestUser), runFile(u".dns"_s), QIODevice::ReadOnly));
        QVERIFY(readTextFile(runFile(u".dns"_s)).contains(u"resolver none\n"_s));
        QCoro::waitFor(engine->disconnect());
        QCOMPARE(notices.size(), 1);
    }

    // A client restarted while its tunnel runs finds it in the run directory, without asking
    // root, and can stop it; a tunnel found at start is stopped before a new start.
    void aTunnelLeftByAnEarlierRunIsAdopted()
    {
        auto earlier = makeEngine();
        QCoro::waitFor(earlier->connect(profile(u"earlier"_s, TunnelLab::password())));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 30000);
        QCOMPARE(m_reports.last(), u"connected"_s);
        const qint64 first = daemonPid();
        earlier.reset(); // the client quits; the tunnel stays up
        QVERIFY(processRuns(first));

        m_reports.clear();
        auto engine = makeEngine();
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"connected"_s}));
        QCOMPARE(engine->foundTunnel().value_or(FoundTunnel{}).configName, u"tunnel"_s);
        QVERIFY(engine->foundTunnel()->upSince.has_value());

        QCoro::waitFor(engine->connect(profile(u"later"_s, TunnelLab::password())));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 4, 30000);
        QCOMPARE(m_reports.last(), u"connected"_s);
        QVERIFY(!processRuns(first));
        const qint64 second = daemonPid();
        QVERIFY(processRuns(second));
        QCoro::waitFor(engine->disconnect());
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(second), 10000);
    }

    void wrongPasswordGivesTheCertificateMessage()
    {
        auto engine = makeEngine();
        QCoro::waitFor(engine->connect(profile(u"wrong"_s, u"wrong-password"_s)));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 30000);
        QCOMPARE(m_reports.last(), u"error: engineCertificateRefused"_s);
    }

    void malformedProfileGivesTheStartFailure()
    {
        auto engine = makeEngine();
        QCoro::waitFor(engine->connect(profile(u"malformed"_s, TunnelLab::password(), u"proto no-such-protocol\n"_s)));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 30000);
        QCOMPARE(m_reports.last(), u"error: engineStartFailed"_s);
    }

    void killedDaemonIsReportedDisconnected()
    {
        auto engine = makeEngine();
        QCoro::waitFor(engine->connect(profile(u"killed"_s, TunnelLab::password())));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 30000);
        QCOMPARE(m_reports.last(), u"connected"_s);
        const qint64 daemon = daemonPid();
        QVERIFY(daemon > 0);
        QCOMPARE(::kill(pid_t(daemon), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 4, 10000);
        QCOMPARE(m_reports.last(), u"disconnected"_s);
        // Its log still ends connected: a client started now finds no tunnel, with or without
        // the PID file the helper's stop removes.
        for (int round = 0; round < 2; ++round) {
            m_reports.clear();
            auto later = makeEngine();
            QCOMPARE(m_reports, QStringList{u"prepare"_s});
            stopLeftoverTunnel();
        }
    }

    // A server that answers at the profile's remote with a certificate from an authority named
    // like the connected marker: the refusal is read as such, its daemon (which OpenVPN would
    // keep retrying as root) is stopped, and its log is never taken for a tunnel that is up.
    void certificateNamedLikeTheMarkerIsRefused()
    {
        QString error;
        QVERIFY2(m_lab->startImpostor(&error), qPrintable(error));
        auto engine = makeEngine();
        QCoro::waitFor(engine->connect(std::make_shared<OpenVpnProfile>(u"impostor"_s,
                                                                        m_lab->clientProfile(TunnelLab::impostorPort),
                                                                        TunnelLab::username(), TunnelLab::password())));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 30000);
        QCOMPARE(m_reports.last(), u"error: engineCertificateRefused"_s);
        const qint64 daemon = daemonPid();
        QVERIFY(daemon > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(daemon), 15000);

        const QString log = readTextFile(logPath());
        QVERIFY2(log.contains(u"VERIFY ERROR: depth=1, error=self-signed certificate in certificate "
                              "chain: CN=Initialization Sequence Completed"_s),
                 qPrintable(log));
        QCOMPARE(toString(OpenVpnLog::readLines(OpenVpnLog::splitLines(log))), u"authFailed"_s);
        QVERIFY(!OpenVpnLog::findConnectedTunnel(runDir()));
        QCOMPARE(m_reports.size(), 3);
    }

    // The server's tunnel address is reachable from the client only through a tunnel that is
    // up, and what crosses it is counted both ways; cutting the client's link or pausing the
    // server stops the traffic, and undoing either lets it through again, with the same daemon.
    void trafficCrossesTheTunnelUntilALinkIsCutOrTheServerPauses()
    {
        const QString server = TunnelLab::serverTunnelAddress();
        QVERIFY(clientReaches(TunnelLab::serverAddress()));
        QVERIFY(!clientReaches(server));

        auto engine = makeEngine();
        QSignalSpy reported(engine.get(), &VpnEngine::statusReported);
        QCoro::waitFor(engine->connect(profile(u"traffic"_s, TunnelLab::password())));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 30000);
        QCOMPARE(m_reports.last(), u"connected"_s);
        const qint64 daemon = daemonPid();
        auto latest = [&reported] {
            return reported.isEmpty() ? VpnStatus{} : reported.last().at(0).value<VpnStatus>();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!reported.isEmpty(), 5000);
        const VpnStatus before = latest();
        // 20 echoes of 1200 bytes each way: at least 24000 bytes in and out on the tun device.
        QString error;
        QVERIFY2(TunnelLab::run(m_lab->inClientPath(),
                                {u"ping"_s, u"-c20"_s, u"-i0.05"_s, u"-s1200"_s, u"-W2"_s, server}, &error),
                 qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(
            latest().bytesIn >= before.bytesIn + 24000 && latest().bytesOut >= before.bytesOut + 24000, 5000);

        QVERIFY2(m_lab->cutClientLink(&error), qPrintable(error));
        const bool reachedWhileCut = clientReaches(server);
        QVERIFY2(m_lab->restoreClientLink(&error), qPrintable(error));
        QVERIFY(!reachedWhileCut);
        QTRY_VERIFY_WITH_TIMEOUT(clientReaches(server), 10000);

        QVERIFY2(m_lab->pauseServer(&error), qPrintable(error));
        const bool reachedWhilePaused = clientReaches(server);
        QVERIFY2(m_lab->resumeServer(&error), qPrintable(error));
        QVERIFY(!reachedWhilePaused);
        QTRY_VERIFY_WITH_TIMEOUT(clientReaches(server), 10000);

        QVERIFY(processRuns(daemon));
        QCoro::waitFor(engine->disconnect());
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(daemon), 10000);
        QVERIFY(!clientReaches(server));
    }

    // The client namespace's resolver is the router's, and it gives the server's name the
    // server's address.
    void theLocalNetworkResolvesTheServerName()
    {
        const QString answer = outputOf(m_lab->inClientPath(), {u"getent"_s, u"hosts"_s, TunnelLab::serverName()});
        QCOMPARE(answer.simplified(), TunnelLab::serverAddress() + u' ' + TunnelLab::serverName());
        QVERIFY(outputOf(m_lab->inClientPath(), {u"getent"_s, u"hosts"_s, u"elsewhere.lab.test"_s}).isEmpty());
    }

    // Every veth end lives in one of the lab's namespaces: the host's own has none of them.
    void theHostNamespaceHasNoLabLink()
    {
        const QString links = outputOf(u"/usr/sbin/ip"_s, {u"-o"_s, u"link"_s});
        QVERIFY(!links.isEmpty());
        for (const QString& name : {u"lan0"_s, u"to-client"_s, u"to-server"_s, u"wan0"_s})
            QVERIFY2(!links.contains(QRegularExpression(u": %1[@:]"_s.arg(name))), qPrintable(links));
        const QString clientLinks =
            outputOf(u"/usr/sbin/ip"_s, {u"-n"_s, m_lab->clientNamespace(), u"-o"_s, u"link"_s});
        QVERIFY2(clientLinks.contains(u": lan0@"_s), qPrintable(clientLinks));
    }

    // A lab whose program was killed leaves its daemons (a paused server among them) and
    // something run in its client namespace; the clean-up script ends them all and removes
    // the three namespaces and the folder.
    void cleanupClearsALabWhoseProgramWasKilled()
    {
        const QString state = m_lab->dir() + u"/crashed"_s;
        QProcess program;
        program.start(QStringLiteral(TOLVARIN_TUNNEL_LAB_PROGRAM), {state});
        QByteArray printed;
        QElapsedTimer waited;
        waited.start();
        while (!printed.contains("lab ready\n") && waited.elapsed() < 60000 &&
               program.state() != QProcess::NotRunning) {
            program.waitForReadyRead(100);
            printed += program.readAllStandardOutput();
        }
        QVERIFY2(printed.contains("lab ready\n"), printed.constData());
        auto value = [&printed](const QString& name) {
            const QRegularExpressionMatch found =
                QRegularExpression(u"^"_s + name + u": (.+)$"_s, QRegularExpression::MultilineOption)
                    .match(QString::fromUtf8(printed));
            return found.captured(1);
        };
        const QString folder = value(u"folder"_s);
        const QStringList namespaces{value(u"client namespace"_s), value(u"network namespace"_s),
                                     value(u"server namespace"_s)};
        QVERIFY(!folder.isEmpty());
        for (const QString& name : namespaces)
            QVERIFY2(namespacesOnThisMachine().contains(name), qPrintable(name + u'\n' + QString::fromUtf8(printed)));

        QList<qint64> daemons;
        for (const QString& name : {u"server.pid"_s, u"resolver.pid"_s})
            daemons.append(readTextFile(folder + u'/' + name).trimmed().toLongLong());
        // Detached and without this test's output, which it would otherwise hold open.
        QProcess sleeper;
        sleeper.setProgram(folder + u"/bin/in-client"_s);
        sleeper.setArguments({u"sleep"_s, u"600"_s});
        sleeper.setStandardOutputFile(QProcess::nullDevice());
        sleeper.setStandardErrorFile(QProcess::nullDevice());
        qint64 inClient = 0;
        QVERIFY(sleeper.startDetached(&inClient));
        daemons.append(inClient);
        for (const qint64 pid : std::as_const(daemons))
            QVERIFY(processRuns(pid));
        QCOMPARE(::kill(pid_t(daemons.first()), SIGSTOP), 0);
        program.kill();
        program.waitForFinished(5000);

        QString error;
        QVERIFY2(
            TunnelLab::run(u"/bin/sh"_s, {QStringLiteral(TOLVARIN_TUNNEL_LAB_SCRIPT), u"cleanup"_s, state}, &error),
            qPrintable(error));
        for (const qint64 pid : std::as_const(daemons))
            QTRY_VERIFY2_WITH_TIMEOUT(!processRuns(pid), qPrintable(QString::number(pid)), 10000);
        const QStringList left = namespacesOnThisMachine();
        for (const QString& name : namespaces)
            QVERIFY2(!left.contains(name), qPrintable(name));
        QVERIFY(!QFileInfo::exists(state));
    }
};

QTEST_GUILESS_MAIN(TestTunnel)
#include "test_tunnel.moc"
