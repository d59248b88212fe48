// The shared engine, through the macOS engine and its root scripts, against stand-in osascript
// and openvpn: every failure message, the poll and its limits counted in ticks, the watch over a
// tunnel that is up, adoption at start, and the start that the user abandoned. The Linux engine,
// which runs the root helper instead, is tested in test_linux_engine.

#include "qprocess_runner.h"
#include "stand_ins.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"
#include "vpn/engine/openvpn_config.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<ElevationCheck>)

namespace {
// The messages are keys, not sentences. The engine hands one over together with the error stage,
// and the recorder joins the two, so the tests compare against "error: " followed by one of these.
const QString notAuthorized = u"engineNotAuthorized"_s;
const QString certificateRefused = u"engineCertificateRefused"_s;
const QString startFailed = u"engineStartFailed"_s;
const QString timedOut = u"engineTimedOut"_s;
const QString logMissing = u"engineLogMissing"_s;
const QString logUnreadable = u"engineLogUnreadable"_s;
const QString unsafeProgram = u"engineUnsafeProgram"_s;
// The name the engine derives from the profile name "de fra/1" that profile() uses: the space and
// the slash have become underscores. The tests ask for their file paths under this name, so it
// must change together with the one in profile().
const QString configName = u"tolvarin-de_fra_1"_s;
// The log text that makes the tunnel count as up. It also turns up inside a certificate name in
// one VERIFY ERROR row, where it must not count.
const QString completed = u"Initialization Sequence Completed"_s;

// Prefix of the engine's log lines; the tests match the log by it.
const QString engineName = u"MacOsVpnEngine"_s;

// A profile that is not an OpenVpnProfile, for the refusal test. Its kindName() ends up in the
// text of the exception.
class OtherProfile final : public VpnProfile {
public:
    OtherProfile()
        : VpnProfile(u"x"_s)
    {
    }
    QString kindName() const override { return u"WireGuardProfile"_s; }
};

// Counts the calls of firstReadSlow(), which is a free function and has no test object to keep
// state in. A test that uses it sets the counter to 0 first, or the slow read would already be
// spent.
int slowReads = 0;

// The first read of a poll takes far longer than a tick.
QCoro::Task<LogTail> firstReadSlow(QString path, int maxLines)
{
    // The old value is compared, so only the call that finds 0 waits: 150 ms, or fifteen ticks of
    // 10 ms. Awaiting the timer suspends this coroutine without blocking, so later reads can
    // overtake it. The path is taken by value because it must still exist after the suspension.
    if (slowReads++ == 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(150ms);
        co_await timer;
    }
    co_return OpenVpnLog::readTail(path, maxLines);
}

// What a task raised; QCoro::waitFor itself never returns from a task that throws.
QCoro::Task<QString> raisedBy(QCoro::Task<> task)
{
    // The task has to be awaited inside the try block, since a coroutine's exception comes out at
    // the co_await and not at the call that created it. Exceptions of other kinds pass through.
    try {
        co_await std::move(task);
    } catch (const UnsupportedProfileException& e) {
        co_return u"UnsupportedProfileException: "_s + e.text();
    } catch (const std::logic_error&) {
        co_return u"logic_error"_s;
    }
    // A task that ends normally gives a text too, so a missing exception shows up as a failed
    // comparison and not as a test that hangs.
    co_return u"nothing"_s;
}

// Trimming drops the newline after the number. Text that is not a number gives 0 and no error, so
// the tests read the file only once a report shows that the start got far enough.
qint64 pidFrom(const QString& path)
{
    return readTextFile(path).trimmed().toLongLong();
}

// Shell that waits until the test creates `gate`, so the daemon's lines come when the test says.
QString waitFor(const QString& gate)
{
    // The path is quoted because it is pasted into shell text. The fragment ends in a newline, so
    // it can be joined with shellLogLine() pieces to form a timeline, and the loop notices the
    // gate about 20 ms after it appears.
    return u"while [ ! -e "_s + OpenVpnShell::quote(gate) + u" ]; do sleep 0.02; done\n"_s;
}

// The lines OpenVPN writes when it restarts by itself after silence from the server. The process
// stays the same; only the tunnel is down until the completion line comes again.
QString pingRestart()
{
    return shellLogLine(u"[server] Inactivity timeout (--ping-restart), restarting"_s) +
           shellLogLine(u"SIGUSR1[soft,ping-restart] received, process restarting"_s) +
           shellLogLine(u"Restart pause, 1 second(s)"_s);
}
} // namespace

// Each test builds a lab with a scripted openvpn, drives a real engine through real child
// processes, and compares the ordered list of reports. Most checks after connect() wait with QTRY
// macros, because the outcome comes from the poll, after connect() has returned.
class TestVpnEngine : public QObject {
    Q_OBJECT
private:
    // The options carry a plain pointer to this runner, so it has to outlive the engines. Those
    // are local to the test bodies, while this lives as long as the test object.
    QProcessRunner m_runner;
    // Replaced before each test and each data row, so no files, prompts or recorded runs carry
    // over.
    std::unique_ptr<StandInLab> m_lab;
    // One entry per report, in order: the bare stage, such as "connected", or stage and message,
    // such as "error: engineTimedOut". Tests also check its size after a pause, to show that
    // nothing more was reported.
    QStringList m_reports;

    // Limits shortened so that a poll which runs to its end takes about 0.6 s. Tests that depend
    // on one particular time change that option in their own copy.
    OpenVpnEngineOptions fastOptions()
    {
        OpenVpnEngineOptions options;
        // 57 × 10 ms is below the limit, 58 × 10 ms reaches it: the 58th tick, as 700 ms and 40 s.
        options.pollInterval = 10ms;
        // The same count as with 700 ms and 40 s: 57 ticks make 39.9 s, which is below the limit,
        // and the 58th makes 40.6 s. Here 570 ms is below 571 ms and 580 ms is past it.
        options.pollLimit = 571ms;
        options.followInterval = 20ms;
        // How long a failed daemon may take to exit by itself before the engine stops it. It is
        // short, so that the second prompt for a lingering daemon comes soon.
        options.failedDaemonGrace = 20ms;
        // With the file watch off, only ticks read the log, which is what makes the exact tick
        // numbers in the tests hold. One test turns it on to check the opposite case.
        options.watchLogFile = false;
        options.runner = &m_runner;
        return options;
    }

    // The callback writes into this object's list, so reports from initialize(), connect(), the
    // poll and the later watch all land in one sequence.
    StageReporter recorder()
    {
        return [this](VPNStage stage, QString message) {
            m_reports.append(message.isEmpty() ? toString(stage) : toString(stage) + u": "_s + message);
        };
    }

    // The user name and password are the ones the credential file is compared with, and "s3cret"
    // is the text searched for in prompts and log lines. The default config holds only directives
    // that pass the filter.
    static std::shared_ptr<const OpenVpnProfile> profile(QString config = u"client\nremote 127.0.0.1 1194\n"_s)
    {
        return std::make_shared<OpenVpnProfile>(u"de fra/1"_s, config, u"ann"_s, u"s3cret"_s);
    }

    // initialize() reports "prepare" by itself, so the expected lists begin with it, and a second
    // connect() does not repeat it. Adoption of an earlier tunnel happens here as well, so a test
    // must write its log and PID files before this call.
    std::unique_ptr<OpenVpnEngine> initialized(ElevatorBehaviour behaviour = {},
                                               std::optional<OpenVpnEngineOptions> options = {})
    {
        auto engine = m_lab->makeEngine(behaviour, options.value_or(fastOptions()));
        QCoro::waitFor(engine->initialize(recorder()));
        return engine;
    }

    // What an error leaves: the log for the user, nothing of root's that could start again.
    void verifyRunDirectoryClean()
    {
        // The stop script runs on its own time, so the PID file is waited for, and the other files
        // are then checked once. A QVERIFY that fails here leaves only this helper; the calling
        // test goes on, although it is marked as failed.
        const OpenVpnInstall install = m_lab->install();
        QTRY_VERIFY(!QFileInfo::exists(install.pidFilePath(configName)));
        QVERIFY(!QFileInfo::exists(install.profileFilePath(configName)));
        QVERIFY(!QFileInfo::exists(install.authFilePath(configName)));
        QVERIFY(!QFileInfo::exists(install.stagedAuthPath(configName)));
        QVERIFY(QFileInfo::exists(install.logFilePath(configName)));
    }

private slots:
    void init()
    {
        // Runs before each data row too, not just once per test function.
        m_lab = std::make_unique<StandInLab>();
        QVERIFY(m_lab->isValid());
        // The same test object serves all tests, so reports of the previous one would otherwise
        // stand at the front of the list.
        m_reports.clear();
    }

    // Runs after failed tests as well. The engine was a local variable of the test body and is
    // already destroyed, so it cannot use the lab while the lab goes away.
    void cleanup()
    {
        m_lab.reset();
        Platform::reset();
    }

    // A watch tick of a destroyed engine may still wait for its `ps`; let it end before exit.
    void cleanupTestCase() { QTest::qWait(300); }

    // No openvpn is written into the lab, so the engine finds none. The missing folder shows that
    // the program is looked for before anything is created.
    void noOpenVpnMeansNoFilesAndNoPrompt()
    {
        auto engine = initialized();
        QCoro::waitFor(engine->connect(profile()));
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"error: engineInstallMacos"_s}));
        QVERIFY(!QFileInfo::exists(m_lab->install().configDir));
        QVERIFY(m_lab->prompts().isEmpty());
    }

    // Either half missing is enough for a refusal, and a password that is set but empty counts as
    // missing too.
    void missingCredentials_data()
    {
        QTest::addColumn<std::optional<QString>>("username");
        QTest::addColumn<std::optional<QString>>("password");
        QTest::newRow("no user name") << std::optional<QString>() << std::optional(u"p"_s);
        QTest::newRow("no password") << std::optional(u"u"_s) << std::optional<QString>();
        QTest::newRow("empty password") << std::optional(u"u"_s) << std::optional(QString());
    }

    void missingCredentials()
    {
        QFETCH(std::optional<QString>, username);
        QFETCH(std::optional<QString>, password);
        // With a program in place, the message about a missing installation cannot be the one
        // reported, so the credentials check is what stops the start.
        m_lab->writeOpenVpn({});
        auto engine = initialized();
        QCoro::waitFor(
            engine->connect(std::make_shared<OpenVpnProfile>(u"de fra/1"_s, u"client\n"_s, username, password)));
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"error: engineCredentialsMissing"_s}));
        // The check comes before the directories are made, so a refused start leaves the user's
        // folder as it was.
        QVERIFY(!QFileInfo::exists(m_lab->install().configDir));
        QVERIFY(m_lab->prompts().isEmpty());
    }

    void directoriesCannotBeCreated()
    {
        m_lab->writeOpenVpn({});
        // A file where the first missing directory would go.
        writeTextFile(m_lab->home() + u"/Library"_s, u"in the way"_s);
        auto engine = initialized();
        // Capturing starts after initialize(), so the count below covers only what connect() logs.
        LogCapture log;
        QCoro::waitFor(engine->connect(profile()));
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"error: engineDirectoriesFailed"_s}));
        // Matched by its beginning, since the rest of the line is a path inside the lab. The size
        // of 1 shows that the failure is logged once.
        QCOMPARE(log.linesStartingWith(engineName + u": could not create directories — cannot create "_s).size(), 1);
        QVERIFY(m_lab->prompts().isEmpty());
    }

    void configCannotBeWritten()
    {
        m_lab->writeOpenVpn({});
        const OpenVpnInstall install = m_lab->install();
        // A directory with contents where the credential file goes cannot be replaced.
        writeTextFile(install.stagedAuthPath(configName) + u"/inside"_s, QString());
        auto engine = initialized();
        LogCapture log;
        QCoro::waitFor(engine->connect(profile()));
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"error: engineWriteFailed"_s}));
        QCOMPARE(log.linesStartingWith(engineName + u": could not write the config — "_s).size(), 1);
        QVERIFY(m_lab->prompts().isEmpty());
    }

    // Looks at the files at two moments: while the prompt is open, when only the user's staged
    // copies matter, and after the start, when root's copies in the run directory do.
    void stagedFilesAreOwnerOnlyAndFiltered()
    {
        m_lab->writeOpenVpn({});
        const OpenVpnInstall install = m_lab->install();
        const QString authPath = install.stagedAuthPath(configName);
        const QString profilePath = install.stagedProfilePath(configName);
        const auto readable =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        // Leftovers from an earlier start, readable by everybody. Writing into such a file in
        // place would keep its old permissions, so the checks below pass only if the engine makes
        // the files private whether or not they existed.
        for (const QString& path : {authPath, profilePath}) {
            writeTextFile(path, u"old secret\n"_s);
            QVERIFY(QFile::setPermissions(path, readable));
        }
        // The prompt is held open, so the staged files can be looked at before root copies them.
        auto engine = initialized({.holdStarts = true});
        LogCapture log;
        // connect() cannot finish while the prompt is held, so waiting for it here would block the
        // test for good. It is left running, and the flag tells when it has returned.
        bool returned = false;
        collectInto(engine->connect(profile(u"client\nscript-security 2\n up /tmp/x.sh\nremote a 1\n"_s)), &returned);
        // The recorded prompt is the sign that the preparation is over and the staged files are
        // complete.
        QTRY_COMPARE(m_lab->prompts().size(), 1);

        // The six permission bits for group and others. Together with the owner checks below this
        // leaves read and write for the owner alone.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        for (const QString& path : {authPath, profilePath}) {
            const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
            QVERIFY2(!(permissions & others), qPrintable(path));
            QVERIFY(permissions & QFileDevice::ReadOwner);
            QVERIFY(permissions & QFileDevice::WriteOwner);
        }
        // The user name on the first line and the password on the second, the form OpenVPN reads
        // from an auth-user-pass file.
        QCOMPARE(readTextFile(authPath), u"ann\ns3cret\n"_s);
        // Both unwanted directives are gone, the indented "up" included, and the engine has added
        // its own line. That line names root's copy of the credentials, not the staged one,
        // because the staged one is deleted after the start.
        QCOMPARE(readTextFile(profilePath),
                 u"client\nremote a 1\nauth-user-pass \""_s + install.authFilePath(configName) + u"\"\n"_s);
        QVERIFY(log.contains(engineName + u": dropped directives that are not on the allow-list — "
                                          "script-security, up"_s));
        // No secret in any program's arguments: the prompt carries digests, not the password.
        QVERIFY(!m_lab->prompts().first().contains(u"s3cret"_s));

        m_lab->releaseStarts();
        QTRY_VERIFY(returned);
        // Root has its copies; the user's folder keeps no credentials once the start returned.
        QVERIFY(!QFileInfo::exists(authPath));
        QCOMPARE(readTextFile(install.authFilePath(configName)), u"ann\ns3cret\n"_s);
        // Root's copy equals what was staged. The staged profile stays, unlike the credentials,
        // since it holds no secret.
        QCOMPARE(readTextFile(install.profileFilePath(configName)), readTextFile(profilePath));
        for (const QString& path : {install.authFilePath(configName), install.profileFilePath(configName)})
            QVERIFY2(!(QFileInfo(path).permissions() & others), qPrintable(path));
        // Root's to write; not for every local user to read (who may, the round-trip test shows).
        for (const QString& path : {install.logFilePath(configName), install.pidFilePath(configName)}) {
            // Reading by the group is allowed here, because on some systems that is how the user
            // gets at the log. Reading by others, and writing by group or others, is not.
            const auto permissions = QFileInfo(path).permissions();
            QVERIFY2(!(permissions & (QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)),
                     qPrintable(path));
        }
        QVERIFY(!log.lines().join(u'\n').contains(u"s3cret"_s));
    }

    // The confirmed ways around a line-based filter, and a control character: refused before
    // anything is written, and no prompt.
    void unsafeProfilesAreRefused_data()
    {
        QTest::addColumn<QString>("config");
        // The closing tag sits at the end of a line of 260 characters, 255 letters and the five of
        // the tag. A reader that takes whole lines and one that takes them in pieces disagree on
        // where the block ends, and so on whether the two directives after it are options.
        const QString longLineInBlock =
            u"client\n<ca>\n"_s + QString(255, u'A') + u"</ca>\nscript-security 2\nup \"/bin/touch /tmp/x\"\n"_s;
        // The long lines begin with a NUL character. Code that handles text as C strings takes
        // such a line as empty, while other code sees the letters and the directive behind them.
        const QString nulThenLongLine = u"client\n"_s + QChar(0) + QString(255, u'A') + u"script-security 2\n"_s +
                                        QChar(0) + QString(255, u'A') + u"up /x\n"_s;
        QTest::newRow("long line inside a block") << longLineInBlock;
        QTest::newRow("NUL then a long line") << nulThenLongLine;
        // Nothing here is long or odd; the tag itself is not one the engine knows, and that alone
        // is enough for a refusal.
        QTest::newRow("unknown inline tag") << u"client\n<up>\n/x\n</up>\n"_s;
        QTest::newRow("escape character") << u"client\n\x1b\n"_s;
    }

    void unsafeProfilesAreRefused()
    {
        QFETCH(QString, config);
        m_lab->writeOpenVpn({});
        auto engine = initialized();
        LogCapture log;
        QCoro::waitFor(engine->connect(profile(config)));
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"error: engineUnsafeProfile"_s}));
        QCOMPARE(log.linesStartingWith(engineName + u": refused an unsafe profile — "_s).size(), 1);
        // Neither the user's config folder nor root's base directory exists, so the refusal comes
        // before either side has written anything.
        QVERIFY(!QFileInfo::exists(m_lab->install().configDir));
        QVERIFY(!QFileInfo::exists(m_lab->runBase()));
        QVERIFY(m_lab->prompts().isEmpty());
    }

    void cancelledPrompt()
    {
        const QString logged = u"MacOsVpnEngine: osascript exited 1 — 0:42: execution error: User canceled. (-128)"_s;
        m_lab->writeOpenVpn({});
        auto engine = initialized({.refuse = true});
        LogCapture log;
        QCoro::waitFor(engine->connect(profile()));
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"authorizing"_s, u"error: "_s + notAuthorized}));
        QVERIFY2(log.contains(logged), qPrintable(log.lines().join(u'\n')));
        QCOMPARE(m_lab->prompts().size(), 1);
        QVERIFY(m_lab->openVpnRuns().isEmpty());
    }

    // With the log named first, a profile OpenVPN refuses is told apart from a refused password.
    void refusedStartIsClassifiedByTheLog_data()
    {
        QTest::addColumn<QString>("beforeDaemon");
        QTest::addColumn<QString>("message");
        QTest::newRow("options error")
            << shellLogLine(u"Options error: Unrecognized option or missing parameter(s) in x:3: bogus"_s) +
                   shellLogLine(u"Use --help for more information."_s) + u"exit 1\n"_s
            << startFailed;
        // The last line alone would read as an ordinary stop. The refusal before it has to win, or
        // the user would not learn that the credentials were turned down.
        QTest::newRow("auth failure then stop")
            << shellLogLine(u"AUTH: Received control message: AUTH_FAILED"_s) +
                   shellLogLine(u"SIGTERM[soft,auth-failure] received, process exiting"_s) + u"exit 1\n"_s
            << certificateRefused;
        // An empty log gives no reason, so the failed start falls back to the message for a
        // missing authorization.
        QTest::newRow("silent failure") << u"exit 1\n"_s << notAuthorized;
    }

    void refusedStartIsClassifiedByTheLog()
    {
        QFETCH(QString, beforeDaemon);
        QFETCH(QString, message);
        m_lab->writeOpenVpn({.beforeDaemon = beforeDaemon});
        auto engine = initialized();
        QCoro::waitFor(engine->connect(profile()));
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"authorizing"_s, u"error: "_s + message}));
        // A start that failed must not begin a poll, since no daemon would ever write an outcome.
        QVERIFY(!engine->isWatching());
    }

    // The whole argument list is compared, order included, because the order matters twice. With
    // the log named before the config, errors in the profile itself reach the log; with
    // script-security after it, the profile cannot raise the level.
    void startArguments()
    {
        m_lab->writeOpenVpn({});
        auto engine = initialized();
        QCoro::waitFor(engine->connect(profile()));
        const OpenVpnInstall install = m_lab->install();
        // The backstop follows the profile: later options win.
        QCOMPARE(m_lab->openVpnRuns(),
                 (QList<QStringList>{{u"--log"_s, install.logFilePath(configName), u"--config"_s,
                                      install.profileFilePath(configName), u"--script-security"_s, u"1"_s, u"--verb"_s,
                                      u"3"_s, u"--writepid"_s, install.pidFilePath(configName), u"--daemon"_s}}));
    }

    void outcomeOnTheFirstTickThatSeesIt_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("outcome");
        // A failed daemon that lingers is stopped with a second prompt; the others are left.
        QTest::addColumn<bool>("stopped");
        QTest::newRow("AUTH_FAILED and its stop")
            << shellLogLine(u"AUTH: Received control message: AUTH_FAILED"_s) +
                   shellLogLine(u"SIGTERM[soft,auth-failure] received, process exiting"_s)
            << u"error: "_s + certificateRefused << true;
        // The certificate's name contains the completion text, and the server chooses that name.
        // Looking for the marker anywhere in a line would report a refused server as connected.
        // The restart lines that follow must not hide the refusal either.
        QTest::newRow("VERIFY ERROR and the restart")
            << shellLogLine(u"VERIFY ERROR: depth=1, error=self-signed certificate in certificate "
                            "chain: CN=Initialization Sequence Completed, serial=1"_s) +
                   shellLogLine(u"SIGUSR1[soft,tls-error] received, process restarting"_s) +
                   shellLogLine(u"Restart pause, 1 second(s)"_s)
            << u"error: "_s + certificateRefused << true;
        QTest::newRow("fatal error") << shellLogLine(u"Exiting due to fatal error"_s) << u"error: "_s + startFailed
                                     << true;
        QTest::newRow("completed") << shellLogLine(completed) << u"connected"_s << false;
        // Exiting without a failure before it is a normal end: reported as disconnected, with no
        // error and no second prompt.
        QTest::newRow("stopped") << shellLogLine(u"SIGINT[hard,] received, process exiting"_s) << u"disconnected"_s
                                 << false;
    }

    void outcomeOnTheFirstTickThatSeesIt()
    {
        QFETCH(QString, lines);
        QFETCH(QString, outcome);
        QFETCH(bool, stopped);
        // Written before the start returns, so the first tick is the first that can see it. Ticks
        // far apart: reads run on worker threads, and a second tick must not overtake the first.
        m_lab->writeOpenVpn({.beforeDaemon = lines});
        OpenVpnEngineOptions options = fastOptions();
        options.pollInterval = 250ms;
        auto engine = initialized({}, options);
        QCoro::waitFor(engine->connect(profile()));
        QTRY_COMPARE(m_reports.size(), 3);
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"authorizing"_s, outcome}));
        QCOMPARE(engine->decidingTick(), 1);
        // Read right after the report, because stopping a failed daemon removes the PID file a
        // little later.
        const qint64 daemon = pidFrom(m_lab->install().pidFilePath(configName));
        if (stopped) {
            // The report comes first and the stop follows after the grace, so the end of the
            // process is waited for. Two prompts: one for the start and one for the stop.
            QTRY_VERIFY(!processRuns(daemon));
            QCOMPARE(m_lab->prompts().size(), 2);
            verifyRunDirectoryClean();
        } else {
            // Five times the grace of 20 ms, long enough for an unwanted stop to show up as a
            // second prompt or a dead process.
            QTest::qWait(100);
            QVERIFY(processRuns(daemon));
            QCOMPARE(m_lab->prompts().size(), 1);
        }
        // Stopping the failed daemon is clean-up and brings no report of its own, so the error
        // stays the last thing the user sees.
        QCOMPARE(m_reports.size(), 3);
    }

    // Gone by itself within the grace: nothing to signal, yet root's copies of the profile and
    // the credentials must not stay behind.
    void failedDaemonThatExitsByItselfLeavesNoFiles()
    {
        // The daemon body exits at once, so by the end of the grace there is no process left, only
        // its files.
        m_lab->writeOpenVpn({.beforeDaemon = shellLogLine(u"AUTH: Received control message: AUTH_FAILED"_s),
                             .daemonBody = u"    exit 0\n"_s});
        OpenVpnEngineOptions options = fastOptions();
        // Longer than the usual 20 ms, so that the daemon is surely gone when the engine looks at
        // it.
        options.failedDaemonGrace = 300ms;
        auto engine = initialized({}, options);
        LogCapture log;
        QCoro::waitFor(engine->connect(profile()));
        QTRY_COMPARE(m_reports.size(), 3);
        QCOMPARE(m_reports.last(), u"error: "_s + certificateRefused);
        // Removing root's files needs root, so there is a second prompt even with nothing to
        // signal. It runs the same stop script as an ordinary disconnect.
        QTRY_COMPARE(m_lab->prompts().size(), 2);
        QCOMPARE(m_lab->prompts().last(), OpenVpnShell::stopScript(m_lab->install(), configName));
        QVERIFY(log.contains(engineName + u": removing the files of a start that failed — "_s + configName));
        verifyRunDirectoryClean();
        // Another full grace passes without a third prompt: the clean-up happens once.
        QTest::qWait(300);
        QCOMPARE(m_lab->prompts().size(), 2);
    }

    void noOutcomeUntilThe58thTick_data()
    {
        QTest::addColumn<QString>("beforeDaemon");
        QTest::addColumn<QString>("outcome");
        // An ordinary progress line decides nothing, so the poll goes on to its limit.
        QTest::newRow("no marker") << shellLogLine(u"TLS: Initial packet from [AF_INET]"_s) << timedOut;
        QTest::newRow("log never appears") << u"rm -f \"$log\"\n"_s << logMissing;
        // A directory in place of the log exists but cannot be read as a file, which keeps this
        // case apart from a log that is missing.
        QTest::newRow("log cannot be read") << u"rm -f \"$log\"; mkdir \"$log\"\n"_s << logUnreadable;
    }

    void noOutcomeUntilThe58thTick()
    {
        QFETCH(QString, beforeDaemon);
        QFETCH(QString, outcome);
        m_lab->writeOpenVpn({.beforeDaemon = beforeDaemon});
        auto engine = initialized();
        LogCapture log;
        QCoro::waitFor(engine->connect(profile()));
        // The ticks alone take 580 ms, and the reads and processes add to that on a busy machine,
        // hence the wide timeout.
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 10000);
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"authorizing"_s, u"error: "_s + outcome}));
        QCOMPARE(engine->decidingTick(), 58);
        QVERIFY(!engine->isWatching());
        // A failed read does not end the poll, as a later one might succeed. Each of the 58 ticks
        // tries again and logs its own line.
        if (outcome == logUnreadable)
            QCOMPARE(log.linesStartingWith(engineName + u": could not read the log — "_s).size(), 58);
        QTest::qWait(100);
        QCOMPARE(m_reports.size(), 3);
    }

    // With no tunnel there is nothing for root to stop. The report still comes, so a caller
    // waiting for it is not left hanging.
    void disconnectWithoutTunnelDoesNotPrompt()
    {
        m_lab->writeOpenVpn({});
        auto engine = initialized();
        QCoro::waitFor(engine->disconnect());
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"disconnected"_s}));
        QVERIFY(m_lab->prompts().isEmpty());
    }

    void connectThenDisconnect()
    {
        m_lab->writeOpenVpn({.daemonBody = shellLogLine(completed)});
        auto engine = initialized();
        QCoro::waitFor(engine->connect(profile()));
        QTRY_COMPARE(m_reports.size(), 3);
        QCOMPARE(m_reports.last(), u"connected"_s);
        // The poll has ended with the connection, and the watch over the running tunnel has taken
        // its place.
        QVERIFY(engine->isFollowingTunnel());
        const qint64 daemon = pidFrom(m_lab->install().pidFilePath(configName));
        QVERIFY(processRuns(daemon));

        QCoro::waitFor(engine->disconnect());
        QTRY_VERIFY(!processRuns(daemon));
        QTest::qWait(100); // the daemon's own farewell line must not bring a second report
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"authorizing"_s, u"connected"_s, u"disconnected"_s}));
        QCOMPARE(m_lab->prompts().size(), 2);
        // The engine has forgotten the tunnel, so another disconnect would have nothing to stop.
        QCOMPARE(engine->currentConfigName(), std::nullopt);
    }

    void daemonThatDiesAfterConnectedIsReported_data()
    {
        QTest::addColumn<int>("signal");
        // SIGKILL gives the process no chance to write a last line, so only the check of the
        // process can find the loss. SIGTERM lets it write one, and the log is then enough.
        QTest::newRow("killed: ps finds it gone") << int(SIGKILL);
        QTest::newRow("terminated: the log says so") << int(SIGTERM);
    }

    void daemonThatDiesAfterConnectedIsReported()
    {
        QFETCH(int, signal);
        m_lab->writeOpenVpn({.daemonBody = shellLogLine(completed)});
        auto engine = initialized();
        QCoro::waitFor(engine->connect(profile()));
        QTRY_COMPARE(m_reports.size(), 3);
        QCOMPARE(m_reports.last(), u"connected"_s);
        QTest::qWait(100); // several follow ticks find it alive
        QCOMPARE(m_reports.size(), 3);

        LogCapture log;
        // The signal is sent straight to the daemon, past the engine, which has to notice the loss
        // through its watch.
        const QString pidPath = m_lab->install().pidFilePath(configName);
        QCOMPARE(::kill(pid_t(pidFrom(pidPath)), signal), 0);
        QTRY_COMPARE(m_reports.size(), 4);
        QCOMPARE(m_reports.last(), u"disconnected"_s);
        if (signal == SIGKILL)
            QVERIFY(log.contains(engineName + u": the OpenVPN daemon is gone — "_s + pidPath));
        // The watch ends with the report; otherwise each later tick would find the same dead
        // daemon and report it again.
        QVERIFY(!engine->isWatching());
        QTest::qWait(100);
        QCOMPARE(m_reports.size(), 4);
    }

    // OpenVPN restarting by itself takes the tunnel down until it completes again; the same
    // daemon goes on, and a second restart is reported again.
    void restartOfATunnelThatIsUp()
    {
        // Four gates cut the daemon's life into steps: up, down, up, down, up. Each step waits
        // until the test has checked the one before, so the reports cannot run together between
        // two ticks.
        const QString down = m_lab->path(u"down"_s);
        const QString back = m_lab->path(u"back"_s);
        const QString downAgain = m_lab->path(u"down-again"_s);
        const QString backAgain = m_lab->path(u"back-again"_s);
        // The TLS error after the first restart belongs to the attempts to reconnect. It must
        // neither count as a failed start nor bring another report.
        m_lab->writeOpenVpn({.daemonBody = shellLogLine(completed) + waitFor(down) + pingRestart() +
                                           shellLogLine(u"TLS Error: TLS key negotiation failed to "
                                                        "occur within 60 seconds"_s) +
                                           waitFor(back) + shellLogLine(completed) + waitFor(downAgain) +
                                           pingRestart() + waitFor(backAgain) + shellLogLine(completed)});
        auto engine = initialized();
        QCoro::waitFor(engine->connect(profile()));
        QTRY_COMPARE(m_reports.size(), 3);
        QCOMPARE(m_reports.last(), u"connected"_s);
        const qint64 daemon = pidFrom(m_lab->install().pidFilePath(configName));

        LogCapture log;
        writeTextFile(down, {});
        QTRY_COMPARE(m_reports.size(), 4);
        QCOMPARE(m_reports.last(), u"reconnecting"_s);
        QVERIFY(engine->isRestarting());
        QVERIFY(log.contains(engineName + u": OpenVPN is restarting; the tunnel is down — "_s + configName));
        QTest::qWait(100); // more follow ticks read the same restart
        QCOMPARE(m_reports.size(), 4);

        writeTextFile(back, {});
        QTRY_COMPARE(m_reports.size(), 5);
        QCOMPARE(m_reports.last(), u"connected"_s);
        QVERIFY(!engine->isRestarting());
        QVERIFY(engine->isFollowingTunnel());

        // The log still holds the first restart and its recovery. The second one has to be seen as
        // new, which works only if the engine judges by what came last.
        writeTextFile(downAgain, {});
        QTRY_COMPARE(m_reports.size(), 6);
        writeTextFile(backAgain, {});
        QTRY_COMPARE(m_reports.size(), 7);
        QCOMPARE(m_reports.mid(5), (QStringList{u"reconnecting"_s, u"connected"_s}));
        QVERIFY(processRuns(daemon));
        // Still the single prompt of the start: OpenVPN recovers by itself, and the engine does
        // not start it again.
        QCOMPARE(m_lab->prompts().size(), 1);
    }

    // A restart that does not complete within the limit is a drop: the daemon that keeps trying
    // as root is stopped and its files go.
    void restartThatNeverCompletesStopsTheDaemon()
    {
        const QString down = m_lab->path(u"down"_s);
        // After the restart lines nothing more is written, so the tunnel stays down while the
        // process lives on.
        m_lab->writeOpenVpn({.daemonBody = shellLogLine(completed) + waitFor(down) + pingRestart()});
        OpenVpnEngineOptions options = fastOptions();
        options.restartLimit = 300ms;
        auto engine = initialized({}, options);
        QCoro::waitFor(engine->connect(profile()));
        QTRY_COMPARE(m_reports.size(), 3);
        const qint64 daemon = pidFrom(m_lab->install().pidFilePath(configName));

        LogCapture log;
        writeTextFile(down, {});
        // Two more reports: "reconnecting" when the restart is read, and the timeout once the 300
        // ms have passed without completion.
        QTRY_COMPARE(m_reports.size(), 5);
        QCOMPARE(m_reports.mid(3), (QStringList{u"reconnecting"_s, u"error: "_s + timedOut}));
        QVERIFY(log.contains(engineName +
                             u": OpenVPN did not bring the tunnel back within the restart limit; "
                             "stopping it — "_s +
                             configName));
        QVERIFY(!engine->isWatching());
        QTRY_VERIFY(!processRuns(daemon));
        QCOMPARE(m_lab->prompts().size(), 2);
        verifyRunDirectoryClean();
        QCOMPARE(m_reports.size(), 5);
    }

    void adoptionAtInitialize_data()
    {
        QTest::addColumn<QString>("pidFile"); // alive, dead, stranger, missing, garbled
        QTest::addColumn<bool>("adopted");
        // With a PID that can be read, the process decides; with none, the log alone does. That is
        // why a dead or foreign PID prevents adoption, while a missing or garbled file does not.
        QTest::newRow("daemon alive") << u"alive"_s << true;
        QTest::newRow("daemon dead") << u"dead"_s << false;
        QTest::newRow("pid of another program") << u"stranger"_s << false;
        QTest::newRow("no pid file: the log decides") << u"missing"_s << true;
        QTest::newRow("garbled pid file: the log decides") << u"garbled"_s << true;
    }

    void adoptionAtInitialize()
    {
        QFETCH(QString, pidFile);
        QFETCH(bool, adopted);
        m_lab->writeOpenVpn({});
        const OpenVpnInstall install = m_lab->install();
        const QString name = u"tolvarin-earlier"_s;
        const QString logPath = install.logFilePath(name);
        // The log says the tunnel is up in all rows, so only the PID file makes the difference.
        writeTextFile(logPath, u"2026-12-15 09:00:00 "_s + completed + u'\n');
        // Stays 0 in the rows without a real daemon, and the last check then has no process to
        // wait for.
        qint64 daemon = 0;
        if (pidFile == u"alive"_s) {
            daemon = m_lab->startDaemon(logPath, install.profileFilePath(name));
            QVERIFY(daemon > 0);
            QTRY_VERIFY(processRuns(daemon));
            writeTextFile(install.pidFilePath(name), QString::number(daemon) + u'\n');
        } else if (pidFile == u"dead"_s) {
            // A process that really ran and ended gives a PID that was valid and is now gone.
            // Waiting for the end matters, as a child not yet collected would still be listed.
            QProcess finished;
            finished.start(u"/bin/true"_s);
            QVERIFY(finished.waitForStarted());
            const qint64 gone = finished.processId();
            QVERIFY(finished.waitForFinished());
            writeTextFile(install.pidFilePath(name), QString::number(gone) + u'\n');
        } else if (pidFile == u"stranger"_s) {
            // The test's own PID is certainly alive and certainly not OpenVPN.
            writeTextFile(install.pidFilePath(name), QString::number(QCoreApplication::applicationPid()) + u'\n');
        } else if (pidFile == u"garbled"_s) {
            writeTextFile(install.pidFilePath(name), u"12ab\n"_s);
        }

        LogCapture log;
        auto engine = initialized();
        // "prepare" already satisfies this, so the pause after it is what gives the adoption time
        // to report.
        QTRY_VERIFY(m_reports.size() >= 1);
        QTest::qWait(50);
        if (!adopted) {
            QCOMPARE(m_reports, QStringList{u"prepare"_s});
            QCOMPARE(engine->currentConfigName(), std::nullopt);
            QVERIFY(log.contains(engineName + u": not adopting the tunnel tolvarin-earlier: its "
                                              "daemon is gone"_s));
            // A tunnel that was not adopted is not the engine's to stop, so disconnecting asks for
            // nothing.
            QCoro::waitFor(engine->disconnect());
            QVERIFY(m_lab->prompts().isEmpty());
            return;
        }
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"connected"_s}));
        QCOMPARE(engine->currentConfigName(), std::optional(name));
        QVERIFY(engine->isFollowingTunnel());

        QCoro::waitFor(engine->disconnect());
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"connected"_s, u"disconnected"_s}));
        // The one prompt is the stop; adopting the tunnel needed none. The script has to name the
        // PID file of the adopted tunnel, not of one this engine started.
        QCOMPARE(m_lab->prompts().size(), 1);
        QVERIFY(m_lab->prompts().first().contains(OpenVpnShell::quote(install.pidFilePath(name))));
        QVERIFY(!QFileInfo::exists(install.authFilePath(name)));
        if (daemon)
            QTRY_VERIFY(!processRuns(daemon));
    }

    // The stop statement leaves a process alone unless it is OpenVPN.
    void stopLeavesOtherProgramsAlone()
    {
        m_lab->writeOpenVpn({});
        const OpenVpnInstall install = m_lab->install();
        const QString name = u"tolvarin-earlier"_s;
        writeTextFile(install.logFilePath(name), completed + u'\n');
        QProcess stranger;
        // Sleeps for 30 s, long enough for the test, and it ends by itself if the test fails
        // before the kill below.
        stranger.start(u"/bin/sleep"_s, {u"30"_s});
        QVERIFY(stranger.waitForStarted());
        writeTextFile(install.pidFilePath(name), QString::number(stranger.processId()) + u'\n');
        auto engine = initialized();
        // Its PID names a live program that is not OpenVPN: not adopted, so disconnect does not prompt...
        QCOMPARE(m_reports, QStringList{u"prepare"_s});
        // ...and the stop script itself refuses to signal it.
        QProcess stop;
        // Run directly, without a prompt, because the engine would not call it here. Exit code 0
        // shows that leaving the process alone counts as success, not as a failed stop.
        stop.start(u"/bin/sh"_s, {u"-c"_s, OpenVpnShell::stopScript(install, name)});
        QVERIFY(stop.waitForFinished());
        QCOMPARE(stop.exitCode(), 0);
        QVERIFY(processRuns(stranger.processId()));
        stranger.kill();
        stranger.waitForFinished();
    }

    // A disconnect while the start's prompt is open raises no prompt of its own: the start
    // script finds the abandoned mark and starts nothing.
    void startAbandonedWhileThePromptIsOpen()
    {
        m_lab->writeOpenVpn({.daemonBody = shellLogLine(completed)});
        auto engine = initialized({.holdStarts = true});
        LogCapture log;
        bool connectReturned = false;
        // The start has to stay pending while the test disconnects, so it runs on its own and the
        // flag records its end.
        collectInto(engine->connect(profile()), &connectReturned);
        QTRY_COMPARE(m_lab->prompts().size(), 1);
        QCOMPARE(m_reports.last(), u"authorizing"_s);

        // Returns and reports at once, although the prompt is still open and connect() has not
        // returned.
        QCoro::waitFor(engine->disconnect());
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"authorizing"_s, u"disconnected"_s}));
        QVERIFY(!connectReturned);
        QCOMPARE(m_lab->prompts().size(), 1);

        // Only now does the script run, as if the user had confirmed the prompt after giving up on
        // the start.
        m_lab->releaseStarts();
        QTRY_VERIFY_WITH_TIMEOUT(connectReturned, 10000);
        QCOMPARE(m_lab->prompts().size(), 1);
        QVERIFY(m_lab->openVpnRuns().isEmpty());
        const OpenVpnInstall install = m_lab->install();
        // Nothing of the abandoned start stays: neither copy of the credentials, nor the mark
        // itself, which could otherwise cancel a later start of the same profile.
        QVERIFY(!QFileInfo::exists(install.authFilePath(configName)));
        QVERIFY(!QFileInfo::exists(install.stagedAuthPath(configName)));
        QCOMPARE(QDir(install.configDir).entryList({u"*.abandoned"_s}, QDir::Files), QStringList());
        // This line would mean that a daemon did start and had to be stopped afterwards. The mark
        // has to work before that point.
        QVERIFY(!log.contains(engineName + u": a start the user abandoned went through; stopping its daemon"_s));
        QTest::qWait(100);
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"authorizing"_s, u"disconnected"_s}));
        QVERIFY(!engine->isWatching());
    }

    // Between the preparation and the script's run, a program of the user's swaps a staged
    // file and puts links where the log and PID file lived in the user's folder.
    void filesSwappedBeforeTheStart_data()
    {
        QTest::addColumn<QString>("swapped"); // "", "profile" or "auth"
        QTest::newRow("links only") << QString();
        QTest::newRow("profile swapped") << u"profile"_s;
        QTest::newRow("credentials swapped") << u"auth"_s;
    }

    void filesSwappedBeforeTheStart()
    {
        QFETCH(QString, swapped);
        m_lab->writeOpenVpn({.daemonBody = shellLogLine(completed)});
        const OpenVpnInstall install = m_lab->install();
        // The links point at this file. If root followed one of them while writing, the text would
        // change, which the last check would show.
        const QString victim = m_lab->path(u"victim"_s);
        writeTextFile(victim, u"precious\n"_s);
        auto engine = initialized({.holdStarts = true});
        LogCapture log;
        bool returned = false;
        collectInto(engine->connect(profile()), &returned);
        QTRY_COMPARE(m_lab->prompts().size(), 1);

        // The folder next to the config folder. The engine keeps its log and PID file in root's
        // run directory, so links here should make no difference.
        const QString userLogDir = QFileInfo(install.configDir).path() + u"/log"_s;
        QVERIFY(QDir().mkpath(userLogDir));
        for (const QString& extension : {u".log"_s, u".pid"_s})
            QVERIFY(QFile::link(victim, userLogDir + u'/' + configName + extension));
        const QString evil = u"client\nscript-security 2\nup /bin/x\n"_s;
        if (swapped == u"profile"_s) {
            QFile::remove(install.stagedProfilePath(configName));
            writeTextFile(install.stagedProfilePath(configName), evil);
        } else if (swapped == u"auth"_s) {
            QFile::remove(install.stagedAuthPath(configName));
            // A link in place of the credentials: its contents differ from what was staged, so
            // root must neither accept nor copy it.
            QVERIFY(QFile::link(victim, install.stagedAuthPath(configName)));
        }
        m_lab->releaseStarts();
        QTRY_VERIFY(returned);

        // With only the links in the way the start goes through as usual. A changed staged file
        // stops it, because the prompt carries digests of what was prepared.
        if (swapped.isEmpty()) {
            QTRY_COMPARE(m_reports.size(), 3);
            QCOMPARE(m_reports.last(), u"connected"_s);
            QCOMPARE(m_lab->openVpnRuns().size(), 1);
            QVERIFY(!readTextFile(install.profileFilePath(configName)).contains(u"script-security"_s));
        } else {
            QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"authorizing"_s, u"error: engineChangedBeforeStart"_s}));
            QVERIFY(m_lab->openVpnRuns().isEmpty());
            QVERIFY(!QFileInfo::exists(install.profileFilePath(configName)));
            QVERIFY(!QFileInfo::exists(install.authFilePath(configName)));
            QVERIFY(log.contains(engineName + u": the staged files changed before the start; nothing was started"_s));
        }
        QCOMPARE(readTextFile(victim), u"precious\n"_s);
    }

    // Root writes only into a run directory that is real and its own.
    void unsafeRunDirectoryStartsNothing_data()
    {
        QTest::addColumn<QString>("setup"); // "link" or "writable"
        QTest::newRow("a link where the directory goes") << u"link"_s;
        QTest::newRow("writable by others") << u"writable"_s;
    }

    void unsafeRunDirectoryStartsNothing()
    {
        QFETCH(QString, setup);
        m_lab->writeOpenVpn({.daemonBody = shellLogLine(completed)});
        const OpenVpnInstall install = m_lab->install();
        const QString elsewhere = m_lab->path(u"elsewhere"_s);
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QDir().mkpath(install.runBase));
        // The base directory gets ordinary permissions, 0755 in octal, so the run directory inside
        // it is the only thing that can cause the refusal.
        QVERIFY(QFile::setPermissions(install.runBase, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                           QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                           QFileDevice::ExeOther));
        if (setup == u"link"_s) {
            QVERIFY(QFile::link(elsewhere, install.runDir()));
        } else {
            QVERIFY(QDir().mkpath(install.runDir()));
            // Qt's flags have one hex digit each for owner, current user, group and others, so
            // 0x7777 gives everybody read, write and execute, like mode 0777.
            QVERIFY(QFile::setPermissions(install.runDir(), QFileDevice::Permissions(0x7777)));
        }
        auto engine = initialized();
        QCoro::waitFor(engine->connect(profile()));
        // The script ends before OpenVPN could write a log, so the engine has no closer reason and
        // gives the general message.
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"authorizing"_s, u"error: "_s + notAuthorized}));
        QVERIFY(m_lab->openVpnRuns().isEmpty());
        // Shows for the link row that root wrote nothing through the link. The credentials staged
        // for this start are gone as well.
        QCOMPARE(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QVERIFY(!QFileInfo::exists(install.stagedAuthPath(configName)));
    }

    // Root runs no program that other users could swap: the user is told why nothing started.
    void programOthersCanChangeStartsNothing()
    {
        m_lab->writeOpenVpn({.daemonBody = shellLogLine(completed)});
        // The folder is opened up, not the program: whoever may write to a folder can replace the
        // files in it. "authorizing" comes before the error, so this check is made after the
        // prompt.
        QVERIFY(QFile::setPermissions(QFileInfo(m_lab->openVpnPath()).path(), QFileDevice::Permissions(0x7777)));
        LogCapture log;
        auto engine = initialized();
        QCoro::waitFor(engine->connect(profile()));
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"authorizing"_s, u"error: "_s + unsafeProgram}));
        QVERIFY(m_lab->openVpnRuns().isEmpty());
        QVERIFY(log.contains(engineName +
                             u": others could change the OpenVPN program or a "
                             "folder on the way to it; nothing was started — "_s +
                             m_lab->openVpnPath()));
        QVERIFY(!QFileInfo::exists(m_lab->install().stagedAuthPath(configName)));
    }

    // Where root finds neither a private group nor ACLs, the client's log says who may read.
    void logReadableByTheGroupIsLogged()
    {
        m_lab->writeOpenVpn({.daemonBody = shellLogLine(completed)});
        // Not through initialized(), because the elevator has to be rewritten between making the
        // engine and initializing it.
        auto engine = m_lab->makeEngine({}, fastOptions());
        // The start script runs in a mount namespace where setfacl is not there; nobody (the
        // stand-in user) has no private group.
        const QString elevator = m_lab->path(u"bin dir/osascript"_s);
        QString wrapper = readTextFile(elevator);
        // Puts a shell in front of the command the elevator would run. That shell has its own
        // mount namespace, binds /dev/null over setfacl there, and then runs the original command,
        // which it gets as "$@"; the "sh" before it only fills $0. Private propagation keeps the
        // mount from reaching the rest of the system.
        wrapper.replace(u"\nexec "_s, u"\nexec /usr/bin/unshare --mount --propagation private /bin/sh -c "
                                      "'{ [ ! -e /usr/bin/setfacl ] || /bin/mount --bind /dev/null /usr/bin/setfacl; } "
                                      "&& exec \"$@\"' sh "_s);
        writeExecutable(elevator, wrapper);
        QCoro::waitFor(engine->initialize(recorder()));
        LogCapture log;
        QCoro::waitFor(engine->connect(profile()));
        QTRY_COMPARE(m_reports.size(), 3);
        QCOMPARE(m_reports.last(), u"connected"_s);
        QVERIFY(log.contains(u"MacOsVpnEngine: no private group and no ACL for this user: the tunnel's "
                             "log and PID file are readable by its primary group"_s));
    }

    void aTickStillReadingWhenThePollStopsStaysSilent()
    {
        m_lab->writeOpenVpn({.beforeDaemon = shellLogLine(u"AUTH: Received control message: AUTH_FAILED"_s)});
        // Makes the first read of this test the slow one, whatever ran before.
        slowReads = 0;
        OpenVpnEngineOptions options = fastOptions();
        options.readLogTail = &firstReadSlow;
        auto engine = initialized({}, options);
        QCoro::waitFor(engine->connect(profile()));
        // The first tick is still inside its 150 ms read when a later one finds the refusal and
        // ends the poll. When the slow read returns, it sees the same line and must not report it
        // again.
        QTRY_COMPARE(m_reports.size(), 3);
        QVERIFY(engine->decidingTick() >= 2); // a later tick decided while the first was still reading
        QTest::qWait(300);                    // the slow first read ends meanwhile
        // Shows that the replaced reader was really used, by the slow read and at least one other.
        QVERIFY(slowReads >= 2);
        QCOMPARE(m_reports, (QStringList{u"prepare"_s, u"authorizing"_s, u"error: "_s + certificateRefused}));
    }

    void fileWatchReportsWithoutWaitingForATick()
    {
        // The pause puts the completion line after the return of the start, so the watch has to
        // notice a change and not just a finished log.
        m_lab->writeOpenVpn({.daemonBody = u"sleep 0.3\n"_s + shellLogLine(completed)});
        OpenVpnEngineOptions options = fastOptions();
        // No tick can come within the ten seconds this test waits, so the report can only be due
        // to the file watch.
        options.pollInterval = 60s;
        options.watchLogFile = true;
        auto engine = initialized({}, options);
        QCoro::waitFor(engine->connect(profile()));
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.size(), 3, 10000);
        QCOMPARE(m_reports.last(), u"connected"_s);
        QCOMPARE(engine->pollTicks(), 0);
    }

    // The start script stops the previous daemon of the same configuration through its PID file.
    void startingTheSameServerAgainStopsThePreviousDaemon()
    {
        m_lab->writeOpenVpn({.daemonBody = shellLogLine(completed)});
        auto engine = initialized();
        const QString pidPath = m_lab->install().pidFilePath(configName);
        QCoro::waitFor(engine->connect(profile()));
        QTRY_COMPARE(m_reports.size(), 3);
        const qint64 first = pidFrom(pidPath);
        QVERIFY(processRuns(first));

        // No disconnect in between, and none is reported: the list goes straight from the first
        // "connected" to the second "authorizing".
        QCoro::waitFor(engine->connect(profile()));
        QTRY_COMPARE(m_reports.size(), 5);
        QCOMPARE(m_reports.mid(3), (QStringList{u"authorizing"_s, u"connected"_s}));
        const qint64 second = pidFrom(pidPath);
        QVERIFY(second != first);
        // Checked without waiting. The old daemon must be gone by the time the new tunnel is
        // reported, or two would run with the same configuration.
        QVERIFY(!processRuns(first));
        QVERIFY(processRuns(second));
    }

    // Raised as an exception and not reported as a stage, since a wrong kind of profile is a
    // mistake in the program, not something the user can act on. No openvpn is in the lab and no
    // message about that appears, so the kind is checked first.
    void otherProfileKindsAreRefused()
    {
        auto engine = initialized();
        QCOMPARE(QCoro::waitFor(raisedBy(engine->connect(std::make_shared<OtherProfile>()))),
                 u"UnsupportedProfileException: MacOsVpnEngine cannot connect a WireGuardProfile. Check "
                 "which engine this build selected."_s);
        QCOMPARE(m_reports, QStringList{u"prepare"_s});
    }

    // Without initialize() there is no reporter to tell about a failure, so both calls raise an
    // error instead.
    void connectBeforeInitializeIsAProgrammingError()
    {
        auto engine = m_lab->makeEngine({}, fastOptions());
        QCOMPARE(QCoro::waitFor(raisedBy(engine->connect(profile()))), u"logic_error"_s);
        QCOMPARE(QCoro::waitFor(raisedBy(engine->disconnect())), u"logic_error"_s);
    }
};

// A QCoreApplication is enough, as the tests need an event loop and child processes but no
// display. The moc file is included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestVpnEngine)
#include "test_vpn_engine.moc"
