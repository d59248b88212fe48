// The Linux engine against OpenVPN 2.6: server and client in a network namespace the test
// makes. The client runs as root, so the engine runs its scripts without pkexec; its run
// directory is nobody's, so the daemon's files are made for a user who is not root.

#include "qprocess_runner.h"
#include "stand_ins.h"
#include "tunnel_lab.h"
#include "utilities/vpn_engine_linux.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace std::chrono_literals;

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
};

QTEST_GUILESS_MAIN(TestTunnel)
#include "test_tunnel.moc"
