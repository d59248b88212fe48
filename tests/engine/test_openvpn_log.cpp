// Classifying OpenVPN's log lines, finding a tunnel that is up, and reading a log's tail.

#include "vpn/engine/openvpn_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(OpenVpnStage)

namespace {
void writeLog(const QString& path, const QString& text, const QDateTime& modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}
} // namespace

class TestOpenVpnLog : public QObject {
    Q_OBJECT
private slots:
    void readLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<OpenVpnStage>("expected");
        const QString up = QStringLiteral("2026-01-01 10:00:00 Initialization Sequence Completed");
        const QString auth = QStringLiteral("2026-01-01 10:00:00 AUTH: Received control message: AUTH_FAILED");
        const QString authStop =
            QStringLiteral("2026-01-01 10:00:00 SIGTERM[soft,auth-failure] received, process exiting");
        const QString options = QStringLiteral("Options error: Unrecognized option or missing parameter(s)");
        const QString plain = QStringLiteral("2026-01-01 10:00:00 TCP/UDP: Preserving recently used remote address");

        QTest::newRow("no lines") << QStringList{} << OpenVpnStage::starting;
        QTest::newRow("no markers") << QStringList{plain, plain} << OpenVpnStage::starting;
        QTest::newRow("completed") << QStringList{plain, up, plain} << OpenVpnStage::connected;
        QTest::newRow("AUTH_FAILED") << QStringList{auth} << OpenVpnStage::authFailed;
        QTest::newRow("VERIFY ERROR") << QStringList{QStringLiteral("VERIFY ERROR: depth=0")}
                                      << OpenVpnStage::authFailed;
        QTest::newRow("help") << QStringList{QStringLiteral("Use --help for more information.")}
                              << OpenVpnStage::failed;
        QTest::newRow("options") << QStringList{options} << OpenVpnStage::failed;
        QTest::newRow("fatal") << QStringList{QStringLiteral("Exiting due to fatal error")} << OpenVpnStage::failed;
        QTest::newRow("SIGTERM") << QStringList{QStringLiteral("SIGTERM[hard,] received, process exiting")}
                                 << OpenVpnStage::stopped;
        QTest::newRow("another signal") << QStringList{QStringLiteral("SIGINT[hard,] received, process exiting")}
                                        << OpenVpnStage::stopped;
        QTest::newRow("with errors") << QStringList{QStringLiteral(
                                            "2026-01-01 10:00:00 Initialization Sequence Completed With Errors")}
                                     << OpenVpnStage::connected;
        QTest::newRow("the older timestamp")
            << QStringList{QStringLiteral("Tue Dec 15 22:21:00 2026 Initialization Sequence Completed")}
            << OpenVpnStage::connected;
        QTest::newRow("markers are case-sensitive")
            << QStringList{QStringLiteral("auth_failed"), QStringLiteral("initialization sequence completed")}
            << OpenVpnStage::starting;
        QTest::newRow("up, then stopped") << QStringList{up, plain, authStop} << OpenVpnStage::stopped;
        QTest::newRow("failure, then up") << QStringList{options, up} << OpenVpnStage::connected;
        // Mended: a marker counts only where OpenVPN writes it, at the start of the message. A
        // peer's certificate subject is logged before it is verified, and may hold any marker.
        const QString verifyOk = QStringLiteral("2026-01-01 10:00:00 VERIFY OK: depth=1, CN=");
        QTest::newRow("a certificate named like the completion")
            << QStringList{QStringLiteral("2026-01-01 10:00:00 VERIFY ERROR: depth=1, error=self-signed certificate in "
                                          "certificate chain: CN=Initialization Sequence Completed, serial=1")}
            << OpenVpnStage::authFailed;
        QTest::newRow("a verified certificate named like the completion")
            << QStringList{verifyOk + QStringLiteral("Initialization Sequence Completed")} << OpenVpnStage::starting;
        QTest::newRow("a certificate named like a refusal")
            << QStringList{verifyOk + QStringLiteral("AUTH: Received control message: AUTH_FAILED")}
            << OpenVpnStage::starting;
        QTest::newRow("a certificate named like a stop, while up")
            << QStringList{up, verifyOk + QStringLiteral("SIGTERM[hard,] received, process exiting")}
            << OpenVpnStage::connected;
        QTest::newRow("the completion with more after it")
            << QStringList{QStringLiteral("Initialization Sequence Completed, or so a peer says")}
            << OpenVpnStage::starting;
        QTest::newRow("markers inside a line")
            << QStringList{QStringLiteral("x AUTH_FAILED and SIGTERM process exiting")} << OpenVpnStage::starting;
        // OpenVPN's own restarts: the tunnel is down until it completes again.
        const QString restart =
            QStringLiteral("2026-01-01 10:05:00 SIGUSR1[soft,ping-restart] received, process restarting");
        QTest::newRow("restarting") << QStringList{up, restart} << OpenVpnStage::restarting;
        QTest::newRow("restart pause") << QStringList{up, QStringLiteral("Restart pause, 5 second(s)")}
                                       << OpenVpnStage::restarting;
        QTest::newRow("up again after a restart") << QStringList{up, restart, up} << OpenVpnStage::connected;
        QTest::newRow("a hard signal never restarts")
            << QStringList{up, QStringLiteral("SIGHUP[hard,] received, process restarting")} << OpenVpnStage::connected;
        QTest::newRow("a restart after AUTH_FAILED keeps the failure")
            << QStringList{auth, QStringLiteral("SIGUSR1[soft,auth-failure] received, process restarting"),
                           QStringLiteral("Restart pause, 5 second(s)")}
            << OpenVpnStage::authFailed;
        QTest::newRow("stop after AUTH_FAILED keeps the failure")
            << QStringList{up, auth, authStop} << OpenVpnStage::authFailed;
        QTest::newRow("stop after an options error keeps the failure")
            << QStringList{options, QStringLiteral("Use --help for more information."), authStop}
            << OpenVpnStage::failed;
        QTest::newRow("up after a failure and its stop") << QStringList{auth, authStop, up} << OpenVpnStage::connected;
        QTest::newRow("a later failure still replaces one") << QStringList{options, auth} << OpenVpnStage::authFailed;
        QTest::newRow("stop after up after a failure") << QStringList{auth, up, authStop} << OpenVpnStage::stopped;
    }

    void readLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(OpenVpnStage, expected);
        QCOMPARE(toString(OpenVpnLog::readLines(lines)), toString(expected));
    }

    void configNameFromPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("slashes") << QStringLiteral("/a/b/tolvarin-x.log") << QStringLiteral("tolvarin-x");
        QTest::newRow("backslashes") << QStringLiteral("C:\\a\\tolvarin-x.log") << QStringLiteral("tolvarin-x");
        QTest::newRow("extension in capitals") << QStringLiteral("/a/tolvarin-x.LOG") << QStringLiteral("tolvarin-x");
        QTest::newRow("prefix in capitals") << QStringLiteral("/a/TOLVARIN-x.log") << QString();
        QTest::newRow("prefix capitalised") << QStringLiteral("/a/Tolvarin-x.log") << QString();
        QTest::newRow("no prefix") << QStringLiteral("/a/other.log") << QString();
        QTest::newRow("not a log") << QStringLiteral("/a/tolvarin-x.log.1") << QString();
    }

    void configNameFromPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(OpenVpnLog::_configNameFromLogPath(path).value_or(QString()), expected);
    }

    void findConnectedTunnel()
    {
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString up = QStringLiteral("Initialization Sequence Completed\n");
        const QString stopped = up + QStringLiteral("SIGTERM[hard,] received, process exiting\n");
        // Newest first: a stopped log of ours, logs that are not ours, then ours that are up.
        writeLog(dir.filePath(QStringLiteral("tolvarin-newest.log")), stopped, now);
        writeLog(dir.filePath(QStringLiteral("TOLVARIN-caps.log")), up, now.addSecs(-10));
        writeLog(dir.filePath(QStringLiteral("other.log")), up, now.addSecs(-20));
        writeLog(dir.filePath(QStringLiteral("tolvarin-text.txt")), up, now.addSecs(-25));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("tolvarin-folder.log")));
        writeLog(dir.filePath(QStringLiteral("tolvarin-older.LOG")), up, now.addSecs(-30));
        writeLog(dir.filePath(QStringLiteral("tolvarin-oldest.log")), up, now.addSecs(-40));

        const auto listed = OpenVpnLog::_listLogsNewestFirst(dir.path());
        QVERIFY(listed);
        QStringList names;
        for (const QString& path : *listed)
            names.append(QFileInfo(path).fileName());
        QCOMPARE(names, (QStringList{QStringLiteral("tolvarin-newest.log"), QStringLiteral("TOLVARIN-caps.log"),
                                     QStringLiteral("other.log"), QStringLiteral("tolvarin-older.LOG"),
                                     QStringLiteral("tolvarin-oldest.log")}));
        const std::optional<FoundTunnel> found = OpenVpnLog::findConnectedTunnel(dir.path());
        QVERIFY(found);
        QCOMPARE(found->configName, QStringLiteral("tolvarin-older"));
        QCOMPARE(found->upSince, std::nullopt); // no timestamps in these logs
    }

    // An adopted tunnel counts its time from its last "Initialization Sequence Completed", in
    // the local time OpenVPN writes; a restart inside OpenVPN starts the count again.
    void foundTunnelCarriesTheTimeItCameUp()
    {
        QTemporaryDir dir;
        writeLog(dir.filePath(QStringLiteral("tolvarin-tokyo.log")),
                 QStringLiteral("2026-03-01 11:00:00 OpenVPN 2.6.3 x86_64-pc-linux-gnu\n"
                                "2026-03-01 11:00:02 Initialization Sequence Completed\n"
                                "2026-03-01 11:40:00 SIGUSR1[soft,ping-restart] received, process restarting\n"
                                "2026-03-01 11:40:07 Initialization Sequence Completed\n"
                                "2026-03-01 11:50:00 TLS: soft reset sec=3600/3600 bytes=0/-1 pkts=0/0\n"),
                 QDateTime::currentDateTimeUtc());
        const std::optional<FoundTunnel> found = OpenVpnLog::findConnectedTunnel(dir.path());
        QVERIFY(found);
        QCOMPARE(found->configName, QStringLiteral("tolvarin-tokyo"));
        QCOMPARE(found->upSince, std::optional(QDateTime(QDate(2026, 3, 1), QTime(11, 40, 7))));
    }

    void timestamps_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QDateTime>("expected"); // invalid: none
        QTest::newRow("OpenVPN's own") << QStringLiteral("2026-12-15 22:21:00 Initialization Sequence Completed")
                                       << QDateTime(QDate(2026, 12, 15), QTime(22, 21));
        QTest::newRow("the older form") << QStringLiteral("Sat Dec  5 22:21:00 2026 Initialization Sequence Completed")
                                        << QDateTime(QDate(2026, 12, 5), QTime(22, 21));
        QTest::newRow("none") << QStringLiteral("Initialization Sequence Completed") << QDateTime();
        QTest::newRow("not at the start") << QStringLiteral("x 2026-12-15 22:21:00 Initialization") << QDateTime();
        QTest::newRow("no such day") << QStringLiteral("2026-02-30 10:00:00 Initialization") << QDateTime();
        QTest::newRow("no blank after") << QStringLiteral("2026-12-15 22:21:00Initialization") << QDateTime();
    }
    void timestamps()
    {
        QFETCH(QString, line);
        QFETCH(QDateTime, expected);
        QCOMPARE(OpenVpnLog::timestampOf(line).value_or(QDateTime()), expected);
    }

    void noTunnelWithoutADirectory()
    {
        QTemporaryDir dir;
        QCOMPARE(OpenVpnLog::findConnectedTunnel(dir.filePath(QStringLiteral("missing"))), std::nullopt);
        QCOMPARE(OpenVpnLog::findConnectedTunnel(std::nullopt), std::nullopt);
        QCOMPARE(OpenVpnLog::findConnectedTunnel(QString()), std::nullopt);
        QCOMPARE(OpenVpnLog::findConnectedTunnel(dir.path()), std::nullopt);
    }

    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("final break") << QStringLiteral("a\nb\n")
                                     << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("no final break") << QStringLiteral("a\nb")
                                        << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("mixed breaks") << QStringLiteral("a\r\nb\rc\n\nd")
                                      << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                     QString(), QStringLiteral("d")};
    }

    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(OpenVpnLog::splitLines(text), lines);
    }

    // The tail must equal the last lines of the whole file, whatever the sizes and line breaks.
    void tailMatchesTheWholeFile_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<QString>("lineBreak");
        QTest::addColumn<bool>("finalBreak");
        QTest::newRow("empty") << 0 << 10 << QStringLiteral("\n") << false;
        QTest::newRow("fewer lines than wanted") << 50 << 30 << QStringLiteral("\n") << true;
        QTest::newRow("many short lines") << 5000 << 40 << QStringLiteral("\n") << true;
        QTest::newRow("crlf") << 5000 << 40 << QStringLiteral("\r\n") << false;
        QTest::newRow("cr") << 3000 << 40 << QStringLiteral("\r") << true;
        QTest::newRow("long lines across chunks") << 900 << 1500 << QStringLiteral("\r\n") << true;
        QTest::newRow("one huge line") << 1 << 300000 << QStringLiteral("\n") << false;
    }

    void tailMatchesTheWholeFile()
    {
        QFETCH(int, lineCount);
        QFETCH(int, lineLength);
        QFETCH(QString, lineBreak);
        QFETCH(bool, finalBreak);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.log"));
        QString text;
        auto* random = QRandomGenerator::global();
        for (int i = 0; i < lineCount; ++i) {
            const int length = int(random->bounded(lineLength)) + 1;
            QString line = QStringLiteral("%1 ").arg(i);
            while (line.size() < length)
                line.append(i % 7 == 0 ? QChar(u'路') : QChar(u'a' + i % 26));
            text.append(line);
            if (i + 1 < lineCount || finalBreak)
                text.append(lineBreak);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();

        const LogTail tail = OpenVpnLog::readTail(path, 200);
        QVERIFY(tail.ok);
        const QStringList all = OpenVpnLog::splitLines(text);
        QCOMPARE(tail.lines, all.mid(std::max<qsizetype>(0, all.size() - 200)));
    }

    void tailOfAMissingFileIsAnError()
    {
        QTemporaryDir dir;
        const LogTail tail = OpenVpnLog::readTail(dir.filePath(QStringLiteral("missing.log")), 200);
        QVERIFY(!tail.ok);
        QVERIFY(!tail.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOpenVpnLog)
#include "test_openvpn_log.moc"
