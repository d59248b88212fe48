/*
 * Finds out whether a newer release is published, then downloads, verifies and runs its installer.
 * check reads the manifest through fetchLatest and compares versions; the release it returns is
 * what downloadAndInstall takes, which stores the file and hands it to runInstaller. Failures come
 * back as an UpdateResult with an outcome and a translated text, and several also leave details in
 * the log. The coroutines take their arguments by value and test a QPointer after a wait, so they
 * touch no member once the updater is gone.
 */
#include "app_updater.h"

#include "build_settings.h"
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "utilities/diagnostics.h"
#include "utilities/http_exchange.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"AppUpdater"_s;
const QString fallbackInstallerName = u"installer.exe"_s;

// The outcome's words, in the language the user chose.
const AppLocalizations& texts()
{
    return *AppLocalizations::instance();
}

QString fill(const QString& text, const Placeholders& pairs)
{
    return AppLocalizations::fill(text, pairs);
}

struct Version {
    QList<qint64> numbers;
    QString suffix; // empty: none
};

// The build part is cut first, so a dash after the plus sign is not taken for a suffix:
// 1.4.0-beta.2+7 gives the numbers 1, 4, 0 and the suffix beta.2. Only the first dash splits;
// later ones stay in the suffix. A piece that is not a number counts as 0, so an empty text
// becomes the single number 0.
Version parseVersion(const QString& text)
{
    QString rest = text.trimmed();
    const qsizetype plus = rest.indexOf(u'+');
    if (plus >= 0)
        rest.truncate(plus);
    Version version;
    const qsizetype dash = rest.indexOf(u'-');
    if (dash >= 0) {
        version.suffix = rest.mid(dash + 1);
        rest.truncate(dash);
    }
    for (const QString& piece : rest.split(u'.')) {
        bool ok = false;
        const qint64 number = piece.trimmed().toLongLong(&ok);
        version.numbers.append(ok ? number : 0);
    }
    return version;
}

// Callers pass -1 when there is no exit status to report, such as when the file could not be
// stored.
UpdateResult installFailed(int status, const PublishedRelease& release)
{
    return {UpdateOutcome::installFailed, fill(texts().updateInstallFailed(), {{u"code"_s, QString::number(status)}}), release};
}

bool isQuoteForPowerShell(QChar c)
{
    // PowerShell ends a single-quoted string at any of these, and reads two in a row as one.
    return c == u'\'' || (c.unicode() >= 0x2018 && c.unicode() <= 0x201B);
}
} // namespace

// There is no default case, so a compiler can warn when an outcome is added without a name here. A
// value outside the enum gives a null string.
QString toString(UpdateOutcome outcome)
{
    switch (outcome) {
    case UpdateOutcome::available:
        return u"available"_s;
    case UpdateOutcome::upToDate:
        return u"upToDate"_s;
    case UpdateOutcome::manifestUnavailable:
        return u"manifestUnavailable"_s;
    case UpdateOutcome::downloadFailed:
        return u"downloadFailed"_s;
    case UpdateOutcome::hashMismatch:
        return u"hashMismatch"_s;
    case UpdateOutcome::installed:
        return u"installed"_s;
    case UpdateOutcome::installFailed:
        return u"installFailed"_s;
    }
    return {};
}

AppUpdater::AppUpdater(QObject* parent)
    : AppUpdater(Options{}, parent)
{
}

// Only empty options are filled in, so a caller can replace the manifest, the directory or the
// program one by one.
AppUpdater::AppUpdater(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (m_options.manifestUrl.isEmpty())
        m_options.manifestUrl = BuildSettings::downloadOrigin() + u"/version.json"_s;
    if (m_options.temporaryRoot.isEmpty())
        m_options.temporaryRoot = QDir::tempPath();
    if (m_options.installerProgram.isEmpty())
        m_options.installerProgram = u"powershell"_s;
}

bool AppUpdater::canInstallHere() const
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

bool AppUpdater::isNewerVersion(const QString& candidate, const QString& installed)
{
    const Version a = parseVersion(candidate);
    const Version b = parseVersion(installed);
    const qsizetype length = std::max(a.numbers.size(), b.numbers.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = a.numbers.value(i, 0);
        const qint64 y = b.numbers.value(i, 0);
        if (x != y)
            return x > y;
    }
    if (a.suffix == b.suffix)
        return false;
    if (a.suffix.isEmpty() || b.suffix.isEmpty())
        return a.suffix.isEmpty(); // a release is newer than its own pre-release
    return QString::compare(a.suffix, b.suffix, Qt::CaseSensitive) > 0;
}

// Accepts an entry only if all three fields pass, so later steps can rely on them being present. A
// missing key reads as undefined and fails the object or string test. The hash is tested for
// length only; one that is not hexadecimal can never equal the download's.
std::optional<PublishedRelease> AppUpdater::releaseFrom(const QJsonValue& entry)
{
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject object = entry.toObject();
    const QJsonValue version = object.value(u"version"_s);
    const QJsonValue url = object.value(u"url"_s);
    const QJsonValue sha256 = object.value(u"sha256"_s);
    if (!version.isString() || version.toString().isEmpty())
        return std::nullopt;
    if (!url.isString() || !url.toString().startsWith(u"https://"_s))
        return std::nullopt;
    if (!sha256.isString() || sha256.toString().size() != 64)
        return std::nullopt;
    return PublishedRelease{version.toString(), url.toString(), sha256.toString().toUpper()};
}

// Takes the last segment of the decoded path and keeps only ASCII letters, digits, dots,
// underscores and dashes: /files/My%20App-1.2.exe becomes MyApp-1.2.exe. A path that ends in a
// slash has an empty last segment and gets the fallback name.
QString AppUpdater::installerFileName(const QString& url)
{
    const QString segment = QUrl(url).path(QUrl::FullyDecoded).section(u'/', -1);
    QString name;
    for (const QChar c : segment) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
            u == '-')
            name.append(c);
    }
    // "." and ".." would name the directory itself or its parent.
    if (name.isEmpty() || name.count(u'.') == name.size())
        return fallbackInstallerName;
    return name;
}

// The path stands in single quotes, where PowerShell expands nothing, and each quote inside it is
// doubled: it's.exe is written as it''s.exe. RunAs asks Windows for elevation, and -Wait holds the
// command until the installer has ended.
QString AppUpdater::installerCommand(const QString& filePath)
{
    QString quoted;
    for (const QChar c : QDir::toNativeSeparators(filePath)) {
        quoted.append(c);
        if (isQuoteForPowerShell(c))
            quoted.append(c);
    }
    return u"Start-Process -FilePath '"_s + quoted +
           u"' -ArgumentList '/VERYSILENT','/SUPPRESSMSGBOXES','/NORESTART' -Verb RunAs -Wait -PassThru | "
           "Select-Object -ExpandProperty ExitCode"_s;
}

QNetworkRequest AppUpdater::requestFor(const QString& url) const
{
    QNetworkRequest request{QUrl(url)};
    // A cached copy could hide a new release, so the cache is bypassed. Redirects are followed,
    // but not from https to http.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (m_options.tls)
        request.setSslConfiguration(*m_options.tls);
    return request;
}

// An empty answer means the version is unknown: there is no package information, or its version is
// blank.
QCoro::Task<std::optional<QString>> AppUpdater::installedVersion()
{
    PackageInfo* info = Platform::packageInfo();
    if (!info) {
        logLine(component, u"could not read this build's version"_s, u"no package information"_s);
        co_return std::nullopt;
    }
    const QString version = info->version().trimmed();
    if (version.isEmpty())
        co_return std::nullopt;
    co_return version;
}

// Each failure gives an empty result: no answer, a status other than 200, broken JSON, or a
// windows entry that releaseFrom rejects.
QCoro::Task<std::optional<PublishedRelease>> AppUpdater::fetchLatest()
{
    QPointer self(this);
    const QString url = m_options.manifestUrl;
    // A client of its own, gone when this ends: the download site is not the backend.
    QNetworkAccessManager network;
    QNetworkRequest request = requestFor(url);
    request.setRawHeader("Accept", "application/json");
    const HttpExchange exchange =
        co_await sendHttp(&network, request, "GET", {}, m_options.manifestDeadline, m_options.maxManifestBytes);
    if (!self)
        co_return std::nullopt;
    if (!exchange.answered()) {
        logLine(component, u"could not read "_s + url, exchange.failureText());
        co_return std::nullopt;
    }
    if (exchange.status != 200)
        co_return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(exchange.body, &error);
    if (error.error != QJsonParseError::NoError) {
        logLine(component, u"could not read "_s + url, error.errorString());
        co_return std::nullopt;
    }
    if (!document.isObject())
        co_return std::nullopt;
    co_return releaseFrom(document.object().value(u"windows"_s));
}

QCoro::Task<UpdateResult> AppUpdater::check(QString installed)
{
    QPointer self(this);
    const std::optional<PublishedRelease> release = co_await fetchLatest();
    // An unreadable manifest must not pass for being up to date. The texts come from the shared
    // instance, not from a member, so they can be used even when the updater is gone.
    if (!self || !release)
        co_return UpdateResult{UpdateOutcome::manifestUnavailable, texts().updateCheckFailed(), std::nullopt};
    if (isNewerVersion(release->version, installed))
        co_return UpdateResult{UpdateOutcome::available,
                               fill(texts().updateAvailableFrom(), {{u"version"_s, release->version}, {u"installed"_s, installed}}), release};
    co_return UpdateResult{UpdateOutcome::upToDate, fill(texts().updateUpToDate(), {{u"installed"_s, installed}}), release};
}

QCoro::Task<UpdateResult> AppUpdater::downloadAndInstall(PublishedRelease release)
{
    QPointer self(this);
    QNetworkAccessManager network;
    const HttpExchange exchange = co_await sendHttp(&network, requestFor(release.url), "GET", {},
                                                    m_options.downloadDeadline, m_options.maxDownloadBytes);
    if (!self)
        co_return installFailed(-1, release);
    if (!exchange.answered()) {
        logLine(component, u"download failed"_s, exchange.failureText());
        co_return UpdateResult{UpdateOutcome::downloadFailed, texts().updateDownloadFailed(), release};
    }
    if (exchange.status != 200)
        co_return UpdateResult{UpdateOutcome::downloadFailed, fill(texts().updateDownloadStatus(), {{u"status"_s, QString::number(exchange.status)}}), release};

    // Checked in memory: a release that does not match never reaches the disk.
    const QString expected = release.sha256.toUpper();
    // Both sides are in upper case, so the case used in the manifest does not matter.
    const QString actual =
        QString::fromLatin1(QCryptographicHash::hash(exchange.body, QCryptographicHash::Sha256).toHex().toUpper());
    if (actual != expected) {
        logLine(component,
                u"REFUSING — expected %1, got %2 for %3 bytes"_s.arg(expected, actual).arg(exchange.body.size()));
        co_return UpdateResult{UpdateOutcome::hashMismatch, texts().updateHashMismatch(),
                               release};
    }

    // The XXXXXX is replaced by random characters, so each update gets a directory of its own.
    QTemporaryDir directory(QDir(m_options.temporaryRoot).filePath(u"tolvarin-update-XXXXXX"_s));
    directory.setAutoRemove(false); // the installer may still be running from it
    if (!directory.isValid()) {
        logLine(component, u"could not store the installer"_s, directory.errorString());
        co_return installFailed(-1, release);
    }
    QFile file(directory.filePath(installerFileName(release.url)));
    // NewOnly refuses a file that already exists. A short write and a failed flush both count as
    // failures, since buffered data may meet a full disk only when it is flushed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(exchange.body) != exchange.body.size() ||
        !file.flush()) {
        logLine(component, u"could not store the installer"_s, file.errorString());
        co_return installFailed(-1, release);
    }
    // Closed before the start, because Windows will not run a program that is still open for
    // writing.
    file.close();
    co_return co_await runInstaller(file.fileName(), release);
}

QCoro::Task<UpdateResult> AppUpdater::runInstaller(QString filePath, PublishedRelease release)
{
    QPointer self(this);
    ProcessRunner* runner = Platform::processRunner();
    if (!runner) {
        logLine(component, u"could not start the installer"_s, u"no process runner"_s);
        co_return installFailed(-1, release);
    }
    // Built before the co_await: g++ 12 cannot keep a braced list's array in a coroutine frame.
    const QStringList arguments{u"-NoProfile"_s, u"-NonInteractive"_s, u"-Command"_s, installerCommand(filePath)};
    const ProcessResult result = co_await runner->run(m_options.installerProgram, arguments);
    if (!self)
        co_return installFailed(-1, release);
    if (!result.started) {
        logLine(component, u"could not start the installer"_s, result.error);
        co_return installFailed(-1, release);
    }
    // A crash leaves no exit status to trust, whatever number it reports.
    const int status = result.crashed ? -1 : result.exitCode;
    // 3010 counts as installed just as 0 does, and 1602 is reported as downloadFailed with the
    // cancelled text. Other values, the -1 of a crash included, are logged and end as
    // installFailed.
    if (status == 0 || status == 3010)
        co_return UpdateResult{UpdateOutcome::installed, fill(texts().updateInstalled(), {{u"version"_s, release.version}}),
                               release};
    if (status == 1602)
        co_return UpdateResult{UpdateOutcome::downloadFailed, texts().updateCancelled(), release};
    logLine(component, u"installer exited %1"_s.arg(status));
    co_return installFailed(status, release);
}
