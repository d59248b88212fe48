// Round trip of the start and stop scripts through both quoting layers: random paths go into the
// statement, a stand-in osascript un-escapes the AppleScript literal strictly, sh runs the script
// (which copies the staged files from a hostile path and checks their digests), and a stand-in
// openvpn records the arguments it received. Every path must arrive byte for byte.

#include "stand_ins.h"
#include "utilities/openvpn_start.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {
// The characters that break naive quoting, plus ordinary and non-Latin letters.
const QStringList pieces = {
    QStringLiteral("'"),  QStringLiteral("\""), QStringLiteral("\\"),       QStringLiteral("$"),
    QStringLiteral("`"),  QStringLiteral(" "),  QStringLiteral("\n"),       QStringLiteral("\t"),
    QStringLiteral("$("), QStringLiteral("${"), QStringLiteral(")"),        QStringLiteral("*"),
    QStringLiteral("?"),  QStringLiteral("!"),  QStringLiteral(";"),        QStringLiteral("&"),
    QStringLiteral("|"),  QStringLiteral("<"),  QStringLiteral(">"),        QStringLiteral("#"),
    QStringLiteral("~"),  QStringLiteral("%"),  QStringLiteral("'\\''"),    QStringLiteral("\\\""),
    QStringLiteral("é"),  QStringLiteral("中"), QStringLiteral("ж"),        QStringLiteral("🚀"),
    QStringLiteral("a"),  QStringLiteral("Z"),  QStringLiteral("0"),        QStringLiteral("-"),
    QStringLiteral("."),  QStringLiteral("_"),  QStringLiteral("--daemon"),
};

// Joins one to eight random pieces. None of them holds a slash or a NUL, so the result is a single
// path component. With eight pieces of at most eight bytes it stays within 64 bytes, well under
// the usual 255-byte limit for a file name. The test also uses it as file content.
QString randomSegment(QRandomGenerator& random)
{
    QString segment;
    const int count = 1 + int(random.bounded(8));
    for (int i = 0; i < count; ++i)
        segment += pieces.at(int(random.bounded(qsizetype(pieces.size()))));
    // A segment of "." or ".." would name the directory itself or its parent and move the path out
    // of its intended place. The added letter turns them into the ordinary names ".x" and "..x".
    if (segment == QStringLiteral(".") || segment == QStringLiteral(".."))
        segment += u'x';
    return segment;
}

// Appends one to four random segments to the base, so a base unique to the run keeps the runs
// apart. This only builds the string; creating directories is left to the caller or to the script
// under test.
QString randomPath(QRandomGenerator& random, const QString& base)
{
    QString path = base;
    const int depth = 1 + int(random.bounded(4));
    for (int i = 0; i < depth; ++i)
        path += u'/' + randomSegment(random);
    return path;
}

// Reads back what the recorder script wrote. NUL is the one byte that cannot occur inside an
// argument, so paths with newlines or spaces still split correctly.
QStringList recordedArguments(const QString& record)
{
    QFile file(record);
    // A missing record yields a marker instead of an empty list, so the comparison fails with a
    // message that says why.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no record>")};
    QStringList arguments;
    for (const QByteArray& argument : file.readAll().split('\0'))
        arguments.append(QString::fromUtf8(argument));
    // The recorder ends every argument with NUL, so "a\0b\0" splits into "a", "b" and an empty
    // tail. Only that one tail is dropped; an argument that was really empty and last would
    // survive.
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

// Returns the program's exit code, or -1 when it could not start, crashed or ran longer than 20
// seconds. On a failed start or a timeout `errors` keeps its previous content, and the QProcess
// destructor kills a program that is still running.
int run(const QString& program, const QStringList& arguments, QString* errors)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return -1;
    *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int iterations()
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("TOLVARIN_ROUND_TRIPS", &ok);
    // An unset, non-numeric, zero or negative value falls back to 1000 runs.
    return ok && fromEnvironment > 0 ? fromEnvironment : 1000;
}
} // namespace

// Registers the enum with Qt's meta-type system, so that the data functions can store it in a
// column and QFETCH can read it back.
Q_DECLARE_METATYPE(EngineKind)

class TestScriptRoundTrip : public QObject {
    Q_OBJECT
private:
    // Shared by all tests and rows of this class and deleted with it. Names such as "cfg3", "run3"
    // and "stop3" keep the runs apart, while fixed names such as "arguments" are reused and must
    // be cleared where a leftover would matter.
    QTemporaryDir m_dir;

    // Runs a start script the way the engine of `kind` does.
    int runStart(EngineKind kind, const StartScriptInput& input, QString* errors)
    {
        // On macOS the script travels inside an AppleScript statement, so a path must survive the
        // literal's escaping as well as the shell's.
        if (kind == EngineKind::macOS) {
            return run(QStringLiteral(TOLVARIN_FAKE_ELEVATOR),
                       {QStringLiteral("--as"), QStringLiteral("osascript"), QStringLiteral("--"), QStringLiteral("-e"),
                        OpenVpnMacInstall::connectCommand(input)},
                       errors);
        }
        // On Linux the script is a single argument of sh -c, so only the shell's quoting is
        // involved.
        return run(QStringLiteral(TOLVARIN_FAKE_ELEVATOR),
                   {QStringLiteral("--as"), QStringLiteral("pkexec"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                    QStringLiteral("-c"), OpenVpnShell::startScript(input)},
                   errors);
    }

    int runStop(EngineKind kind, const OpenVpnInstall& install, const QString& name, QString* errors)
    {
        if (kind == EngineKind::macOS) {
            OpenVpnMacInstall mac;
            // Copies the common fields through a base-class reference into the platform type,
            // whose own method then builds the statement. Fields that the derived type adds keep
            // their defaults.
            static_cast<OpenVpnInstall&>(mac) = install;
            return run(QStringLiteral(TOLVARIN_FAKE_ELEVATOR),
                       {QStringLiteral("--as"), QStringLiteral("osascript"), QStringLiteral("--"), QStringLiteral("-e"),
                        mac.disconnectCommand(name)},
                       errors);
        }
        OpenVpnLinuxInstall onLinux;
        static_cast<OpenVpnInstall&>(onLinux) = install;
        return run(QStringLiteral(TOLVARIN_FAKE_ELEVATOR),
                   {QStringLiteral("--as"), QStringLiteral("pkexec"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                    QStringLiteral("-c"), onLinux.disconnectScript(name)},
                   errors);
    }

    // An installation whose PID file for the returned name lies in `directory`.
    static std::pair<OpenVpnInstall, QString> stopTarget(const QString& directory)
    {
        OpenVpnInstall install;
        install.runDir = directory;
        return {install, QStringLiteral("tolvarin-x")};
    }

private slots:
    // A failure here makes Qt Test skip the test functions, which all write into this folder.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void everyPathArrivesByteForByte_data()
    {
        QTest::addColumn<EngineKind>("kind");
        QTest::newRow("osascript, then sh") << EngineKind::macOS;
        QTest::newRow("sh alone") << EngineKind::linux_;
    }

    void everyPathArrivesByteForByte()
    {
        QFETCH(EngineKind, kind);
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        const QString record = m_dir.filePath(QStringLiteral("arguments"));
        // The script writes each argument followed by NUL. The record path stands in plain single
        // quotes, so it must not contain one itself; it therefore lies directly in the temporary
        // folder and not under a random segment.
        const QString recorder =
            QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" > '") + record + QStringLiteral("'\n");

        const int count = iterations();
        for (int i = 0; i < count; ++i) {
            OpenVpnInstall install;
            // Every eighth run the program itself lives under a hostile path.
            install.binaryPath = m_dir.filePath(QStringLiteral("openvpn"));
            if (i % 8 == 0) {
                const QString folder = m_dir.filePath(QStringLiteral("bin%1 ").arg(i) + randomSegment(random));
                QVERIFY(QDir().mkpath(folder));
                install.binaryPath = folder + QStringLiteral("/open'vpn");
            }
            // The copy directly in the temporary folder is written once and reused, while each new
            // folder with a random name gets its own.
            if (!QFileInfo::exists(install.binaryPath))
                writeExecutable(install.binaryPath, recorder);

            // The staged files live under a hostile path; root's directory is made by the script.
            install.configDir = randomPath(random, m_dir.filePath(QStringLiteral("cfg%1").arg(i)));
            install.runBase = randomPath(random, m_dir.filePath(QStringLiteral("run%1").arg(i)));
            install.runDir = install.runBase + QStringLiteral("/4242");
            install.runOwner = ::geteuid();
            // Only the parent of `runBase` is made: for ".../run3/a/b" that is ".../run3/a". The
            // last segment and "4242" below it stay absent, so the script has to create them.
            QVERIFY(QDir().mkpath(QFileInfo(install.runBase).path()));
            const QString name = QStringLiteral("tolvarin-x");
            const QByteArray profile = "client\n" + randomSegment(random).toUtf8() + '\n';
            const QByteArray auth = "ann\n" + randomSegment(random).toUtf8() + '\n';
            writeTextFile(install.stagedProfilePath(name), QString::fromUtf8(profile));
            writeTextFile(install.stagedAuthPath(name), QString::fromUtf8(auth));
            // The digests cover exactly the bytes staged above. The last value is a random start
            // id in hexadecimal, which also goes into the name of the abandoned mark.
            const StartScriptInput input{install, name, sha256Hex(profile), sha256Hex(auth),
                                         QString::number(random.generate(), 16)};
            // Every fourth start was abandoned by the client: it must start nothing.
            const bool abandoned = i % 4 == 1;
            // Abandoned runs are 1, 5, 9 and so on, which never meet the multiples of eight that
            // use a random program path. In 1000 runs, 250 are abandoned and 125 start a program
            // under such a path.
            if (abandoned)
                writeTextFile(install.abandonedMarkPath(name, input.startId), QString());

            // The record path is the same in every run. An old record would make an abandoned
            // start look as if it had run, or hide that a real one did not.
            QFile::remove(record);
            QString errors;
            const int status = runStart(kind, input, &errors);
            // The three strings go in through one arg() call, which does not search inserted text
            // for markers. Chained calls could misread a "%" inside a random path.
            const QString where = QStringLiteral("run %1 (seed %2): staged=%3 run=%4 — %5")
                                      .arg(i)
                                      .arg(seed)
                                      .arg(install.configDir, install.runDir, errors);
            // An abandoned start must also exit with 0; what sets it apart is that it leaves
            // neither a record nor a copy of the auth file.
            QVERIFY2(status == 0, qPrintable(where));
            if (abandoned) {
                QVERIFY2(!QFileInfo::exists(record), qPrintable(where));
                QVERIFY2(!QFileInfo::exists(install.authFilePath(name)), qPrintable(where));
                continue;
            }
            QCOMPARE(readTextFile(install.authFilePath(name)).toUtf8(), auth);
            // Compares the whole list, order included, so a path split in two, an extra option or
            // a lost character fails the test.
            QVERIFY2(
                recordedArguments(record) ==
                    (QStringList{QStringLiteral("--log"), install.logFilePath(name), QStringLiteral("--config"),
                                 install.profileFilePath(name), QStringLiteral("--script-security"),
                                 QStringLiteral("1"), QStringLiteral("--verb"), QStringLiteral("3"),
                                 QStringLiteral("--writepid"), install.pidFilePath(name), QStringLiteral("--daemon")}),
                qPrintable(where + QStringLiteral(" got ") + recordedArguments(record).join(u'|')));
        }
    }

    // The stop statement reads the PID file at a hostile path and stops the daemon it names.
    void stopFindsThePidFileAtAnyPath_data() { everyPathArrivesByteForByte_data(); }
    void stopFindsThePidFileAtAnyPath()
    {
        QFETCH(EngineKind, kind);
        StandInLab lab;
        lab.writeOpenVpn({});
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        // Each run here starts and stops a real process, so the count is cut: 1000 becomes 25, and
        // anything below 40 still gives one run.
        for (int i = 0; i < std::max(1, iterations() / 40); ++i) {
            const auto [install, name] =
                stopTarget(randomPath(random, m_dir.filePath(QStringLiteral("stop%1").arg(i))));
            const QString pidPath = install.pidFilePath(name);
            QVERIFY(QDir().mkpath(install.runDir));
            const qint64 daemon = lab.startDaemon(m_dir.filePath(QStringLiteral("daemon.log")));
            QVERIFY(daemon > 0);
            // Without this wait, the final check could pass for a daemon that never came up.
            QTRY_VERIFY(processRuns(daemon));
            writeTextFile(pidPath, QString::number(daemon) + u'\n');
            QString errors;
            const QString where = QStringLiteral("run %1 (seed %2): pid=%3 — ").arg(i).arg(seed).arg(pidPath);
            QVERIFY2(runStop(kind, install, name, &errors) == 0, qPrintable(where + errors));
            // Polls instead of checking once, since the process may take a moment to disappear
            // after the stop has returned.
            QTRY_VERIFY2(!processRuns(daemon), qPrintable(where));
        }
    }

    // Empty, garbled or foreign PID files leave every process alone, and the stop still succeeds.
    void stopLeavesOthersAlone_data()
    {
        QTest::addColumn<EngineKind>("kind");
        QTest::addColumn<QString>("content"); // "self": this test's own process id
        for (const EngineKind kind : {EngineKind::macOS, EngineKind::linux_}) {
            const QByteArray k = toString(kind).toUtf8();
            // A null string means that no PID file is written at all.
            QTest::newRow(k + " missing") << kind << QString();
            QTest::newRow(k + " empty") << kind << QStringLiteral("");
            QTest::newRow(k + " not OpenVPN") << kind << QStringLiteral("self");
            // For kill, -1 addresses every process the caller may signal, so the stop must not
            // pass this content on.
            QTest::newRow(k + " every process") << kind << QStringLiteral("-1");
            // The first number is a live process, so using the content as a list of ids would
            // signal this test.
            QTest::newRow(k + " a list") << kind << QStringLiteral("self 1");
        }
    }

    void stopLeavesOthersAlone()
    {
        QFETCH(EngineKind, kind);
        QFETCH(QString, content);
        const auto [install, name] = stopTarget(m_dir.path());
        const QString pidPath = install.pidFilePath(name);
        // All rows share this path. Without the removal, the second kind's "missing" row would
        // find the file left by the first kind's last row.
        QFile::remove(pidPath);
        // With process id 4321, "self 1" becomes "4321 1"; content without the word stays as it
        // is.
        content.replace(QStringLiteral("self"), QString::number(QCoreApplication::applicationPid()));
        if (!content.isNull())
            writeTextFile(pidPath, content + u'\n');
        QString errors;
        // Were this test signalled, it would not reach the checks below.
        QCOMPARE(runStop(kind, install, name, &errors), 0);
        QVERIFY(processRuns(QCoreApplication::applicationPid()));
    }
};

QTEST_GUILESS_MAIN(TestScriptRoundTrip)
#include "test_script_round_trip.moc"
