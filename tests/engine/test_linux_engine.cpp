// The Linux engine against a fake process runner: how it runs the root helper (the arguments,
// the framed profile and credentials on standard input, pkexec or directly as root), what each
// of the helper's exit statuses tells the user, the stop before every start, adoption from the
// run directory without the helper, and the traffic figures read from the status file. The real
// helper and OpenVPN are in test_tunnel.

#include "support/fake_platform.h"
#include "support/fake_process_runner.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"
#include "vpn/engine/openvpn_config.h"
#include "vpn/engine/vpn_engine_linux.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<ElevationCheck>)

namespace {
const QString helper = u"/usr/libexec/tolvarin-vpn/tolvarin-vpn-helper"_s;
const QString pkexec = u"/usr/bin/pkexec"_s;
const QString ps = u"/bin/ps"_s;
const QString completed = u"2027-01-02 14:00:00 Initialization Sequence Completed\n"_s;
constexpr uint user = 4242;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

QByteArray statusFile(quint64 in, quint64 out)
{
    return "OpenVPN STATISTICS\nUpdated,2027-01-02 14:00:05\nTUN/TAP read bytes," + QByteArray::number(out) +
           "\nTUN/TAP write bytes," + QByteArray::number(in) + "\nTCP/UDP read bytes,1\nTCP/UDP write bytes,1\n" +
           "Auth read bytes,1\nEND\n";
}
} // namespace

Q_DECLARE_METATYPE(KillSwitchSetting)

class TestLinuxEngine : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_runBase;
    std::unique_ptr<FakeProcessRunner> m_runner;
    QStringList m_reports;
    // What the helper answers to start and stop; ps answers that the PID file's process is OpenVPN.
    int m_startStatus = 0;
    int m_stopStatus = 0;
    QByteArray m_helperError;

    QString runFile(const QString& extension) const
    {
        return m_runBase->filePath(QString::number(user) + u'/' + helperTunnelName + extension);
    }

    LinuxVpnEngineOptions options(bool root = true)
    {
        LinuxVpnEngineOptions options;
        options.install.searchList = {u"/bin/sh"_s}; // any file: the helper finds its own
        options.install.runBase = m_runBase->path();
        options.install.uid = user;
        options.helperPath = helper;
        options.pkexecPath = pkexec;
        options.runsAsRoot = root;
        options.engine.pollInterval = 10ms;
        options.engine.pollLimit = 2000ms;
        options.engine.followInterval = 20ms;
        options.engine.statusInterval = 20ms;
        options.engine.failedDaemonGrace = 20ms;
        options.engine.watchLogFile = false;
        options.engine.psPath = ps;
        options.engine.runner = m_runner.get();
        return options;
    }

    std::unique_ptr<LinuxVpnEngine> initialized(LinuxVpnEngineOptions engineOptions)
    {
        auto engine = std::make_unique<LinuxVpnEngine>(std::move(engineOptions));
        QCoro::waitFor(engine->initialize([this](VPNStage stage, QString message) {
            m_reports.append(message.isEmpty() ? toString(stage) : toString(stage) + u": "_s + message);
        }));
        return engine;
    }

    static std::shared_ptr<const OpenVpnProfile> profile(QString username = u"ann"_s)
    {
        return std::make_shared<OpenVpnProfile>(u"de fra/1"_s, u"client\nremote 10.0.0.1 1194\nup /x\n"_s,
                                                std::move(username), u"s3cret"_s);
    }

    // The helper's runs among all runs, as "verb arguments…" after the program.
    QList<FakeProcessRunner::Run> helperRuns() const
    {
        QList<FakeProcessRunner::Run> runs;
        for (const FakeProcessRunner::Run& run : m_runner->runs) {
            if (run.program != ps)
                runs.append(run);
        }
        return runs;
    }

    // A start the helper accepted: OpenVPN would have made its PID file and log by now.
    void bringUp() const
    {
        writeFile(runFile(u".pid"_s), "4321\n");
        writeFile(runFile(u".log"_s), completed.toUtf8());
    }

private slots:
    void init()
    {
        m_runBase = std::make_unique<QTemporaryDir>();
        QVERIFY(m_runBase->isValid());
        m_runner = std::make_unique<FakeProcessRunner>();
        m_reports.clear();
        m_startStatus = 0;
        m_stopStatus = 0;
        m_helperError.clear();
        m_runner->answer = [this](const FakeProcessRunner::Run& run) {
            if (run.program == ps)
                return FakeProcessRunner::exited(0, {}, "S openvpn\n");
            if (run.arguments.contains(u"stop"_s)) {
                QFile::remove(runFile(u".pid"_s));
                return FakeProcessRunner::exited(m_stopStatus, m_helperError);
            }
            return FakeProcessRunner::exited(m_startStatus, m_helperError);
        };
    }

    void cleanup()
    {
        m_runner.reset();
        Platform::reset();
    }

    void theTunnelIsAlwaysCalledTunnel()
    {
        LinuxVpnEngine engine(options());
        QCOMPARE(engine.tunnelNameFor(*profile()), u"tunnel"_s);
        QVERIFY(engine.reportsTraffic());
    }

    // As root the helper is run directly (through a launcher when one is named) and told the
    // user; otherwise pkexec runs it with the verb alone, and the helper learns the user from pkexec.
    void howTheHelperIsRun_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<QString>("launcher");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QStringList>("stop");
        const QString uid = QString::number(user);
        QTest::newRow("root") << true << QString() << helper << QStringList{u"start"_s, u"--uid"_s, uid}
                              << QStringList{u"stop"_s, u"--uid"_s, uid};
        QTest::newRow("root through a launcher")
            << true << u"/lab/in-client"_s << u"/lab/in-client"_s << QStringList{helper, u"start"_s, u"--uid"_s, uid}
            << QStringList{helper, u"stop"_s, u"--uid"_s, uid};
        QTest::newRow("a user, through pkexec")
            << false << QString() << pkexec << QStringList{helper, u"start"_s} << QStringList{helper, u"stop"_s};
    }

    void howTheHelperIsRun()
    {
        QFETCH(bool, root);
        QFETCH(QString, launcher);
        QFETCH(QString, program);
        QFETCH(QStringList, start);
        QFETCH(QStringList, stop);
        LinuxVpnEngineOptions engineOptions = options(root);
        engineOptions.helperLauncher = launcher;
        auto engine = initialized(engineOptions);
        QCoro::waitFor(engine->connect(profile()));
        bringUp();
        QTRY_COMPARE(m_reports.last(), u"connected"_s);
        QCoro::waitFor(engine->disconnect());

        const QList<FakeProcessRunner::Run> runs = helperRuns();
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs[0].program, program);
        QCOMPARE(runs[0].arguments, start);
        // What the client checked, without the directive the check dropped; no path, no file.
        QCOMPARE(runs[0].standardInput, QByteArray("profile 28\nclient\nremote 10.0.0.1 1194\n\n"
                                                   "username 3\nann\npassword 6\ns3cret\nkillswitch 3\noff\nend\n"));
        QCOMPARE(runs[1].program, program);
        QCOMPARE(runs[1].arguments, stop);
        QCOMPARE(runs[1].standardInput, QByteArray());
        QCOMPARE(m_reports.last(), u"disconnected"_s);
    }

    // Lengths count bytes, not characters; the bytes go as they are.
    void theFrameCountsBytes()
    {
        const StartPlan plan{helperTunnelName, QByteArray("client\n"), u"安妮"_s, u"p\u00e4ss word"_s, {}};
        QCOMPARE(helperStartInput(plan, {}), QByteArray("profile 7\nclient\n\nusername 6\n\xe5\xae\x89\xe5\xa6\xae\n"
                                                        "password 10\np\xc3\xa4ss word\nkillswitch 3\noff\nend\n"));
        const StartPlan empty{helperTunnelName, QByteArray(), QString(), QString(), {}};
        QCOMPARE(helperStartInput(empty, {}),
                 QByteArray("profile 0\n\nusername 0\n\npassword 0\n\nkillswitch 3\noff\nend\n"));
    }

    // The kill switch's fields after the password: the control plane only goes with the switch on.
    void theStartCarriesTheKillSwitch_data()
    {
        QTest::addColumn<KillSwitchSetting>("setting");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("off") << KillSwitchSetting{false, true, u"cp.example.com"_s} << "killswitch 3\noff\nend\n"_ba;
        QTest::newRow("on") << KillSwitchSetting{true, false, u"cp.example.com"_s}
                            << "killswitch 2\non\ncontrol-plane 14\ncp.example.com\nend\n"_ba;
        QTest::newRow("on with the local network")
            << KillSwitchSetting{true, true, u"10.0.0.5"_s}
            << "killswitch 16\non local-network\ncontrol-plane 8\n10.0.0.5\nend\n"_ba;
        QTest::newRow("on, no control plane known") << KillSwitchSetting{true, false, {}} << "killswitch 2\non\nend\n"_ba;
    }
    void theStartCarriesTheKillSwitch()
    {
        QFETCH(KillSwitchSetting, setting);
        QFETCH(QByteArray, tail);
        LinuxVpnEngineOptions engineOptions = options();
        engineOptions.killSwitch = setting;
        auto engine = initialized(std::move(engineOptions));
        QCoro::waitFor(engine->connect(profile()));
        const QByteArray input = helperRuns().first().standardInput;
        QVERIFY2(input.endsWith("password 6\ns3cret\n" + tail), input.constData());
    }

    // The block stays through a drop and the stop before the reconnect's start; the user's
    // disconnect lifts it after the stop, and only with the switch on.
    void theKillSwitchHoldsUntilTheDisconnect_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("verbs");
        QTest::newRow("on") << true << QStringList{u"start"_s, u"stop"_s, u"start"_s, u"stop"_s, u"unblock"_s};
        QTest::newRow("off") << false << QStringList{u"start"_s, u"stop"_s, u"start"_s, u"stop"_s};
    }
    void theKillSwitchHoldsUntilTheDisconnect()
    {
        QFETCH(bool, on);
        QFETCH(QStringList, verbs);
        LinuxVpnEngineOptions engineOptions = options();
        engineOptions.killSwitch.on = on;
        auto engine = initialized(std::move(engineOptions));
        QSignalSpy changes(engine.get(), &VpnEngine::trafficBlockChanged);
        QCoro::waitFor(engine->connect(profile()));
        bringUp();
        QTRY_COMPARE(m_reports.last(), u"connected"_s);
        QCOMPARE(engine->holdsTrafficBlock(), on);
        // OpenVPN killed: the PID file names nothing alive.
        m_runner->answer = [previous = m_runner->answer](const FakeProcessRunner::Run& run) {
            return run.program == ps ? FakeProcessRunner::exited(1) : previous(run);
        };
        QTRY_COMPARE(m_reports.last(), u"disconnected"_s);
        QCOMPARE(engine->holdsTrafficBlock(), on);
        QCoro::waitFor(engine->connect(profile()));
        QCOMPARE(engine->holdsTrafficBlock(), on);
        bringUp();
        QCoro::waitFor(engine->disconnect());
        QVERIFY(!engine->holdsTrafficBlock());
        QStringList seen;
        for (const FakeProcessRunner::Run& run : helperRuns())
            seen.append(run.arguments.first());
        QCOMPARE(seen, verbs);
        QCOMPARE(changes.size(), on ? 2 : 0);
    }

    // Switched off while it holds: lifted at once, with no stop of the tunnel.
    void switchingTheKillSwitchOffLiftsTheBlockAtOnce()
    {
        LinuxVpnEngineOptions engineOptions = options();
        engineOptions.killSwitch.on = true;
        auto engine = initialized(std::move(engineOptions));
        QCoro::waitFor(engine->connect(profile()));
        bringUp();
        QTRY_COMPARE(m_reports.last(), u"connected"_s);
        engine->setKillSwitch({true, true, {}}); // still on: nothing to lift
        QCOMPARE(helperRuns().size(), 1);
        engine->setKillSwitch({});
        QTRY_VERIFY(!engine->holdsTrafficBlock());
        QCOMPARE(helperRuns().size(), 2);
        QCOMPARE(helperRuns().last().arguments, (QStringList{u"unblock"_s, u"--uid"_s, QString::number(user)}));
        QCOMPARE(m_reports.last(), u"connected"_s);
    }

    // Every status of the helper's start, as the user reads it and as the log keeps it.
    void whatEachStartStatusTells_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("usage") << true << 64 << u"engineStartFailed"_s;
        QTest::newRow("input refused") << true << 65 << u"engineStartFailed"_s;
        QTest::newRow("profile refused") << true << 66 << u"engineUnsafeProfile"_s;
        QTest::newRow("a tunnel runs") << true << 67 << u"engineStartFailed"_s;
        QTest::newRow("unsafe OpenVPN") << true << 69 << u"engineUnsafeProgram"_s;
        QTest::newRow("unsafe run directory") << true << 70 << u"engineDirectoriesFailed"_s;
        QTest::newRow("OpenVPN refused to start") << true << 71 << u"engineStartFailed"_s;
        QTest::newRow("not root") << true << 77 << u"engineStartFailed"_s;
        QTest::newRow("pkexec: not authorised") << false << 126 << u"engineNotAuthorized"_s;
        QTest::newRow("pkexec: no agent, or dismissed") << false << 127 << u"engineNotAuthorized"_s;
        // Run directly, 126 and 127 are not pkexec's.
        QTest::newRow("root: 126 is no refusal") << true << 126 << u"engineStartFailed"_s;
        QTest::newRow("pkexec: a helper status") << false << 66 << u"engineUnsafeProfile"_s;
    }

    void whatEachStartStatusTells()
    {
        QFETCH(bool, root);
        QFETCH(int, status);
        QFETCH(QString, message);
        m_startStatus = status;
        m_helperError = "tolvarin-vpn-helper: the reason\n";
        auto engine = initialized(options(root));
        LogCapture log;
        QCoro::waitFor(engine->connect(profile()));
        QCOMPARE(m_reports,
                 (QStringList{u"prepare"_s, root ? u"connecting"_s : u"authorizing"_s, u"error: "_s + message}));
        QVERIFY2(log.contains(u"LinuxVpnEngine: the helper's start exited %1 — "
                              "tolvarin-vpn-helper: the reason"_s.arg(status)),
                 qPrintable(log.lines().join(u'\n')));
        QVERIFY(!engine->isWatching());
    }

    // OpenVPN exited before the helper saw it run: its log says why, when it says anything.
    void anOpenVpnThatExitedAtOnceIsToldByItsLog_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("message");
        QTest::newRow("credentials refused")
            << QByteArray("2027-01-02 14:00:00 AUTH: Received control message: AUTH_FAILED\n"
                          "2027-01-02 14:00:00 SIGTERM[soft,auth-failure] received, process exiting\n")
            << u"engineCertificateRefused"_s;
        QTest::newRow("options error") << QByteArray("2027-01-02 14:00:00 Options error: --proto: unknown protocol\n"
                                                     "2027-01-02 14:00:00 Use --help for more information.\n")
                                       << u"engineStartFailed"_s;
        QTest::newRow("no log") << QByteArray() << u"engineStartFailed"_s;
    }

    void anOpenVpnThatExitedAtOnceIsToldByItsLog()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, message);
        m_startStatus = 71;
        if (!log.isEmpty())
            writeFile(runFile(u".log"_s), log);
        auto engine = initialized(options());
        QCoro::waitFor(engine->connect(profile()));
        QCOMPARE(m_reports.last(), u"error: "_s + message);
    }

    void aHelperThatCannotRunIsAFailedStart()
    {
        m_runner->answer = [](const FakeProcessRunner::Run&) {
            ProcessResult result;
            result.error = u"No such file or directory"_s;
            return result;
        };
        auto engine = initialized(options());
        LogCapture log;
        QCoro::waitFor(engine->connect(profile()));
        QCOMPARE(m_reports.last(), u"error: engineStartFailed"_s);
        QVERIFY(log.contains(u"LinuxVpnEngine: could not run the helper's start — No such file or "
                             "directory"_s));
    }

    // The helper returns once OpenVPN has written its PID, by which time the tunnel may be up: the
    // log is read at once, not a poll interval later (a tap in between would find it still busy).
    void aTunnelUpWhenTheHelperReturnsIsReportedAtOnce()
    {
        const auto helperAnswer = m_runner->answer;
        m_runner->answer = [&](const FakeProcessRunner::Run& run) {
            if (run.arguments.contains(u"start"_s))
                bringUp();
            return helperAnswer(run);
        };
        LinuxVpnEngineOptions engineOptions = options();
        engineOptions.engine.pollInterval = 10s;
        engineOptions.engine.pollLimit = 60s;
        engineOptions.engine.watchLogFile = true;
        auto engine = initialized(engineOptions);
        QCoro::waitFor(engine->connect(profile()));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.last(), u"connected"_s, 2000);
    }

    // One tunnel per user: whatever runs goes first, so the helper never has to refuse a second.
    void aTunnelThatRunsIsStoppedBeforeTheStart_data()
    {
        QTest::addColumn<bool>("pidFile");
        QTest::addColumn<QStringList>("verbs");
        QTest::newRow("nothing runs") << false << QStringList{u"start"_s};
        QTest::newRow("a PID file from before") << true << QStringList{u"stop"_s, u"start"_s};
    }

    void aTunnelThatRunsIsStoppedBeforeTheStart()
    {
        QFETCH(bool, pidFile);
        QFETCH(QStringList, verbs);
        if (pidFile)
            writeFile(runFile(u".pid"_s), "4321\n");
        auto engine = initialized(options());
        QCoro::waitFor(engine->connect(profile()));
        QStringList seen;
        for (const FakeProcessRunner::Run& run : helperRuns())
            seen.append(run.arguments.first());
        QCOMPARE(seen, verbs);
    }

    // A reconnect and a switch to another server: each start follows a stop of the tunnel before.
    void everyFurtherStartFollowsAStop()
    {
        auto engine = initialized(options());
        QCoro::waitFor(engine->connect(profile()));
        bringUp();
        QTRY_COMPARE(m_reports.last(), u"connected"_s);
        QCoro::waitFor(
            engine->connect(std::make_shared<OpenVpnProfile>(u"jp"_s, u"client\n"_s, u"ann"_s, u"s3cret"_s)));
        QStringList seen;
        for (const FakeProcessRunner::Run& run : helperRuns())
            seen.append(run.arguments.first());
        QCOMPARE(seen, (QStringList{u"start"_s, u"stop"_s, u"start"_s}));
        QVERIFY(helperRuns().last().standardInput.startsWith("profile 7\nclient\n\n"));
    }

    // A PID file that names something else: nothing was signalled, and there is nothing to stop.
    void aStopThatFindsNoTunnelOfTheUser()
    {
        auto engine = initialized(options());
        QCoro::waitFor(engine->connect(profile()));
        bringUp();
        QTRY_COMPARE(m_reports.last(), u"connected"_s);
        m_stopStatus = 68;
        LogCapture log;
        QCoro::waitFor(engine->disconnect());
        QCOMPARE(m_reports.last(), u"disconnected"_s);
        QVERIFY(log.contains(u"LinuxVpnEngine: the PID file names no tunnel of this user: nothing to "
                             "stop — tunnel"_s));
    }

    // After a restart of the client: the user-readable log and PID file tell, root is not asked.
    void aTunnelFoundAtStartIsAdoptedWithoutTheHelper()
    {
        bringUp();
        auto engine = initialized(options(false));
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"connected"_s}));
        QCOMPARE(engine->foundTunnel().value_or(FoundTunnel{}).configName, u"tunnel"_s);
        QVERIFY(helperRuns().isEmpty());
        QCOMPARE(m_runner->runs.first().arguments, (QStringList{u"-o"_s, u"stat=,comm="_s, u"-p"_s, u"4321"_s}));
        // Its traffic is read like a tunnel this run started.
        QSignalSpy reported(engine.get(), &VpnEngine::statusReported);
        writeFile(runFile(u".status"_s), statusFile(10, 20));
        QTRY_VERIFY(!reported.isEmpty());
        QCOMPARE(reported.last().at(0).value<VpnStatus>().bytesIn, 10u);
        QCoro::waitFor(engine->disconnect());
        QCOMPARE(helperRuns().size(), 1);
        QCOMPARE(helperRuns().first().arguments, (QStringList{helper, u"stop"_s}));
    }

    // A daemon that was killed (or crashed) left a log that ends connected; the helper's stop then
    // removed its PID file. Only a PID file that names a running OpenVPN is a tunnel.
    void aLogThatEndsConnectedIsNoTunnelWithoutItsDaemon_data()
    {
        QTest::addColumn<QByteArray>("pidFile"); // empty: none
        QTest::addColumn<QByteArray>("ps");
        QTest::newRow("no PID file") << QByteArray() << QByteArray("S openvpn\n");
        QTest::newRow("a garbled PID file") << QByteArray("12x\n") << QByteArray("S openvpn\n");
        QTest::newRow("the daemon is gone") << QByteArray("4321\n") << QByteArray();
        QTest::newRow("another program") << QByteArray("4321\n") << QByteArray("S sleep\n");
    }

    void aLogThatEndsConnectedIsNoTunnelWithoutItsDaemon()
    {
        QFETCH(QByteArray, pidFile);
        QFETCH(QByteArray, ps);
        writeFile(runFile(u".log"_s), completed.toUtf8());
        if (!pidFile.isEmpty())
            writeFile(runFile(u".pid"_s), pidFile);
        m_runner->answer = [ps](const FakeProcessRunner::Run&) { return FakeProcessRunner::exited(0, {}, ps); };
        auto engine = initialized(options());
        QCOMPARE(m_reports, QStringList{u"prepare"_s});
        QVERIFY(!engine->foundTunnel());
    }

    // Once a second while connected: the counters as OpenVPN last wrote them in whole; a file
    // being rewritten is skipped, and nothing is read once the tunnel is down.
    void trafficWhileConnected()
    {
        auto engine = initialized(options());
        QSignalSpy reported(engine.get(), &VpnEngine::statusReported);
        QCoro::waitFor(engine->connect(profile()));
        writeFile(runFile(u".status"_s), statusFile(1, 2)); // before connected: not read
        QTest::qWait(100);
        QVERIFY(reported.isEmpty());
        bringUp();
        QTRY_COMPARE(m_reports.last(), u"connected"_s);
        QTRY_VERIFY(!reported.isEmpty());
        auto last = [&reported] { return reported.isEmpty() ? VpnStatus{} : reported.last().at(0).value<VpnStatus>(); };
        QCOMPARE(last().bytesIn, 1u);
        QCOMPARE(last().bytesOut, 2u);

        writeFile(runFile(u".status"_s), statusFile(5000, 700).chopped(4)); // no END yet
        reported.clear();
        QTest::qWait(100);
        for (const QList<QVariant>& status : reported)
            QCOMPARE(status.at(0).value<VpnStatus>().bytesIn, 1u);
        writeFile(runFile(u".status"_s), statusFile(5000, 700));
        QTRY_COMPARE(last().bytesIn, 5000u);
        QCOMPARE(last().bytesOut, 700u);

        QCoro::waitFor(engine->disconnect());
        reported.clear();
        writeFile(runFile(u".status"_s), statusFile(9000, 900));
        QTest::qWait(100);
        QVERIFY(reported.isEmpty());
    }

    // polkit is asked about the helper's start before it runs: `authorizing` (the administrator
    // prompt) only when the prompt will show or nobody can say; otherwise `connecting`.
    void startSaysAuthorizingOnlyWhenAPromptMayShow_data()
    {
        QTest::addColumn<std::optional<ElevationCheck>>("answer"); // none: no authority registered
        QTest::addColumn<QString>("reported");
        QTest::newRow("authorized") << std::optional(ElevationCheck::authorized) << u"connecting"_s;
        QTest::newRow("challenge") << std::optional(ElevationCheck::challenge) << u"authorizing"_s;
        QTest::newRow("not authorized") << std::optional(ElevationCheck::notAuthorized) << u"authorizing"_s;
        QTest::newRow("no answer") << std::optional(ElevationCheck::unanswered) << u"authorizing"_s;
        QTest::newRow("no authority") << std::optional<ElevationCheck>() << u"authorizing"_s;
    }

    void startSaysAuthorizingOnlyWhenAPromptMayShow()
    {
        QFETCH(std::optional<ElevationCheck>, answer);
        QFETCH(QString, reported);
        FakeElevationAuthority* authority = nullptr;
        if (answer) {
            auto registered = std::make_unique<FakeElevationAuthority>();
            registered->answer = *answer;
            authority = registered.get();
            Platform::registerElevationAuthority(std::move(registered));
        }
        auto engine = initialized(options(false));
        QCoro::waitFor(engine->connect(profile()));
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, reported}));
        if (authority)
            QCOMPARE(authority->asked, QStringList{u"org.tolvarin.vpn.start"_s});
        QCOMPARE(helperRuns().size(), 1);
    }

    // A disconnect while polkit is still being asked: the helper is not run at all.
    void startAbandonedWhilePolkitIsAsked()
    {
        auto registered = std::make_unique<FakeElevationAuthority>();
        FakeElevationAuthority* authority = registered.get();
        authority->answer = ElevationCheck::challenge;
        authority->holds = true;
        Platform::registerElevationAuthority(std::move(registered));
        auto engine = initialized(options(false));
        bool connectReturned = false;
        collectInto(engine->connect(profile()), &connectReturned);
        QTRY_COMPARE(authority->asked.size(), 1);
        QCoro::waitFor(engine->disconnect());
        authority->release();
        QTRY_VERIFY(connectReturned);
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"disconnected"_s}));
        QVERIFY(helperRuns().isEmpty());
    }

    // A disconnect while the helper's start runs: once it returns, the tunnel it made is stopped.
    void startAbandonedWhileTheHelperRuns()
    {
        auto engine = initialized(options());
        m_runner->gate.hold();
        bool connectReturned = false;
        collectInto(engine->connect(profile()), &connectReturned);
        QTRY_COMPARE(helperRuns().size(), 1);
        bool disconnectReturned = false;
        collectInto(engine->disconnect(), &disconnectReturned);
        bringUp();
        m_runner->release();
        QTRY_VERIFY(connectReturned);
        QTRY_VERIFY(disconnectReturned);
        QStringList seen;
        for (const FakeProcessRunner::Run& run : helperRuns())
            seen.append(run.arguments.first());
        QCOMPARE(seen.first(), u"start"_s);
        QCOMPARE(seen.last(), u"stop"_s);
        QVERIFY(!QFileInfo::exists(runFile(u".pid"_s)));
        QVERIFY(!engine->isWatching());
        QVERIFY(!m_reports.contains(u"connected"_s));
    }

    void whetherItRunsAsRootIsAskedOnce_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("program");
        QTest::newRow("root runs the helper directly") << QByteArray("0\n") << helper;
        QTest::newRow("a user goes through pkexec") << QByteArray("1000\n") << pkexec;
    }

    void whetherItRunsAsRootIsAskedOnce()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, program);
        const auto helperAnswer = m_runner->answer;
        m_runner->answer = [&](const FakeProcessRunner::Run& run) {
            return run.program == u"/usr/bin/id"_s ? FakeProcessRunner::exited(0, {}, id) : helperAnswer(run);
        };
        LinuxVpnEngineOptions engineOptions = options();
        engineOptions.runsAsRoot.reset();
        engineOptions.idPath = u"/usr/bin/id"_s;
        auto engine = initialized(engineOptions);
        QCoro::waitFor(engine->connect(profile()));
        QCoro::waitFor(engine->connect(profile()));
        QStringList programs;
        for (const FakeProcessRunner::Run& run : m_runner->runs)
            programs.append(run.program);
        QCOMPARE(programs, (QStringList{u"/usr/bin/id"_s, program, program}));
    }
};

QTEST_GUILESS_MAIN(TestLinuxEngine)
#include "test_linux_engine.moc"
