// Round trip of the start and stop scripts through both quoting layers: random paths go into the
// statement, a stand-in osascript un-escapes the AppleScript literal strictly, sh runs the script,
// and a stand-in openvpn records the arguments it received. Every path must arrive byte for byte.

#include "stand_ins.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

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

QString randomSegment(QRandomGenerator& random)
{
    QString segment;
    const int count = 1 + int(random.bounded(8));
    for (int i = 0; i < count; ++i)
        segment += pieces.at(int(random.bounded(qsizetype(pieces.size()))));
    if (segment == QStringLiteral(".") || segment == QStringLiteral(".."))
        segment += u'x';
    return segment;
}

QString randomPath(QRandomGenerator& random, const QString& base)
{
    QString path = base;
    const int depth = 1 + int(random.bounded(4));
    for (int i = 0; i < depth; ++i)
        path += u'/' + randomSegment(random);
    return path;
}

QStringList recordedArguments(const QString& record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no record>")};
    QStringList arguments;
    for (const QByteArray& argument : file.readAll().split('\0'))
        arguments.append(QString::fromUtf8(argument));
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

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
    return ok && fromEnvironment > 0 ? fromEnvironment : 1000;
}
} // namespace

Q_DECLARE_METATYPE(EngineKind)

class TestScriptRoundTrip : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Runs the start of `install` for three paths the way the engine of `kind` does.
    int runStart(EngineKind kind, const OpenVpnInstall& install, const QString& config, const QString& log,
                 const QString& pid, QString* errors)
    {
        if (kind == EngineKind::macOS) {
            OpenVpnMacInstall mac;
            static_cast<OpenVpnInstall&>(mac) = install;
            return run(QStringLiteral(TOLVARIN_FAKE_ELEVATOR),
                       {QStringLiteral("--as"), QStringLiteral("osascript"), QStringLiteral("--"), QStringLiteral("-e"),
                        mac.connectCommand(config, log, pid)},
                       errors);
        }
        OpenVpnLinuxInstall onLinux;
        static_cast<OpenVpnInstall&>(onLinux) = install;
        return run(QStringLiteral(TOLVARIN_FAKE_ELEVATOR),
                   {QStringLiteral("--as"), QStringLiteral("pkexec"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                    QStringLiteral("-c"), onLinux.connectScript(config, log, pid)},
                   errors);
    }

    int runStop(EngineKind kind, const QString& pid, QString* errors)
    {
        if (kind == EngineKind::macOS) {
            return run(QStringLiteral(TOLVARIN_FAKE_ELEVATOR),
                       {QStringLiteral("--as"), QStringLiteral("osascript"), QStringLiteral("--"), QStringLiteral("-e"),
                        OpenVpnMacInstall().disconnectCommand(pid)},
                       errors);
        }
        return run(QStringLiteral(TOLVARIN_FAKE_ELEVATOR),
                   {QStringLiteral("--as"), QStringLiteral("pkexec"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                    QStringLiteral("-c"), OpenVpnLinuxInstall().disconnectScript(pid)},
                   errors);
    }

private slots:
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
            if (!QFileInfo::exists(install.binaryPath))
                writeExecutable(install.binaryPath, recorder);

            const QString config = randomPath(random, QString());
            const QString log = randomPath(random, QStringLiteral("/tmp"));
            const QString pid = randomPath(random, m_dir.path());
            QFile::remove(record);
            QString errors;
            const int status = runStart(kind, install, config, log, pid, &errors);
            const QString where = QStringLiteral("run %1 (seed %2): config=%3 log=%4 pid=%5 — %6")
                                      .arg(i)
                                      .arg(seed)
                                      .arg(config, log, pid, errors);
            QVERIFY2(status == 0, qPrintable(where));
            QVERIFY2(recordedArguments(record) ==
                         (QStringList{QStringLiteral("--log"), log, QStringLiteral("--config"), config,
                                      QStringLiteral("--writepid"), pid, QStringLiteral("--daemon")}),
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
        for (int i = 0; i < std::max(1, iterations() / 40); ++i) {
            const QString pidPath = randomPath(random, m_dir.filePath(QStringLiteral("stop%1").arg(i)));
            QVERIFY(QDir().mkpath(QFileInfo(pidPath).path()));
            const qint64 daemon = lab.startDaemon(m_dir.filePath(QStringLiteral("daemon.log")));
            QVERIFY(daemon > 0);
            QTRY_VERIFY(processRuns(daemon));
            writeTextFile(pidPath, QString::number(daemon) + u'\n');
            QString errors;
            const QString where = QStringLiteral("run %1 (seed %2): pid=%3 — ").arg(i).arg(seed).arg(pidPath);
            QVERIFY2(runStop(kind, pidPath, &errors) == 0, qPrintable(where + errors));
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
            QTest::newRow(k + " missing") << kind << QString();
            QTest::newRow(k + " empty") << kind << QStringLiteral("");
            QTest::newRow(k + " not OpenVPN") << kind << QStringLiteral("self");
            QTest::newRow(k + " every process") << kind << QStringLiteral("-1");
            QTest::newRow(k + " a list") << kind << QStringLiteral("self 1");
        }
    }

    void stopLeavesOthersAlone()
    {
        QFETCH(EngineKind, kind);
        QFETCH(QString, content);
        const QString pidPath = m_dir.filePath(QStringLiteral("other.pid"));
        QFile::remove(pidPath);
        content.replace(QStringLiteral("self"), QString::number(QCoreApplication::applicationPid()));
        if (!content.isNull())
            writeTextFile(pidPath, content + u'\n');
        QString errors;
        // Were this test signalled, it would not reach the checks below.
        QCOMPARE(runStop(kind, pidPath, &errors), 0);
        QVERIFY(processRuns(QCoreApplication::applicationPid()));
    }
};

QTEST_GUILESS_MAIN(TestScriptRoundTrip)
#include "test_script_round_trip.moc"
