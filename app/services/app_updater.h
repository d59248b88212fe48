#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <chrono>
#include <optional>

// A release named by the manifest's "windows" entry.
struct PublishedRelease {
    Q_GADGET
    Q_PROPERTY(QString version MEMBER version CONSTANT)
    Q_PROPERTY(QString url MEMBER url CONSTANT)
    Q_PROPERTY(QString sha256 MEMBER sha256 CONSTANT)
public:
    QString version;
    QString url;
    QString sha256; // upper-case hex
    bool operator==(const PublishedRelease&) const = default;
};

enum class UpdateOutcome {
    available,
    upToDate,
    manifestUnavailable,
    downloadFailed,
    hashMismatch,
    installed,
    installFailed
};

QString toString(UpdateOutcome outcome);

struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::manifestUnavailable;
    QString message; // shown to the user unchanged
    std::optional<PublishedRelease> release;
};

// What the connect screen needs of the updater; its tests replace it.
class UpdaterApi {
public:
    virtual ~UpdaterApi() = default;
    // This build's version, trimmed; nothing when it cannot be read.
    virtual QCoro::Task<std::optional<QString>> installedVersion() = 0;
    // available, upToDate or manifestUnavailable.
    virtual QCoro::Task<UpdateResult> check(QString installed) = 0;
    virtual QCoro::Task<std::optional<PublishedRelease>> fetchLatest() = 0;
    // installed, downloadFailed, hashMismatch or installFailed.
    virtual QCoro::Task<UpdateResult> downloadAndInstall(PublishedRelease release) = 0;
    // The manifest names a Windows installer only; elsewhere the screen sends the user to the
    // download page instead of downloading.
    virtual bool canInstallHere() const = 0;
};

// Compares this build with the release manifest on the download site, and downloads, verifies
// and runs the newer release's installer.
class AppUpdater : public QObject, public UpdaterApi {
    Q_OBJECT
public:
    struct Options {
        // Empty: the download site's "/version.json".
        QString manifestUrl;
        std::chrono::milliseconds manifestDeadline{12000};
        std::chrono::milliseconds downloadDeadline{300000};
        // Larger answers are aborted unread, as soon as their length is announced or reached: a
        // manifest is a few hundred bytes, an installer tens of MiB.
        qint64 maxManifestBytes = 256 * 1024;
        qint64 maxDownloadBytes = 512LL * 1024 * 1024;
        // The installer is started through this program with a PowerShell command; empty:
        // "powershell".
        QString installerProgram;
        // Where the "tolvarin-update" directories are made; empty: the system's temporary directory.
        QString temporaryRoot;
        // TLS for the manifest and the download; tests trust their own certificate here.
        std::optional<QSslConfiguration> tls;
    };

    explicit AppUpdater(QObject* parent = nullptr);
    explicit AppUpdater(Options options, QObject* parent = nullptr);

    QCoro::Task<std::optional<QString>> installedVersion() override;
    QCoro::Task<UpdateResult> check(QString installed) override;
    QCoro::Task<std::optional<PublishedRelease>> fetchLatest() override;
    QCoro::Task<UpdateResult> downloadAndInstall(PublishedRelease release) override;
    bool canInstallHere() const override;

    QString manifestUrl() const { return m_options.manifestUrl; }

    // True when `candidate` is a newer version than `installed`.
    static bool isNewerVersion(const QString& candidate, const QString& installed);
    // The release of one manifest entry; nothing when the entry breaks a rule.
    static std::optional<PublishedRelease> releaseFrom(const QJsonValue& entry);
    // The last segment of the URL's path, reduced to A-Z, a-z, 0-9, ".", "_" and "-".
    static QString installerFileName(const QString& url);
    // The PowerShell command that runs the installer at `filePath` silently and waits for it.
    static QString installerCommand(const QString& filePath);

private:
    QNetworkRequest requestFor(const QString& url) const;
    // Runs the stored installer; the result for its exit status.
    QCoro::Task<UpdateResult> runInstaller(QString filePath, PublishedRelease release);

    Options m_options;
};
