// The Linux engine against OpenVPN 2.6 in the lab's three namespaces (client, local network,
// server) that the test makes, and the lab itself: traffic crosses the tunnel, the link cut and
// the paused server stop it, the resolver answers, and the clean-up script clears a lab whose
// program was killed. The client runs as root, so the engine runs its scripts without pkexec;
// its run directory is nobody's, so the daemon's files are made for a user who is not root.

#include "qprocess_runner.h"
#include "stand_ins.h"
#include "tunnel_lab.h"
#include "vpn/engine/vpn_engine_linux.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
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
    for (const QString& line :
         outputOf(QStringLiteral("/usr/sbin/ip"), {QStringLiteral("netns"), QStringLiteral("list")})
             .split(u'\n', Qt::SkipEmptyParts))
        names.append(line.section(u' ', 0, 0));
    return names;
}
} // namespace

class TestTunnel : public QObject {
    Q_OBJECT
private:
    QProcessRunner m_runner;
    StartedTunnelLab m_started;
    TunnelLab* m_lab = nullptr;
    QStringList m_reports;

    std::unique_ptr<LinuxVpnEngine> makeEngine()
    {
        LinuxVpnEngineOptions options;
        options.install.searchList = {m_lab->wrapperPath()};
        options.install.dataHome = m_lab->dir() + QStringLiteral("/data");
        // Root's directory as the engine uses it, inside the lab so runs never collide.
        options.install.runBase = runBase();
        options.install.runOwner = 0;
        options.install.uid = StandInLab::standInUid;
        // Left open: the engine asks `id -u` and, as root, runs the scripts directly.
        options.runsAsRoot = std::nullopt;
        options.engine.pollInterval = 100ms;
        options.engine.pollLimit = 30s;
        options.engine.followInterval = 200ms;
        options.engine.runner = &m_runner;
        auto engine = std::make_unique<LinuxVpnEngine>(options);
        QCoro::waitFor(engine->initialize([this](VPNStage stage, QString message) {
            m_reports.append(message.isEmpty() ? toString(stage) : toString(stage) + QStringLiteral(": ") + message);
        }));
        return engine;
    }

    std::shared_ptr<const OpenVpnProfile> profile(const QString& name, const QString& password,
                                                  const QString& extra = {})
    {
        return std::make_shared<OpenVpnProfile>(name, m_lab->clientProfile() + extra, TunnelLab::username(), password);
    }

    QString runBase() const { return m_lab->dir() + QStringLiteral("/run/tolvarin-vpn"); }

    QString runDir() const { return runBase() + u'/' + QString::number(StandInLab::standInUid); }
    QString runFile(const QString& name, const QString& extension) const
    {
        return runDir() + QStringLiteral("/tolvarin-") + name + extension;
    }
    QString pidPath(const QString& name) const { return runFile(name, QStringLiteral(".pid")); }
    QString logPath(const QString& name) const { return runFile(name, QStringLiteral(".log")); }

    // One ping from the client namespace, waiting a second for the answer.
    bool clientReaches(const QString& address) const
    {
        QString ignored;
        return TunnelLab::run(m_lab->inClientPath(),
                              {QStringLiteral("ping"), QStringLiteral("-c1"), QStringLiteral("-W1"), address},
                              &ignored);
    }

private slots:
    void initTestCase()
    {
        m_started = startTunnelLab();
        if (!m_started.skip.isEmpty())
            QSKIP(qPrintable(QStringLiteral("real-tunnel tests skipped: ") + m_started.skip));
        if (!m_started.error.isEmpty())
            QFAIL(qPrintable(m_started.error));
        m_lab = m_started.lab.get();
        QVERIFY(QDir().mkpath(m_lab->dir() + QStringLiteral("/run")));
        QVERIFY2(QFileInfo(QStringLiteral("/usr/bin/ping")).isExecutable(),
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

    void goodProfileConnectsAndDisconnectStopsIt()
    {
        auto engine = makeEngine();
        QCoro::waitFor(engine->connect(profile(QStringLiteral("good"), TunnelLab::password())));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 30000);
        // As root the scripts run without pkexec: no prompt, so no `authorizing`.
        QCOMPARE(m_reports,
                 (QStringList{QStringLiteral("prepare"), QStringLiteral("connecting"), QStringLiteral("connected")}));
        const qint64 daemon = readTextFile(pidPath(QStringLiteral("good"))).trimmed().toLongLong();
        QVERIFY(processRuns(daemon));
        QTest::qWait(600); // a few watch ticks find it alive
        QCOMPARE(m_reports.size(), 3);
        // OpenVPN wrote both files into the ones root made: still root's to write, the user's to read.
        const QString user = QStringLiteral("%1:%1").arg(StandInLab::standInUid);
        for (const QString& path :
             {logPath(QStringLiteral("good")), pidPath(QStringLiteral("good"))}) {
            const QFileInfo file(path);
            QVERIFY2(file.size() > 0, qPrintable(path));
            QVERIFY2(
                !(file.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)),
                qPrintable(path));
            QVERIFY2(canOpenAs(user, path, QIODevice::ReadOnly), qPrintable(path));
            QVERIFY2(!canOpenAs(user, path, QIODevice::Append), qPrintable(path));
            QVERIFY2(!canOpenAs(QStringLiteral("1:1"), path, QIODevice::ReadOnly), qPrintable(path));
        }

        QCoro::waitFor(engine->disconnect());
        QCOMPARE(m_reports.last(), QStringLiteral("disconnected"));
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(daemon), 10000);
        QCOMPARE(m_reports.size(), 4);
    }

    void wrongPasswordGivesTheCertificateMessage()
    {
        auto engine = makeEngine();
        QCoro::waitFor(engine->connect(profile(QStringLiteral("wrong"), QStringLiteral("wrong-password"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 30000);
        QCOMPARE(m_reports.last(), QStringLiteral("error: engineCertificateRefused"));
    }

    void malformedProfileGivesTheStartFailure()
    {
        auto engine = makeEngine();
        QCoro::waitFor(engine->connect(
            profile(QStringLiteral("malformed"), TunnelLab::password(), QStringLiteral("proto no-such-protocol\n"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 30000);
        QCOMPARE(m_reports.last(), QStringLiteral("error: engineStartFailed"));
    }

    void killedDaemonIsReportedDisconnected()
    {
        auto engine = makeEngine();
        QCoro::waitFor(engine->connect(profile(QStringLiteral("killed"), TunnelLab::password())));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 30000);
        QCOMPARE(m_reports.last(), QStringLiteral("connected"));
        const qint64 daemon = readTextFile(pidPath(QStringLiteral("killed"))).trimmed().toLongLong();
        QVERIFY(daemon > 0);
        QCOMPARE(::kill(pid_t(daemon), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 4, 10000);
        QCOMPARE(m_reports.last(), QStringLiteral("disconnected"));
    }

    // A server that answers at the profile's remote with a certificate from an authority named
    // like the connected marker: the refusal is read as such, its daemon (which OpenVPN would
    // keep retrying as root) is stopped, and its log is never taken for a tunnel that is up.
    void certificateNamedLikeTheMarkerIsRefused()
    {
        QString error;
        QVERIFY2(m_lab->startImpostor(&error), qPrintable(error));
        auto engine = makeEngine();
        QCoro::waitFor(engine->connect(std::make_shared<OpenVpnProfile>(
            QStringLiteral("impostor"), m_lab->clientProfile(TunnelLab::impostorPort), TunnelLab::username(),
            TunnelLab::password())));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 30000);
        QCOMPARE(m_reports.last(), QStringLiteral("error: engineCertificateRefused"));
        const qint64 daemon = readTextFile(pidPath(QStringLiteral("impostor"))).trimmed().toLongLong();
        QVERIFY(daemon > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(daemon), 15000);

        const QString log = readTextFile(logPath(QStringLiteral("impostor")));
        QVERIFY2(log.contains(QStringLiteral("VERIFY ERROR: depth=1, error=self-signed certificate in certificate "
                                             "chain: CN=Initialization Sequence Completed")),
                 qPrintable(log));
        QCOMPARE(toString(OpenVpnLog::readLines(OpenVpnLog::splitLines(log))), QStringLiteral("authFailed"));
        const std::optional<FoundTunnel> found = OpenVpnLog::findConnectedTunnel(runDir());
        QVERIFY(!found || found->configName != QStringLiteral("tolvarin-impostor"));
        QCOMPARE(m_reports.size(), 3);
    }

    // The server's tunnel address is reachable from the client only through a tunnel that is
    // up; cutting the client's link or pausing the server stops the traffic, and undoing either
    // lets it through again, with the same daemon.
    void trafficCrossesTheTunnelUntilALinkIsCutOrTheServerPauses()
    {
        const QString server = TunnelLab::serverTunnelAddress();
        QVERIFY(clientReaches(TunnelLab::serverAddress()));
        QVERIFY(!clientReaches(server));

        auto engine = makeEngine();
        QCoro::waitFor(engine->connect(profile(QStringLiteral("traffic"), TunnelLab::password())));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 30000);
        QCOMPARE(m_reports.last(), QStringLiteral("connected"));
        const qint64 daemon = readTextFile(pidPath(QStringLiteral("traffic"))).trimmed().toLongLong();
        QVERIFY(clientReaches(server));

        QString error;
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
        const QString answer = outputOf(m_lab->inClientPath(),
                                        {QStringLiteral("getent"), QStringLiteral("hosts"), TunnelLab::serverName()});
        QCOMPARE(answer.simplified(), TunnelLab::serverAddress() + u' ' + TunnelLab::serverName());
        QVERIFY(outputOf(m_lab->inClientPath(),
                         {QStringLiteral("getent"), QStringLiteral("hosts"), QStringLiteral("elsewhere.lab.test")})
                    .isEmpty());
    }

    // Every veth end lives in one of the lab's namespaces: the host's own has none of them.
    void theHostNamespaceHasNoLabLink()
    {
        const QString links = outputOf(QStringLiteral("/usr/sbin/ip"), {QStringLiteral("-o"), QStringLiteral("link")});
        QVERIFY(!links.isEmpty());
        for (const QString& name :
             {QStringLiteral("lan0"), QStringLiteral("to-client"), QStringLiteral("to-server"), QStringLiteral("wan0")})
            QVERIFY2(!links.contains(QRegularExpression(QStringLiteral(": %1[@:]").arg(name))), qPrintable(links));
        const QString clientLinks =
            outputOf(QStringLiteral("/usr/sbin/ip"),
                     {QStringLiteral("-n"), m_lab->clientNamespace(), QStringLiteral("-o"), QStringLiteral("link")});
        QVERIFY2(clientLinks.contains(QStringLiteral(": lan0@")), qPrintable(clientLinks));
    }

    // A lab whose program was killed leaves its daemons (a paused server among them) and
    // something run in its client namespace; the clean-up script ends them all and removes
    // the three namespaces and the folder.
    void cleanupClearsALabWhoseProgramWasKilled()
    {
        const QString state = m_lab->dir() + QStringLiteral("/crashed");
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
        const QString folder = value(QStringLiteral("folder"));
        const QStringList namespaces{value(QStringLiteral("client namespace")),
                                     value(QStringLiteral("network namespace")),
                                     value(QStringLiteral("server namespace"))};
        QVERIFY(!folder.isEmpty());
        for (const QString& name : namespaces)
            QVERIFY2(namespacesOnThisMachine().contains(name), qPrintable(name + u'\n' + QString::fromUtf8(printed)));

        QList<qint64> daemons;
        for (const QString& name : {QStringLiteral("server.pid"), QStringLiteral("resolver.pid")})
            daemons.append(readTextFile(folder + u'/' + name).trimmed().toLongLong());
        // Detached and without this test's output, which it would otherwise hold open.
        QProcess sleeper;
        sleeper.setProgram(folder + QStringLiteral("/bin/in-client"));
        sleeper.setArguments({QStringLiteral("sleep"), QStringLiteral("600")});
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
        QVERIFY2(TunnelLab::run(QStringLiteral("/bin/sh"),
                                {QStringLiteral(TOLVARIN_TUNNEL_LAB_SCRIPT), QStringLiteral("cleanup"), state}, &error),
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
