// Classifying OpenVPN's log lines, finding a tunnel that is up, and reading a log's tail.

#include "vpn/engine/openvpn_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets a stage be a column of a test table. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(OpenVpnStage)

namespace {
// Writes a log with a chosen age, as the search goes by modification time. A QVERIFY that fails in
// here records the failure but leaves only this helper, not the calling test.
void writeLog(const QString& path, const QString& text, const QDateTime& modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    // Setting the time needs an open file. The first close has flushed the text, so no later write
    // can move the time again, and Append opens the file without emptying it.
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}
} // namespace

// Covers the log code from its parts to its results: splitting text into lines, reading a stage
// and a time from them, deriving a config name from a path, then searching a folder and reading a
// tail from real files. Each test that needs files makes its own temporary folder, so the slots
// share no state and can run in any order.
class TestOpenVpnLog : public QObject {
    Q_OBJECT
private slots:
    // The rows together describe a state machine that takes the lines in order, starting at
    // starting. A later marker replaces the stage, with one exception: after a failure, a stop or
    // a restart changes nothing, so the cause is not hidden by its consequence. A completion
    // clears a failure, and another failure replaces it.
    void readLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<OpenVpnStage>("expected");
        const QString up = u"2026-01-01 10:00:00 Initialization Sequence Completed"_s;
        const QString auth = u"2026-01-01 10:00:00 AUTH: Received control message: AUTH_FAILED"_s;
        const QString authStop = u"2026-01-01 10:00:00 SIGTERM[soft,auth-failure] received, process exiting"_s;
        const QString options = u"Options error: Unrecognized option or missing parameter(s)"_s;
        // An ordinary line without a marker; rows put it around others to show that it leaves the
        // stage alone.
        const QString plain = u"2026-01-01 10:00:00 TCP/UDP: Preserving recently used remote address"_s;

        QTest::newRow("no lines") << QStringList{} << OpenVpnStage::starting;
        QTest::newRow("no markers") << QStringList{plain, plain} << OpenVpnStage::starting;
        // The line after the completion does not take the stage back to starting.
        QTest::newRow("completed") << QStringList{plain, up, plain} << OpenVpnStage::connected;
        QTest::newRow("AUTH_FAILED") << QStringList{auth} << OpenVpnStage::authFailed;
        QTest::newRow("VERIFY ERROR") << QStringList{u"VERIFY ERROR: depth=0"_s} << OpenVpnStage::authFailed;
        QTest::newRow("help") << QStringList{u"Use --help for more information."_s} << OpenVpnStage::failed;
        QTest::newRow("options") << QStringList{options} << OpenVpnStage::failed;
        QTest::newRow("fatal") << QStringList{u"Exiting due to fatal error"_s} << OpenVpnStage::failed;
        QTest::newRow("SIGTERM") << QStringList{u"SIGTERM[hard,] received, process exiting"_s} << OpenVpnStage::stopped;
        // The stop is not tied to one signal name: SIGINT ends in the same stage as SIGTERM.
        QTest::newRow("another signal") << QStringList{u"SIGINT[hard,] received, process exiting"_s}
                                        << OpenVpnStage::stopped;
        // This suffix is accepted as a completion, unlike the free text after it in the row "the
        // completion with more after it".
        QTest::newRow("with errors")
            << QStringList{u"2026-01-01 10:00:00 Initialization Sequence Completed With Errors"_s}
            << OpenVpnStage::connected;
        QTest::newRow("the older timestamp")
            << QStringList{u"Tue Dec 15 22:21:00 2026 Initialization Sequence Completed"_s} << OpenVpnStage::connected;
        QTest::newRow("markers are case-sensitive")
            << QStringList{u"auth_failed"_s, u"initialization sequence completed"_s} << OpenVpnStage::starting;
        // Without an AUTH_FAILED line before it, the auth-failure reason inside the signal's
        // brackets does not make this a failed login.
        QTest::newRow("up, then stopped") << QStringList{up, plain, authStop} << OpenVpnStage::stopped;
        QTest::newRow("failure, then up") << QStringList{options, up} << OpenVpnStage::connected;
        // Mended: a marker counts only where OpenVPN writes it, at the start of the message. A
        // peer's certificate subject is logged before it is verified, and may hold any marker.
        const QString verifyOk = u"2026-01-01 10:00:00 VERIFY OK: depth=1, CN="_s;
        // The message starts with VERIFY ERROR, and that decides; the completion text in the
        // subject is ignored.
        QTest::newRow("a certificate named like the completion")
            << QStringList{u"2026-01-01 10:00:00 VERIFY ERROR: depth=1, error=self-signed certificate in "
                           "certificate chain: CN=Initialization Sequence Completed, serial=1"_s}
            << OpenVpnStage::authFailed;
        QTest::newRow("a verified certificate named like the completion")
            << QStringList{verifyOk + u"Initialization Sequence Completed"_s} << OpenVpnStage::starting;
        QTest::newRow("a certificate named like a refusal")
            << QStringList{verifyOk + u"AUTH: Received control message: AUTH_FAILED"_s} << OpenVpnStage::starting;
        // Here the stage is already connected, so a subject taken for a marker would wrongly
        // report a running tunnel as stopped.
        QTest::newRow("a certificate named like a stop, while up")
            << QStringList{up, verifyOk + u"SIGTERM[hard,] received, process exiting"_s} << OpenVpnStage::connected;
        QTest::newRow("the completion with more after it")
            << QStringList{u"Initialization Sequence Completed, or so a peer says"_s} << OpenVpnStage::starting;
        // The leading x is neither a timestamp nor part of a marker, so nothing after it counts.
        QTest::newRow("markers inside a line")
            << QStringList{u"x AUTH_FAILED and SIGTERM process exiting"_s} << OpenVpnStage::starting;
        // OpenVPN's own restarts: the tunnel is down until it completes again.
        const QString restart = u"2026-01-01 10:05:00 SIGUSR1[soft,ping-restart] received, process restarting"_s;
        QTest::newRow("restarting") << QStringList{up, restart} << OpenVpnStage::restarting;
        // The pause line is enough by itself, without the signal line that usually precedes it.
        QTest::newRow("restart pause") << QStringList{up, u"Restart pause, 5 second(s)"_s} << OpenVpnStage::restarting;
        QTest::newRow("up again after a restart") << QStringList{up, restart, up} << OpenVpnStage::connected;
        // The line has the form of a restart but for the word hard, and so it leaves the stage at
        // connected.
        QTest::newRow("a hard signal never restarts")
            << QStringList{up, u"SIGHUP[hard,] received, process restarting"_s} << OpenVpnStage::connected;
        // Traced: auth gives authFailed, then the signal line and the pause would each give
        // restarting but are held back by the failure.
        QTest::newRow("a restart after AUTH_FAILED keeps the failure")
            << QStringList{auth, u"SIGUSR1[soft,auth-failure] received, process restarting"_s,
                           u"Restart pause, 5 second(s)"_s}
            << OpenVpnStage::authFailed;
        QTest::newRow("stop after AUTH_FAILED keeps the failure")
            << QStringList{up, auth, authStop} << OpenVpnStage::authFailed;
        QTest::newRow("stop after an options error keeps the failure")
            << QStringList{options, u"Use --help for more information."_s, authStop} << OpenVpnStage::failed;
        QTest::newRow("up after a failure and its stop") << QStringList{auth, authStop, up} << OpenVpnStage::connected;
        QTest::newRow("a later failure still replaces one") << QStringList{options, auth} << OpenVpnStage::authFailed;
        // Traced: auth gives authFailed, up clears it to connected, and so the stop counts again
        // and gives stopped.
        QTest::newRow("stop after up after a failure") << QStringList{auth, up, authStop} << OpenVpnStage::stopped;
    }

    void readLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(OpenVpnStage, expected);
        // Comparing the names instead of the enum values lets a failed row print the two stages in
        // words.
        QCOMPARE(toString(OpenVpnLog::readLines(lines)), toString(expected));
    }

    // The name keeps its prefix and loses folder and extension. The extension is matched in either
    // case, the prefix only in lower case.
    void configNameFromPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("slashes") << u"/a/b/tolvarin-x.log"_s << u"tolvarin-x"_s;
        // Backslashes separate folders on every platform the test runs on, not just on Windows.
        QTest::newRow("backslashes") << u"C:\\a\\tolvarin-x.log"_s << u"tolvarin-x"_s;
        QTest::newRow("extension in capitals") << u"/a/tolvarin-x.LOG"_s << u"tolvarin-x"_s;
        QTest::newRow("prefix in capitals") << u"/a/TOLVARIN-x.log"_s << QString();
        QTest::newRow("prefix capitalised") << u"/a/Tolvarin-x.log"_s << QString();
        QTest::newRow("no prefix") << u"/a/other.log"_s << QString();
        // The extension must come last, so a numbered copy of a log is not taken for a log.
        QTest::newRow("not a log") << u"/a/tolvarin-x.log.1"_s << QString();
    }

    void configNameFromPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // No name and an empty name are the same to this comparison, which lets the table use an
        // empty string for none.
        QCOMPARE(OpenVpnLog::_configNameFromLogPath(path).value_or(QString()), expected);
    }

    void findConnectedTunnel()
    {
        QTemporaryDir dir;
        // Read once, so that the ages below are exact distances from one moment and the order
        // cannot depend on how fast the files are written.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString up = u"Initialization Sequence Completed\n"_s;
        const QString stopped = up + u"SIGTERM[hard,] received, process exiting\n"_s;
        // Newest first: a stopped log of ours, logs that are not ours, then ours that are up.
        writeLog(dir.filePath(u"tolvarin-newest.log"_s), stopped, now);
        writeLog(dir.filePath(u"TOLVARIN-caps.log"_s), up, now.addSecs(-10));
        writeLog(dir.filePath(u"other.log"_s), up, now.addSecs(-20));
        writeLog(dir.filePath(u"tolvarin-text.txt"_s), up, now.addSecs(-25));
        // A folder whose name would fit in every other way; it must not appear in the listing.
        QVERIFY(QDir(dir.path()).mkdir(u"tolvarin-folder.log"_s));
        writeLog(dir.filePath(u"tolvarin-older.LOG"_s), up, now.addSecs(-30));
        writeLog(dir.filePath(u"tolvarin-oldest.log"_s), up, now.addSecs(-40));

        const auto listed = OpenVpnLog::_listLogsNewestFirst(dir.path());
        QVERIFY(listed);
        QStringList names;
        for (const QString& path : *listed)
            names.append(QFileInfo(path).fileName());
        // The listing goes by extension and age alone: foreign logs and the capital prefix are in
        // it, the .txt file and the folder are not. Telling our logs from others is left to the
        // search.
        QCOMPARE(names, (QStringList{u"tolvarin-newest.log"_s, u"TOLVARIN-caps.log"_s, u"other.log"_s,
                                     u"tolvarin-older.LOG"_s, u"tolvarin-oldest.log"_s}));
        // Traced from the newest: the first log is ours but stopped, the next two are up but not
        // ours, and tolvarin-older.LOG is ours and up. The search ends there, before the oldest,
        // which would fit as well.
        const std::optional<FoundTunnel> found = OpenVpnLog::findConnectedTunnel(dir.path());
        QVERIFY(found);
        QCOMPARE(found->configName, u"tolvarin-older"_s);
        QCOMPARE(found->upSince, std::nullopt); // no timestamps in these logs
    }

    // An adopted tunnel counts its time from its last "Initialization Sequence Completed", in
    // the local time OpenVPN writes; a restart inside OpenVPN starts the count again.
    void foundTunnelCarriesTheTimeItCameUp()
    {
        QTemporaryDir dir;
        // The first completion at 11:00:02 is overtaken by the restart, and the one at 11:40:07
        // counts. The TLS line at 11:50:00 is later still but must not move the time.
        writeLog(dir.filePath(u"tolvarin-tokyo.log"_s),
                 u"2026-03-01 11:00:00 OpenVPN 2.6.3 x86_64-pc-linux-gnu\n"
                 "2026-03-01 11:00:02 Initialization Sequence Completed\n"
                 "2026-03-01 11:40:00 SIGUSR1[soft,ping-restart] received, process restarting\n"
                 "2026-03-01 11:40:07 Initialization Sequence Completed\n"
                 "2026-03-01 11:50:00 TLS: soft reset sec=3600/3600 bytes=0/-1 pkts=0/0\n"_s,
                 QDateTime::currentDateTimeUtc());
        const std::optional<FoundTunnel> found = OpenVpnLog::findConnectedTunnel(dir.path());
        QVERIFY(found);
        QCOMPARE(found->configName, u"tolvarin-tokyo"_s);
        // A QDateTime built from a date and a time is in local time, the same reading the log's
        // timestamps get.
        QCOMPARE(found->upSince, std::optional(QDateTime(QDate(2026, 3, 1), QTime(11, 40, 7))));
    }

    void timestamps_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QDateTime>("expected"); // invalid: none
        QTest::newRow("OpenVPN's own") << u"2026-12-15 22:21:00 Initialization Sequence Completed"_s
                                       << QDateTime(QDate(2026, 12, 15), QTime(22, 21));
        // A one-digit day is padded with a second blank, which the reader has to accept.
        QTest::newRow("the older form") << u"Sat Dec  5 22:21:00 2026 Initialization Sequence Completed"_s
                                        << QDateTime(QDate(2026, 12, 5), QTime(22, 21));
        QTest::newRow("none") << u"Initialization Sequence Completed"_s << QDateTime();
        QTest::newRow("not at the start") << u"x 2026-12-15 22:21:00 Initialization"_s << QDateTime();
        // An impossible date gives no time at all; it is not rolled over into March.
        QTest::newRow("no such day") << u"2026-02-30 10:00:00 Initialization"_s << QDateTime();
        // The time must be followed by a blank, or the line is treated as having no timestamp.
        QTest::newRow("no blank after") << u"2026-12-15 22:21:00Initialization"_s << QDateTime();
    }
    void timestamps()
    {
        QFETCH(QString, line);
        QFETCH(QDateTime, expected);
        QCOMPARE(OpenVpnLog::timestampOf(line).value_or(QDateTime()), expected);
    }

    // A missing folder, no folder, an empty path and an empty folder all give the same answer, no
    // tunnel, so a caller needs no check of its own beforehand.
    void noTunnelWithoutADirectory()
    {
        QTemporaryDir dir;
        QCOMPARE(OpenVpnLog::findConnectedTunnel(dir.filePath(u"missing"_s)), std::nullopt);
        QCOMPARE(OpenVpnLog::findConnectedTunnel(std::nullopt), std::nullopt);
        QCOMPARE(OpenVpnLog::findConnectedTunnel(QString()), std::nullopt);
        QCOMPARE(OpenVpnLog::findConnectedTunnel(dir.path()), std::nullopt);
    }

    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList{};
        // The last break ends line b and does not open an empty third line.
        QTest::newRow("final break") << u"a\nb\n"_s << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("no final break") << u"a\nb"_s << QStringList{u"a"_s, u"b"_s};
        // CR LF counts as one break and a lone CR as one too, while two line feeds in a row leave
        // an empty line between them.
        QTest::newRow("mixed breaks") << u"a\r\nb\rc\n\nd"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, QString(), u"d"_s};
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
        // An upper bound: each line gets a random length up to it.
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<QString>("lineBreak");
        QTest::addColumn<bool>("finalBreak");
        QTest::newRow("empty") << 0 << 10 << u"\n"_s << false;
        // Fifty lines are fewer than the 200 asked for, so the tail is the whole file.
        QTest::newRow("fewer lines than wanted") << 50 << 30 << u"\n"_s << true;
        QTest::newRow("many short lines") << 5000 << 40 << u"\n"_s << true;
        QTest::newRow("crlf") << 5000 << 40 << u"\r\n"_s << false;
        QTest::newRow("cr") << 3000 << 40 << u"\r"_s << true;
        QTest::newRow("long lines across chunks") << 900 << 1500 << u"\r\n"_s << true;
        QTest::newRow("one huge line") << 1 << 300000 << u"\n"_s << false;
    }

    void tailMatchesTheWholeFile()
    {
        QFETCH(int, lineCount);
        QFETCH(int, lineLength);
        QFETCH(QString, lineBreak);
        QFETCH(bool, finalBreak);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"t.log"_s);
        QString text;
        // The global generator is seeded anew for each run, so the sizes differ from run to run
        // and a failing mix may not come back by itself.
        auto* random = QRandomGenerator::global();
        for (int i = 0; i < lineCount; ++i) {
            const int length = int(random->bounded(lineLength)) + 1;
            // The number makes each line unique, so a line lost, doubled or shifted in the tail
            // shows up. It may already be longer than the chosen length, and then nothing is
            // appended.
            QString line = u"%1 "_s.arg(i);
            while (line.size() < length)
                line.append(i % 7 == 0 ? QChar(u'路') : QChar(u'a' + i % 26));
            text.append(line);
            if (i + 1 < lineCount || finalBreak)
                text.append(lineBreak);
        }
        QFile file(path);
        // Opened without the Text flag, which on Windows would change the line breaks under test.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();

        const LogTail tail = OpenVpnLog::readTail(path, 200);
        QVERIFY(tail.ok);
        const QStringList all = OpenVpnLog::splitLines(text);
        // With 5000 lines the expected part starts at index 4800. With 50 the difference is
        // negative and is raised to 0; the explicit type is needed because 0 and size() differ in
        // type.
        QCOMPARE(tail.lines, all.mid(std::max<qsizetype>(0, all.size() - 200)));
    }

    // An empty file gives a good tail with no lines; a missing one must be told apart from it by
    // ok and an error text.
    void tailOfAMissingFileIsAnError()
    {
        QTemporaryDir dir;
        const LogTail tail = OpenVpnLog::readTail(dir.filePath(u"missing.log"_s), 200);
        QVERIFY(!tail.ok);
        QVERIFY(!tail.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOpenVpnLog)
#include "test_openvpn_log.moc"
