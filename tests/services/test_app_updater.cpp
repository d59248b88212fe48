// AppUpdater: version comparison, the manifest's rules against the control plane's
// "/version.json", the download with its digest check, the installer's exit statuses through a
// stand-in program, the installer name and command, a 20 MB release over TLS behind a redirect,
// and manifests and downloads too large to hold from a loopback server.
#include "qprocess_runner.h"
#include "service_test_support.h"
#include "services/app_updater.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "tls_test_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSslConfiguration>

using namespace service_test;
using namespace Qt::StringLiterals;

namespace {
// Drives the updater from manifest to installer start and judges it by its outcome, its
// user-facing message, its log lines and what it left on disk. One control plane and one 64 KiB
// release serve the whole program, while the platform and the temporary root are new for each data
// row. A test usually scripts the server first, builds options with optionsFor, runs the updater
// through await, then reads back storedInstaller and recordedArguments. Platform registrations
// must follow the FakeMachine, because its constructor resets Platform. This class supplies the
// installed version as a fixed text.
class FixedPackageInfo final : public PackageInfo {
public:
    explicit FixedPackageInfo(QString version)
        : m_version(std::move(version))
    {
    }
    QString version() const override { return m_version; }

private:
    QString m_version;
};

// Lower-case hex, 64 characters. Tests that expect the updater's normalised form or its log text
// apply toUpper themselves.
QString sha256Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Scripts the answer to the manifest route. The body may be any JSON value, so a row can also send
// an array where an object is expected.
QJsonObject manifestFault(const QJsonValue& body)
{
    return {{u"route"_s, u"/version.json"_s}, {u"body"_s, body}};
}

// The `bytes` value is a fixed 123 whatever the release's real size. The 20 MiB release is
// described with it too and still has to install, so a test must not count on this number limiting
// a download.
QJsonObject windowsEntry(const QString& version, const QString& url, const QString& sha256)
{
    return {{u"windows"_s,
             QJsonObject{{u"version"_s, version}, {u"url"_s, url}, {u"sha256"_s, sha256}, {u"bytes"_s, 123}}}};
}

// Exactly 64 hex digits, letters included, so that toUpper gives a different text and left(63) or
// one added digit lands just outside the accepted length.
const QString digest = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;
const QString releaseUrl = u"https://download.tolvarin.test/tolvarin-setup-1.4.0.exe"_s;

// Fills the array from a xorshift generator with a fixed seed, so the same size gives the same
// bytes, and so the same digest, on every run. The seed must not be zero, since shifts and XORs of
// zero stay zero and the whole release would be zero bytes.
QByteArray releaseBytes(qsizetype size)
{
    // Uninitialized skips a fill that the loop makes pointless; it is valid only because the loop
    // writes every index from 0 to size - 1.
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = char(state & 0xff);
    }
    return bytes;
}
} // namespace

// QTest data columns carry their values as metatypes, which is how addColumn and QFETCH can hold
// these enums. The macro has to stand outside any namespace, hence its place after the anonymous
// one.
Q_DECLARE_METATYPE(UpdateOutcome)
Q_DECLARE_METATYPE(LoopbackHttpServer::Answer::Mode)

class TestAppUpdater : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first init. The release must be written and closed before the control
    // plane starts, because the process gets the file's path on its command line and serves the
    // bytes from there.
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        m_release = releaseBytes(64 * 1024);
        m_releasePath = QDir(m_work.path()).filePath(u"tolvarin-setup-1.4.0.exe"_s);
        QFile file(m_releasePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_release);
        file.close();
        m_server = std::make_unique<ControlPlaneProcess>(
            QStringList{u"--release-file"_s, m_releasePath, u"--release-version"_s, u"1.4.0"_s});
        QVERIFY(started(m_server));
    }

    // Runs before each data row. The process runner is registered after the FakeMachine is built,
    // because that constructor resets Platform and would drop an earlier registration. A new root
    // means that whatever storedInstaller finds there was stored by the current row.
    void init()
    {
        m_machine = std::make_unique<FakeMachine>();
        Platform::registerProcessRunner(std::make_unique<QProcessRunner>());
        m_server->reset();
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
    }

    void cleanup()
    {
        // Emptying the pointer here matters for the next init: assigning over a live machine would
        // build the new one first and then destroy the old one, whose destructor resets Platform
        // and would wipe the new registrations.
        m_machine.reset();
        m_root.reset();
    }

    // Destroys the server while m_work, which holds the file it serves, still exists. Left to
    // member destruction the order would be the reverse, as m_server is declared before m_work.
    void cleanupTestCase() { m_server.reset(); }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<bool>("newer");

        // A false result only says that the candidate is not newer, so equality takes two rows
        // with the sides swapped: 1.2 against 1.2.0 and 1.2.0 against 1.2 must both be false.
        QTest::newRow("1.2 = 1.2.0") << u"1.2"_s << u"1.2.0"_s << false;
        QTest::newRow("1.2.0 = 1.2") << u"1.2.0"_s << u"1.2"_s << false;
        // Pieces compare as numbers: 10 is greater than 9, although as text "10" sorts before "9".
        QTest::newRow("1.10 > 1.9") << u"1.10"_s << u"1.9"_s << true;
        QTest::newRow("1.9 < 1.10") << u"1.9"_s << u"1.10"_s << false;
        QTest::newRow("1.2.1 > 1.2") << u"1.2.1"_s << u"1.2"_s << true;
        QTest::newRow("2 > 1.99.99") << u"2"_s << u"1.99.99"_s << true;
        // With equal numbers, a version without a suffix beats one with a suffix. The suffix
        // counts only then: 1.3.0-beta is still newer than 1.2.9.
        QTest::newRow("release > its pre-release") << u"1.2.0"_s << u"1.2.0-beta"_s << true;
        QTest::newRow("pre-release < its release") << u"1.2.0-beta"_s << u"1.2.0"_s << false;
        QTest::newRow("pre-release of a newer version") << u"1.3.0-beta"_s << u"1.2.9"_s << true;
        QTest::newRow("build metadata ignored") << u"1.2.0+build.7"_s << u"1.2.0"_s << false;
        QTest::newRow("build metadata ignored, other way") << u"1.2.0"_s << u"1.2.0+build.9"_s << false;
        // Everything from the plus sign on is dropped before the suffix is compared, so rc.1+abc
        // and rc.1 are the same suffix.
        QTest::newRow("metadata after a suffix") << u"1.2.0-rc.1+abc"_s << u"1.2.0-rc.1"_s << false;
        QTest::newRow("suffixes compared: rc > beta") << u"1.2.0-rc"_s << u"1.2.0-beta"_s << true;
        QTest::newRow("suffixes compared: beta < rc") << u"1.2.0-beta"_s << u"1.2.0-rc"_s << false;
        // Suffixes compare as plain text, not number by number: after the common "beta." the
        // character 2 is greater than 1, so beta.2 counts as newer than beta.10.
        QTest::newRow("suffixes by code units: beta.2 > beta.10") << u"1.0-beta.2"_s << u"1.0-beta.10"_s << true;
        QTest::newRow("equal suffixes") << u"1.0-rc"_s << u"1.0-rc"_s << false;
        QTest::newRow("empty suffix is none") << u"1.2.0-"_s << u"1.2.0"_s << false;
        QTest::newRow("blanks trimmed") << u"  1.3 "_s << u"1.2"_s << true;
        QTest::newRow("blanks inside pieces") << u"1. 3"_s << u"1.2"_s << true;
        // The piece x reads as 0 and the later pieces still count: 1.x.1 becomes 1.0.1, which is
        // newer than 1.0.0.
        QTest::newRow("unreadable piece is 0") << u"1.x.1"_s << u"1.0.0"_s << true;
        QTest::newRow("unreadable equals 0") << u"1.x"_s << u"1.0"_s << false;
        QTest::newRow("equal") << u"3.1.4"_s << u"3.1.4"_s << false;
    }

    void versionComparison()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, installed);
        QFETCH(bool, newer);
        QCOMPARE(AppUpdater::isNewerVersion(candidate, installed), newer);
    }

    void manifestRules_data()
    {
        // An expected log line separates two kinds of "no release". An answer that arrives but
        // breaks a rule, or has status 404, stays silent; an answer that cannot be obtained or
        // parsed is logged.
        QTest::addColumn<QJsonObject>("fault"); // empty: the control plane's own manifest
        QTest::addColumn<QString>("version");   // empty: no release
        QTest::addColumn<bool>("logged");

        const QString upper = digest.toUpper();
        QTest::newRow("usable, lower-case digest")
            << manifestFault(windowsEntry(u"1.4.0"_s, releaseUrl, digest)) << u"1.4.0"_s << false;
        QTest::newRow("usable, upper-case digest")
            << manifestFault(windowsEntry(u"1.4.0"_s, releaseUrl, upper)) << u"1.4.0"_s << false;
        QTest::newRow("http url") << manifestFault(windowsEntry(u"1.4.0"_s, u"http://x.test/a.exe"_s, digest))
                                  << QString() << false;
        // An empty fault object means that none is added, so the control plane answers with the
        // manifest for the release file given to it at start.
        QTest::newRow("the control plane's http release") << QJsonObject() << QString() << false;
        QTest::newRow("63-character digest")
            << manifestFault(windowsEntry(u"1.4.0"_s, releaseUrl, digest.left(63))) << QString() << false;
        QTest::newRow("65-character digest")
            << manifestFault(windowsEntry(u"1.4.0"_s, releaseUrl, digest + u"0"_s)) << QString() << false;
        QTest::newRow("empty version") << manifestFault(windowsEntry(u""_s, releaseUrl, digest)) << QString() << false;
        QTest::newRow("digest a number")
            << manifestFault(QJsonObject{
                   {u"windows"_s, QJsonObject{{u"version"_s, u"1.4.0"_s}, {u"url"_s, releaseUrl}, {u"sha256"_s, 1}}}})
            << QString() << false;
        // The entry itself would be accepted under "windows"; only its key differs, which shows
        // that another platform's release is not picked up.
        QTest::newRow("only macos") << manifestFault(QJsonObject{
                                           {u"macos"_s,
                                            windowsEntry(u"1.4.0"_s, releaseUrl, digest).value(u"windows"_s)}})
                                    << QString() << false;
        QTest::newRow("windows entry a string")
            << manifestFault(QJsonObject{{u"windows"_s, u"1.4.0"_s}}) << QString() << false;
        QTest::newRow("array") << manifestFault(QJsonArray{1, 2}) << QString() << false;
        QTest::newRow("status 404") << QJsonObject{{u"route"_s, u"/version.json"_s}, {u"status"_s, 404}} << QString()
                                    << false;
        QTest::newRow("broken JSON") << QJsonObject{{u"route"_s, u"/version.json"_s}, {u"malformed"_s, true}}
                                     << QString() << true;
        QTest::newRow("no answer") << QJsonObject{{u"route"_s, u"/version.json"_s}, {u"drop"_s, true}} << QString()
                                   << true;
        // The answer is held back for 3000 ms while the test sets a manifest deadline of 500 ms,
        // so the deadline ends the request.
        QTest::newRow("too slow") << QJsonObject{{u"route"_s, u"/version.json"_s}, {u"delayMs"_s, 3000}} << QString()
                                  << true;
    }

    // Feeds one manifest to fetchLatest and checks both the release and the log. An accepted
    // release carries the digest in upper case whichever case the manifest used, so the two
    // "usable" rows must give equal results.
    void manifestRules()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, version);
        QFETCH(bool, logged);
        if (!fault.isEmpty())
            m_server->addFault(fault);
        AppUpdater::Options options = optionsFor(QString());
        // Shortened from the 5 s of optionsFor so that the slow row ends quickly; it must stay
        // well below that row's 3000 ms delay.
        options.manifestDeadline = 500ms;
        AppUpdater updater(options);
        LogCapture log;

        const std::optional<PublishedRelease> release = await(updater.fetchLatest());
        QCOMPARE(release.has_value(), !version.isEmpty());
        if (release)
            QCOMPARE(*release, (PublishedRelease{version, releaseUrl, digest.toUpper()}));
        // Counts only the updater's own lines, so messages from other code do not disturb the
        // count.
        const QStringList lines = log.linesStartingWith(u"AppUpdater: "_s);
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged)
            QVERIFY2(lines.first().startsWith(u"AppUpdater: could not read "_s + updater.manifestUrl() + u" — "_s),
                     qPrintable(lines.first()));
    }

    void check_data()
    {
        QTest::addColumn<bool>("published");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<UpdateOutcome>("outcome");
        QTest::addColumn<QString>("message");

        QTest::newRow("older installed") << true << u"1.3.9"_s << UpdateOutcome::available
                                         << u"有新版本 1.4.0（当前 1.3.9）。"_s;
        QTest::newRow("pre-release installed")
            << true << u"1.4.0-rc1"_s << UpdateOutcome::available << u"有新版本 1.4.0（当前 1.4.0-rc1）。"_s;
        QTest::newRow("equal") << true << u"1.4.0"_s << UpdateOutcome::upToDate << u"已是最新版本 1.4.0。"_s;
        // The message quotes the installed version as it was passed in, 1.4, and not the equal
        // 1.4.0 from the manifest.
        QTest::newRow("equal, shorter") << true << u"1.4"_s << UpdateOutcome::upToDate << u"已是最新版本 1.4。"_s;
        // The published 1.4.0 is older than the installed 1.5.0, which counts as up to date: the
        // updater offers no downgrade.
        QTest::newRow("newer installed") << true << u"1.5.0"_s << UpdateOutcome::upToDate << u"已是最新版本 1.5.0。"_s;
        QTest::newRow("no manifest") << false << u"1.0.0"_s << UpdateOutcome::manifestUnavailable
                                     << u"无法检查更新。"_s;
    }

    // Runs the manifest fetch and the version comparison together. The release is expected in the
    // result whenever a manifest was readable, also when the outcome is upToDate, so callers
    // cannot take its presence as a sign of an update.
    void check()
    {
        QFETCH(bool, published);
        QFETCH(QString, installed);
        QFETCH(UpdateOutcome, outcome);
        QFETCH(QString, message);
        m_server->addFault(published ? manifestFault(windowsEntry(u"1.4.0"_s, releaseUrl, digest))
                                     : QJsonObject{{u"route"_s, u"/version.json"_s}, {u"status"_s, 500}});
        AppUpdater updater(optionsFor(QString()));
        const UpdateResult result = await(updater.check(installed));
        // Compared as text so that a failure prints the names of the two outcomes.
        QCOMPARE(toString(result.outcome), toString(outcome));
        QCOMPARE(result.message, message);
        QCOMPARE(result.release.has_value(), published);
        if (published)
            QCOMPARE(result.release->version, u"1.4.0"_s);
    }

    void installedVersion()
    {
        // No package info is registered by init, so the first call finds no version source and
        // must give no value and one log line. Each later registration takes the place of the one
        // before: " 1.4.0 \n" is trimmed to 1.4.0, and a text of blanks alone counts as no
        // version.
        AppUpdater updater(optionsFor(QString()));
        {
            LogCapture log;
            QCOMPARE(await(updater.installedVersion()), std::nullopt);
            QCOMPARE(log.linesStartingWith(u"AppUpdater: "_s).size(), 1);
            QVERIFY(log.lines().last().startsWith(u"AppUpdater: could not read this build's version — "_s));
        }
        Platform::registerPackageInfo(std::make_unique<FixedPackageInfo>(u" 1.4.0 \n"_s));
        QCOMPARE(await(updater.installedVersion()), std::optional<QString>(u"1.4.0"_s));
        Platform::registerPackageInfo(std::make_unique<FixedPackageInfo>(u"  "_s));
        QCOMPARE(await(updater.installedVersion()), std::nullopt);
    }

    void installerExitStatuses_data()
    {
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<UpdateOutcome>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logLine"); // empty: none

        // 0 and 3010 are both success with the same message, and 1602 is a cancelled update,
        // reported as downloadFailed with its own text. Any other status, such as 7 here, is a
        // failure that shows the code to the user, and it is the only row that logs.
        QTest::newRow("0") << 0 << UpdateOutcome::installed << u"已更新到 1.4.0。请重新打开应用。"_s << QString();
        QTest::newRow("3010") << 3010 << UpdateOutcome::installed << u"已更新到 1.4.0。请重新打开应用。"_s << QString();
        QTest::newRow("1602") << 1602 << UpdateOutcome::downloadFailed << u"更新已取消。新版本已下载，随时可以再试。"_s
                              << QString();
        QTest::newRow("7") << 7 << UpdateOutcome::installFailed << u"更新未完成（代码 7）。可以从下载页手动安装。"_s
                           << u"AppUpdater: installer exited 7"_s;
    }

    // Carries a good download through to the installer's exit. The stored file is checked for
    // every status, so it must still be there after a failure or a cancellation, as the
    // cancellation message tells the user.
    void installerExitStatuses()
    {
        QFETCH(int, exitStatus);
        QFETCH(UpdateOutcome, outcome);
        QFETCH(QString, message);
        QFETCH(QString, logLine);
        AppUpdater updater(optionsFor(registerStandIn(exitStatus)));
        LogCapture log;

        // The digest is given in lower case here, so the check of the downloaded bytes has to
        // ignore case. The result must return this release unchanged, lower-case digest included.
        const PublishedRelease release{u"1.4.0"_s, servedReleaseUrl(), sha256Of(m_release).toLower()};
        const UpdateResult result = await(updater.downloadAndInstall(release));
        QCOMPARE(toString(result.outcome), toString(outcome));
        QCOMPARE(result.message, message);
        QCOMPARE(result.release, std::optional<PublishedRelease>(release));
        QCOMPARE(log.linesStartingWith(u"AppUpdater: "_s), logLine.isEmpty() ? QStringList() : QStringList{logLine});

        // The stored installer and the exact command it was started with.
        const QString stored = storedInstaller();
        QVERIFY2(!stored.isEmpty(), "no installer was stored");
        QFile file(stored);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_release);
        QCOMPARE(QFileInfo(stored).fileName(), u"tolvarin-setup-1.4.0.exe"_s);
        // The whole script travels as one argument after -Command. The list is compared exactly,
        // so a change to any switch, quote or space in the command has to be repeated here.
        QCOMPARE(recordedArguments(),
                 (QStringList{u"-NoProfile"_s, u"-NonInteractive"_s, u"-Command"_s,
                              u"Start-Process -FilePath '"_s + stored +
                                  u"' -ArgumentList '/VERYSILENT','/SUPPRESSMSGBOXES','/NORESTART' -Verb RunAs -Wait "
                                  "-PassThru | Select-Object -ExpandProperty ExitCode"_s}));
    }

    void installerThatCannotStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("powershell by name") << u"powershell"_s;
        QTest::newRow("missing program") << u"/nonexistent/powershell"_s;
    }

    // Keeps the real process runner from init, so starting the program truly fails. The digest is
    // right, which puts the failure after the download; the user sees code -1, as there is no exit
    // status to show.
    void installerThatCannotStart()
    {
        QFETCH(QString, program);
        AppUpdater updater(optionsFor(program));
        LogCapture log;
        const PublishedRelease release{u"1.4.0"_s, servedReleaseUrl(), sha256Of(m_release)};
        const UpdateResult result = await(updater.downloadAndInstall(release));
        QCOMPARE(toString(result.outcome), toString(UpdateOutcome::installFailed));
        QCOMPARE(result.message, u"更新未完成（代码 -1）。可以从下载页手动安装。"_s);
        const QStringList lines = log.linesStartingWith(u"AppUpdater: "_s);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(u"AppUpdater: could not start the installer — "_s),
                 qPrintable(lines.first()));
        // The line must go on after the fixed prefix, so a reason for the failed start has to be
        // logged.
        QVERIFY(lines.first().size() > u"AppUpdater: could not start the installer — "_s.size());
#ifndef Q_OS_WIN
        QVERIFY(!updater.canInstallHere());
#endif
    }

    void downloadFailures_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("sha256"); // empty: the right one
        QTest::addColumn<UpdateOutcome>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logStart"); // empty: no line

        // A well-formed digest of other bytes, so the release is refused by comparison and not for
        // the digest's format.
        const QString wrong = sha256Of("something else");
        // An HTTP error status is reported to the user by number and not logged, whereas a
        // download that breaks off or times out gives a general network message and one log line.
        // The faults name no route; the test adds it.
        QTest::newRow("404") << QJsonObject{{u"status"_s, 404}} << QString() << UpdateOutcome::downloadFailed
                             << u"下载失败（HTTP 404）。"_s << QString();
        QTest::newRow("500") << QJsonObject{{u"status"_s, 500}} << QString() << UpdateOutcome::downloadFailed
                             << u"下载失败（HTTP 500）。"_s << QString();
        QTest::newRow("no answer") << QJsonObject{{u"drop"_s, true}} << QString() << UpdateOutcome::downloadFailed
                                   << u"下载失败。请检查网络后重试。"_s << u"AppUpdater: download failed — "_s;
        QTest::newRow("past the deadline")
            << QJsonObject{{u"delayMs"_s, 3000}} << QString() << UpdateOutcome::downloadFailed
            << u"下载失败。请检查网络后重试。"_s << u"AppUpdater: download failed — timed out"_s;
        // The full log line is expected: both digests in upper case and the size received, 65536
        // bytes for this release.
        QTest::newRow("digest mismatch") << QJsonObject() << wrong << UpdateOutcome::hashMismatch
                                         << u"下载的文件校验不通过，出于安全考虑已中止更新。"_s
                                         << u"AppUpdater: REFUSING — expected %1, got %2 for %3 bytes"_s
                                                .arg(wrong.toUpper(), sha256Of(m_release).toUpper())
                                                .arg(m_release.size());
        // The two bytes arrive as a complete answer, so nothing fails in transport and the digest
        // alone reveals that this is not the release.
        QTest::newRow("body cut short") << QJsonObject{{u"body"_s, u"MZ"_s},
                                                       {u"contentType"_s, u"application/x-msdownload"_s}}
                                        << QString() << UpdateOutcome::hashMismatch
                                        << u"下载的文件校验不通过，出于安全考虑已中止更新。"_s
                                        << u"AppUpdater: REFUSING — expected "_s;
    }

    // Nothing reaches the disk and nothing is started unless the release arrived whole.
    void downloadFailures()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, sha256);
        QFETCH(UpdateOutcome, outcome);
        QFETCH(QString, message);
        QFETCH(QString, logStart);
        if (!fault.isEmpty()) {
            fault.insert(u"route"_s, u"/releases/tolvarin-setup-1.4.0.exe"_s);
            m_server->addFault(fault);
        }
        AppUpdater::Options options = optionsFor(registerStandIn(0));
        options.downloadDeadline = 500ms;
        AppUpdater updater(options);
        LogCapture log;

        const PublishedRelease release{u"1.4.0"_s, servedReleaseUrl(), sha256.isEmpty() ? sha256Of(m_release) : sha256};
        const UpdateResult result = await(updater.downloadAndInstall(release));
        QCOMPARE(toString(result.outcome), toString(outcome));
        QCOMPARE(result.message, message);
        // Hidden entries are listed too, so a leftover partial file with a leading dot would also
        // fail the test.
        QCOMPARE(QDir(m_root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // Empty means that nothing was started in this row, because registerStandIn removed any
        // earlier recording.
        QVERIFY(recordedArguments().isEmpty());
        const QStringList lines = log.linesStartingWith(u"AppUpdater: "_s);
        if (logStart.isEmpty()) {
            QCOMPARE(lines, QStringList());
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(logStart), qPrintable(lines.first()));
        }
    }

    void oversizedManifestIsNotRead_data()
    {
        QTest::addColumn<LoopbackHttpServer::Answer::Mode>("mode"); // respond or flood
        QTest::addColumn<qint64>("announcedLength");
        QTest::addColumn<int>("padding"); // blanks after a manifest that names a newer release
        QTest::addColumn<UpdateOutcome>("outcome");

        using Mode = LoopbackHttpServer::Answer::Mode;
        // The limit is set to 4096 bytes. The small manifest plus 3000 blanks stays below it and
        // is read; 5000 blanks exceed it by themselves, although the JSON in front of them is
        // valid.
        QTest::newRow("within the limit") << Mode::respond << qint64(-1) << 3000 << UpdateOutcome::available;
        QTest::newRow("over the limit") << Mode::respond << qint64(-1) << 5000 << UpdateOutcome::manifestUnavailable;
        // The body sent is the small manifest alone, so only the announced length of 1073741824
        // bytes can cause the refusal.
        QTest::newRow("announcing 1 GiB, then nothing")
            << Mode::respond << (qint64(1) << 30) << 0 << UpdateOutcome::manifestUnavailable;
        // With no length to go by, the updater has to count the bytes as they arrive and stop by
        // itself.
        QTest::newRow("without a length, without end")
            << Mode::flood << qint64(-1) << 0 << UpdateOutcome::manifestUnavailable;
    }

    // Too large is unreadable like broken JSON, and found out at once, not at the deadline.
    void oversizedManifestIsNotRead()
    {
        QFETCH(LoopbackHttpServer::Answer::Mode, mode);
        QFETCH(qint64, announcedLength);
        QFETCH(int, padding);
        QFETCH(UpdateOutcome, outcome);
        LoopbackHttpServer site;
        QVERIFY(site.listen());
        const QByteArray manifest = QJsonDocument(windowsEntry(u"1.4.0"_s, releaseUrl, digest)).toJson();
        site.answer("/version.json",
                    {200, manifest + QByteArray(padding, ' '), "application/json", mode, announcedLength});
        AppUpdater::Options options = optionsFor(QString());
        options.manifestUrl = site.origin() + u"/version.json"_s;
        // Far above the 3000 ms allowed further down, so a quick end shows that the size stopped
        // the request and not the deadline.
        options.manifestDeadline = 10s;
        options.maxManifestBytes = 4096;
        AppUpdater updater(options);
        LogCapture log;
        QElapsedTimer clock;
        clock.start();

        const UpdateResult result = await(updater.check(u"1.3.0"_s));

        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(toString(result.outcome), toString(outcome));
        if (outcome == UpdateOutcome::available) {
            QCOMPARE(log.linesStartingWith(u"AppUpdater: "_s), QStringList());
            return;
        }
        QCOMPARE(result.message, u"无法检查更新。"_s);
        QCOMPARE(log.linesStartingWith(u"AppUpdater: "_s),
                 QStringList{u"AppUpdater: could not read "_s + options.manifestUrl +
                             u" — the answer is larger than 4096 bytes; it was not read"_s});
        // The server must have sent less than a quarter of what it is prepared to flood, which
        // holds only if the updater ends the transfer early.
        QVERIFY(site.floodedBytes() < LoopbackHttpServer::floodLimit / 4);
    }

    void oversizedDownloadIsAbandoned_data()
    {
        QTest::addColumn<LoopbackHttpServer::Answer::Mode>("mode"); // respond or flood
        QTest::addColumn<qint64>("announcedLength");
        QTest::addColumn<bool>("release");  // the body is the release; otherwise nothing
        QTest::addColumn<qint64>("limit");  // 0: the product's own
        QTest::addColumn<bool>("accepted"); // installed; otherwise refused for its size

        using Mode = LoopbackHttpServer::Answer::Mode;
        // The limit is inclusive: a release of 65536 bytes under a limit of 65536 is installed.
        QTest::newRow("exactly the limit") << Mode::respond << qint64(-1) << true << qint64(64 * 1024) << true;
        QTest::newRow("a 64 KiB release over a 16 KiB limit")
            << Mode::respond << qint64(-1) << true << qint64(16 * 1024) << false;
        // Uses the product's own limit, so the row holds only while that default is below
        // 629145600 bytes.
        QTest::newRow("announcing 600 MiB, then nothing")
            << Mode::respond << (qint64(600) << 20) << false << qint64(0) << false;
        QTest::newRow("without a length, without end")
            << Mode::flood << qint64(-1) << false << qint64(1 << 20) << false;
    }

    // Cut off as soon as the length is announced or reached: nothing is stored or started, and
    // the outcome is the ordinary failed download.
    void oversizedDownloadIsAbandoned()
    {
        QFETCH(LoopbackHttpServer::Answer::Mode, mode);
        QFETCH(qint64, announcedLength);
        QFETCH(bool, release);
        QFETCH(qint64, limit);
        QFETCH(bool, accepted);
        LoopbackHttpServer site;
        QVERIFY(site.listen());
        site.answer("/releases/setup.exe",
                    {200, release ? m_release : QByteArray(), "application/x-msdownload", mode, announcedLength});
        AppUpdater::Options options = optionsFor(registerStandIn(0));
        options.downloadDeadline = 20s;
        // A limit of 0 in a row leaves the default in options, from where the expected log line
        // below takes its number.
        if (limit > 0)
            options.maxDownloadBytes = limit;
        AppUpdater updater(options);
        LogCapture log;
        QElapsedTimer clock;
        clock.start();

        const PublishedRelease published{u"1.4.0"_s, site.origin() + u"/releases/setup.exe"_s, sha256Of(m_release)};
        const UpdateResult result = await(updater.downloadAndInstall(published));

        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        if (accepted) {
            QCOMPARE(toString(result.outcome), toString(UpdateOutcome::installed));
            QCOMPARE(QFileInfo(storedInstaller()).size(), m_release.size());
            return;
        }
        QCOMPARE(toString(result.outcome), toString(UpdateOutcome::downloadFailed));
        QCOMPARE(result.message, u"下载失败。请检查网络后重试。"_s);
        QCOMPARE(QDir(m_root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QVERIFY(recordedArguments().isEmpty());
        QCOMPARE(log.linesStartingWith(u"AppUpdater: "_s),
                 QStringList{u"AppUpdater: download failed — the answer is larger than %1 bytes; it was not read"_s.arg(
                     options.maxDownloadBytes)});
        QVERIFY2(site.floodedBytes() < LoopbackHttpServer::floodLimit / 4,
                 qPrintable(QString::number(site.floodedBytes())));
        // The server learns of the closed connection through the event loop, some time after the
        // result is ready, so the count is retried until it reaches zero.
        QTRY_COMPARE(site.openConnections(), 0);
    }

    void installerFileName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << releaseUrl << u"tolvarin-setup-1.4.0.exe"_s;
        QTest::newRow("quotes and separators") << u"https://x.test/r/evil';calc;'.exe"_s << u"evilcalc.exe"_s;
        // Percent sequences are decoded before characters are filtered: %20 becomes a blank and is
        // dropped along with $, the parentheses and the backtick, leaving abwhoamin.exe.
        QTest::newRow("PowerShell syntax") << u"https://x.test/r/a%20b$(whoami)`n.exe"_s << u"abwhoamin.exe"_s;
        QTest::newRow("typographic quotes") << u"https://x.test/r/a\u2019b\u201Bc.exe"_s << u"abc.exe"_s;
        // The query has to go before the last slash is looked for; otherwise the slash in sig=a/b
        // would make the name start at "b".
        QTest::newRow("query dropped") << u"https://x.test/r/setup.exe?sig=a/b&x=1"_s << u"setup.exe"_s;
        QTest::newRow("directory url") << u"https://x.test/r/"_s << u"installer.exe"_s;
        // Once decoded, no character is one that may be kept, so the fallback name is used.
        // Filtering the undecoded text would have left the hex digits as a name.
        QTest::newRow("only unsafe characters") << u"https://x.test/r/%E5%AE%89%E8%A3%85"_s << u"installer.exe"_s;
        QTest::newRow("parent directory") << u"https://x.test/r/%2e%2e"_s << u"installer.exe"_s;
        // The dots stay but the separators go, so the result is one odd file name and no longer a
        // path leading upwards.
        QTest::newRow("backslashes") << u"https://x.test/r/..%5C..%5Cevil.exe"_s << u"....evil.exe"_s;
    }

    void installerFileName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(AppUpdater::installerFileName(url), name);
    }

    void installerCommandQuotes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << u"/tmp/tolvarin-update-Ab12Cd/setup.exe"_s
                               << u"/tmp/tolvarin-update-Ab12Cd/setup.exe"_s;
        // Inside a single-quoted PowerShell string a quote is written twice, so o'brien becomes
        // o''brien and the string does not end in the middle of the path.
        QTest::newRow("apostrophe") << u"/home/o'brien/tmp/setup.exe"_s << u"/home/o''brien/tmp/setup.exe"_s;
        // PowerShell also accepts these four typographic characters as single quotes, so each one
        // is doubled as itself. Double quotes, straight or curly, have no meaning inside single
        // quotes and stay as they are.
        QTest::newRow("typographic quotes") << u"/t/\u2018a\u2019b\u201Ac\u201B/s.exe"_s
                                            << u"/t/\u2018\u2018a\u2019\u2019b\u201A\u201Ac\u201B\u201B/s.exe"_s;
        QTest::newRow("double quotes are literal there")
            << u"/t/\u201Cx\u201D\"/s.exe"_s << u"/t/\u201Cx\u201D\"/s.exe"_s;
    }

    void installerCommandQuotes()
    {
        QFETCH(QString, path);
        QFETCH(QString, quoted);
        QCOMPARE(AppUpdater::installerCommand(path),
                 u"Start-Process -FilePath '"_s + quoted +
                     u"' -ArgumentList '/VERYSILENT','/SUPPRESSMSGBOXES','/NORESTART' -Verb RunAs -Wait -PassThru | "
                     "Select-Object -ExpandProperty ExitCode"_s);
    }

    // The download site is not the backend: a large release behind a redirect, over TLS with a
    // certificate only the updater's own configuration trusts.
    void largeReleaseOverTlsBehindARedirect()
    {
        QSslCertificate certificate;
        QSslKey key;
        QString error;
        QVERIFY2(TlsTestServer::makeCertificate(m_work.path(), &certificate, &key, &error), qPrintable(error));
        TlsTestServer site;
        QVERIFY(site.listen(certificate, key));
        // 20971520 bytes, far more than the shared release. The manifest names /download/latest,
        // which redirects to the final path, so the updater has to follow the redirect.
        const QByteArray release = releaseBytes(20 * 1024 * 1024);
        const QString finalPath = u"/releases/tolvarin-setup-2.0.0.exe"_s;
        site.answer(
            "/version.json",
            {200,
             QJsonDocument(windowsEntry(u"2.0.0"_s, site.origin() + u"/download/latest"_s, sha256Of(release))).toJson(),
             {}});
        site.answer("/download/latest", {302, {}, (site.origin() + finalPath).toUtf8()});
        site.answer(finalPath.toUtf8(), {200, release, {}});

        AppUpdater::Options options = optionsFor(registerStandIn(0));
        options.manifestUrl = site.origin() + u"/version.json"_s;
        {
            // Without the test's trust the site is refused.
            LogCapture log;
            // Built before options.tls is set, so it meets the test certificate with the default
            // trust and must fail with one log line.
            AppUpdater untrusting(options);
            QCOMPARE(await(untrusting.fetchLatest()), std::nullopt);
            QCOMPARE(log.linesStartingWith(u"AppUpdater: could not read "_s + options.manifestUrl + u" — "_s).size(),
                     1);
        }
        // Starts from the default configuration and adds the test certificate to its authorities.
        // Only this updater's options change; the process-wide default stays as it was.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates({certificate});
        options.tls = tls;
        AppUpdater updater(options);

        const UpdateResult check = await(updater.check(u"1.4.0"_s));
        QCOMPARE(toString(check.outcome), toString(UpdateOutcome::available));
        const UpdateResult result = await(updater.downloadAndInstall(*check.release));
        QCOMPARE(toString(result.outcome), toString(UpdateOutcome::installed));
        QCOMPARE(result.message, u"已更新到 2.0.0。请重新打开应用。"_s);
        // The manifest path appears once although two updaters asked for it: the first was refused
        // before it sent a request.
        QCOMPARE(site.requestedPaths(), (QList<QByteArray>{"/version.json", "/download/latest", finalPath.toUtf8()}));
        const QString stored = storedInstaller();
        // The stored name comes from the address in the manifest, not from the redirect's target,
        // so it is "latest" and has no .exe ending.
        QCOMPARE(QFileInfo(stored).fileName(), u"latest"_s);
        QCOMPARE(QFileInfo(stored).size(), release.size());
        QFile file(stored);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(sha256Of(file.readAll()), sha256Of(release));
    }

private:
    // A stand-in installer that records its arguments and exits with the wanted status. A POSIX
    // exit keeps only the low byte, so for 3010 and 1602 the runner turns that byte back into
    // the whole status once the stand-in has really exited with it.
    class StandInRunner final : public ProcessRunner {
    public:
        StandInRunner(int status, QString program)
            : m_status(status)
            , m_program(std::move(program))
        {
        }
        // Parameters are taken by value so that they live in the coroutine while it is suspended;
        // references could outlive the caller's arguments.
        QCoro::Task<ProcessResult> run(QString program, QStringList arguments, QByteArray standardInput) override
        {
            QProcessRunner real;
            ProcessResult result = co_await real.run(program, arguments, standardInput);
            if (result.started && !result.crashed && program == m_program && result.exitCode == (m_status & 0xff))
                result.exitCode = m_status;
            co_return result;
        }

    private:
        int m_status;
        QString m_program;
    };

    // Writes the stand-in and registers its runner; answers the stand-in's path.
    QString registerStandIn(int status)
    {
        const QString program = QDir(m_work.path()).filePath(u"powershell-stand-in"_s);
        QFile script(program);
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        // Each argument is written with a zero byte after it, so blanks and quotes inside an
        // argument cannot be mistaken for a boundary. The recording lands beside the script, in
        // m_work, which keeps m_root empty for the tests that check that nothing was stored.
        script.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$(dirname \"$0\")/arguments\"\nexit " +
                     QByteArray::number(status & 0xff) + "\n");
        // The script must be closed before it runs: its text has to be on disk, and a system may
        // refuse to execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Drops the recording of an earlier row, so that one found later belongs to this row.
        QFile::remove(QDir(m_work.path()).filePath(u"arguments"_s));
        Platform::registerProcessRunner(std::make_unique<StandInRunner>(status, program));
        return program;
    }

    // Common settings, usable once init has made m_root. An empty program leaves the updater's
    // default installer in place, which suits tests that never install. The deadlines are
    // generous; tests about time or size override them on the returned copy.
    AppUpdater::Options optionsFor(const QString& program) const
    {
        AppUpdater::Options options;
        options.manifestUrl = m_server->origin() + u"/version.json"_s;
        options.temporaryRoot = m_root->path();
        options.manifestDeadline = 5s;
        options.downloadDeadline = 30s;
        if (!program.isEmpty())
            options.installerProgram = program;
        return options;
    }

    // The address and its file name must match the file that initTestCase wrote and the route to
    // which downloadFailures attaches its faults.
    QString servedReleaseUrl() const
    {
        return m_server->origin() + u"/releases/tolvarin-setup-1.4.0.exe"_s;
    }

    // The one file in the one "tolvarin-update" directory under the temporary root.
    QString storedInstaller() const
    {
        const QStringList directories = QDir(m_root->path()).entryList({u"tolvarin-update*"_s}, QDir::Dirs);
        // Any count other than one gives an empty path, so a second download directory or an extra
        // file makes the calling test fail instead of one being picked at random.
        if (directories.size() != 1)
            return {};
        const QDir directory(QDir(m_root->path()).filePath(directories.first()));
        const QStringList files = directory.entryList(QDir::Files);
        return files.size() == 1 ? directory.filePath(files.first()) : QString();
    }

    // Returns the arguments without the program name. A missing file gives an empty list, which
    // the tests read as "not started".
    QStringList recordedArguments() const
    {
        QFile file(QDir(m_work.path()).filePath(u"arguments"_s));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList arguments = QString::fromUtf8(file.readAll()).split(QChar(0));
        // The zero byte after the last argument makes split add one empty piece: "a", zero, "b",
        // zero gives a, b and an empty text. Only that piece is removed, so an argument that is
        // really empty is kept.
        if (!arguments.isEmpty() && arguments.last().isEmpty())
            arguments.removeLast();
        return arguments;
    }

    std::unique_ptr<ControlPlaneProcess> m_server;
    std::unique_ptr<FakeMachine> m_machine;
    // Replaced for each data row, and destroying it deletes what the updater stored there.
    std::unique_ptr<QTemporaryDir> m_root;
    QTemporaryDir m_work;
    QByteArray m_release;
    QString m_releasePath;
};

// Provides a main with a QCoreApplication, whose event loop the network requests and child
// processes need, and requires no display.
QTEST_GUILESS_MAIN(TestAppUpdater)
#include "test_app_updater.moc"
