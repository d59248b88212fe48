#pragma once

#include "vpn/engine/openvpn_install.h"
#include "vpn/engine/openvpn_log.h"
#include "vpn/engine/openvpn_start.h"
#include "vpn/engine/vpn_engine.h"

#include <QDateTime>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>

class ProcessRunner;
class QFileSystemWatcher;
class QTimer;

using LogTailReader = std::function<QCoro::Task<LogTail>(QString path, int maxLines)>;

// Reads a log's tail on a worker thread, so a slow disk never stalls the interface.
QCoro::Task<LogTail> readLogTailInBackground(QString path, int maxLines);
// OpenVpnLog::findConnectedTunnel on a worker thread.
QCoro::Task<std::optional<FoundTunnel>> findConnectedTunnelInBackground(std::optional<QString> logDir);

struct OpenVpnEngineOptions {
    std::chrono::milliseconds pollInterval{700};
    // Counted in ticks: reached on the first tick whose count × interval is at least this.
    std::chrono::milliseconds pollLimit{40000};
    // How often a tunnel that is up is looked at.
    std::chrono::milliseconds followInterval{3000};
    int tailLines = 200;
    // How long a daemon whose start failed may take to exit by itself before it is stopped.
    std::chrono::milliseconds failedDaemonGrace{2000};
    // How long OpenVPN may take to bring a tunnel that was up back after restarting by itself;
    // past this the restart counts as a drop and the daemon is stopped.
    std::chrono::milliseconds restartLimit{60000};
    // How often the status file of a tunnel that is up is read for its traffic figures.
    std::chrono::milliseconds statusInterval{1000};
    // Classify at once when the log changes; ticks still count toward the limits.
    bool watchLogFile = true;
    QString psPath = QStringLiteral("/bin/ps");
    ProcessRunner* runner = nullptr; // null: the registered process runner
    LogTailReader readLogTail;       // empty: readLogTailInBackground
};

// Whether the process named by a PID file still runs OpenVPN.
enum class DaemonLiveness { alive, gone, unknown };
QString toString(DaemonLiveness liveness);

// Reads the decimal process id OpenVPN wrote; none when the file is missing, empty or garbled.
std::optional<qint64> readPidFile(const QString& path);
// Asks `ps -o stat=,comm= -p PID`: a zombie or a command that is not OpenVPN counts as gone.
QCoro::Task<DaemonLiveness> daemonLiveness(ProcessRunner* runner, QString psPath, QString pidFile);
DaemonLiveness livenessFromPs(bool answered, const QByteArray& standardOutput, const QByteArray& standardError);

// The catalogue keys of what the engines report: the screen shows them in the chosen language.
namespace EngineMessage {
inline const QString credentialsMissing = QStringLiteral("engineCredentialsMissing");
inline const QString directoriesFailed = QStringLiteral("engineDirectoriesFailed");
inline const QString writeFailed = QStringLiteral("engineWriteFailed");
inline const QString notAuthorized = QStringLiteral("engineNotAuthorized");
inline const QString logUnreadable = QStringLiteral("engineLogUnreadable");
inline const QString certificateRefused = QStringLiteral("engineCertificateRefused");
inline const QString startFailed = QStringLiteral("engineStartFailed");
inline const QString timedOut = QStringLiteral("engineTimedOut");
inline const QString logMissing = QStringLiteral("engineLogMissing");
inline const QString unsafeProfile = QStringLiteral("engineUnsafeProfile");
inline const QString changedBeforeStart = QStringLiteral("engineChangedBeforeStart");
inline const QString unsafeProgram = QStringLiteral("engineUnsafeProgram");
} // namespace EngineMessage

// The engine's logic shared by the platforms: the profile check, the start's outcome, the log
// poll, the watch over a tunnel that is up (and its traffic, where the daemon writes a status
// file), and the stop. A platform supplies how OpenVPN is found and how the daemon is started
// and stopped with administrator rights.
class OpenVpnEngine : public VpnEngine {
    Q_OBJECT
public:
    ~OpenVpnEngine() override;

    QCoro::Task<> initialize(StageReporter onStage) override;
    QCoro::Task<> connect(std::shared_ptr<const VpnProfile> profile) override;
    QCoro::Task<> disconnect() override;
    bool reportsTraffic() const override { return false; }
    QString description() const override { return m_component; }
    std::optional<FoundTunnel> foundTunnel() const override { return m_foundTunnel; }
    QString tunnelNameFor(const VpnProfile& profile) const override;

    std::optional<OpenVpnInstall> install() const { return m_install; }
    std::optional<QString> currentConfigName() const { return m_currentConfigName; }
    // Ticks of the current (or last) log poll, and the tick whose reading decided it (0: none).
    int pollTicks() const { return m_ticks; }
    int decidingTick() const { return m_decidingTick; }
    bool isWatching() const { return m_watchTimer != nullptr; }
    bool isFollowingTunnel() const { return m_watchTimer && m_phase == Phase::following; }
    // The tunnel being followed is down while OpenVPN restarts it.
    bool isRestarting() const;

protected:
    // What a platform's start did.
    struct StartOutcome {
        bool launched = false;
        // Not launched: the catalogue key to report, unless OpenVPN's log tells a failure first.
        QString failure;
        bool readLog = false;
        // A line for the diagnostic log, written only when the start is still the wanted one.
        QString note;
        QString noteDetail;

        static StartOutcome started(QString note = {})
        {
            StartOutcome outcome;
            outcome.launched = true;
            outcome.note = std::move(note);
            return outcome;
        }
        static StartOutcome failed(QString failure, QString note = {}, QString noteDetail = {})
        {
            StartOutcome outcome;
            outcome.failure = std::move(failure);
            outcome.note = std::move(note);
            outcome.noteDetail = std::move(noteDetail);
            return outcome;
        }
    };

    OpenVpnEngine(QString component, OpenVpnEngineOptions options, QObject* parent);

    virtual std::optional<OpenVpnInstall> findInstall() const = 0;
    // What a start needs before it is run (macOS stages its files); a catalogue key when that fails.
    virtual std::optional<QString> prepareStart(const OpenVpnInstall& install, const StartPlan& plan);
    // Starts the daemon with administrator rights and waits for that to return.
    virtual QCoro::Task<StartOutcome> startDaemon(OpenVpnInstall install, StartPlan plan) = 0;
    // Stops this configuration's daemon, if it runs, and removes root's copies of its profile and
    // credentials; waits for that to return.
    virtual QCoro::Task<> stopDaemon(OpenVpnInstall install, QString configName) = 0;
    // A start under way is no longer wanted: true when it now starts nothing by itself, so no
    // stop is needed; false when none was under way or it cannot be called off.
    virtual bool abandonStart();
    // Whether starting will show the administrator prompt (true when it may): only then is the
    // start reported as `authorizing`, else as `connecting`.
    virtual QCoro::Task<bool> startPrompts();
    // Whether a tunnel found at start is claimed only when its PID file names a live OpenVPN;
    // otherwise only a daemon known to be gone is left (the PID file may be missing or unreadable).
    virtual bool adoptsOnlyALiveDaemon() const { return false; }
    // The file in which the daemon counts its traffic, when it keeps one.
    virtual std::optional<QString> statusFilePath(const OpenVpnInstall& install, const QString& configName) const;
    // The catalogue key of the text that says how to install OpenVPN here.
    virtual QString installHint() const = 0;
    // The catalogue key of what the user is told once a started tunnel is up, when something
    // about it needs saying.
    virtual std::optional<QString> connectedNotice(const OpenVpnInstall& install, const QString& configName) const
    {
        Q_UNUSED(install);
        Q_UNUSED(configName);
        return std::nullopt;
    }

    const QString& component() const { return m_component; }
    ProcessRunner* runner() const;

private:
    enum class Phase { polling, following };

    // The preparation's one result: a plan whose files are made, or none once the failure has
    // been reported.
    std::optional<StartPlan> prepare(const OpenVpnInstall& install, const OpenVpnProfile& profile);
    // Runs a prepared start with administrator rights, then watches it.
    QCoro::Task<> start(quint64 epoch, OpenVpnInstall install, StartPlan plan);
    void report(VPNStage stage, const QString& message = {});
    void requireInitialized(const char* operation) const;
    void fail(const QString& message);
    // A failure of the daemon being watched: reported, then the daemon stopped if it lingers.
    void failWatchedDaemon(const QString& message);
    QCoro::Task<> stopFailedDaemon(quint64 epoch, OpenVpnInstall install, QString configName);
    void onRestartOverdue();
    void watchLog(const OpenVpnInstall& install, const QString& configName);
    void follow(const QString& logPath, const QString& pidPath);
    void startWatch(Phase phase, const QString& logPath, const QString& pidPath);
    void stopWatch();
    // Acts on a decisive stage for the current phase; false when the stage decides nothing.
    bool settle(OpenVpnStage stage);
    QCoro::Task<LogTail> readTail(QString path);
    void onPollTick();
    void onFollowTick();
    void onLogChanged();
    void onStatusTick();
    QCoro::Task<> statusTick(quint64 watch);
    QCoro::Task<> pollTick(quint64 watch, int tick);
    QCoro::Task<> followTick(quint64 watch);
    QCoro::Task<> classifyChangedLog(quint64 watch);
    QCoro::Task<> stopSupersededStart(OpenVpnInstall install, QString configName);

    const QString m_component;
    const OpenVpnEngineOptions m_options;
    std::optional<OpenVpnInstall> m_install;
    StageReporter m_onStage;
    std::optional<QString> m_currentConfigName;
    std::optional<FoundTunnel> m_foundTunnel;

    // Bumped by every connect and disconnect: a start that returns to a changed epoch was
    // abandoned by the user.
    quint64 m_epoch = 0;

    QTimer* m_watchTimer = nullptr;
    QFileSystemWatcher* m_logWatcher = nullptr;
    // Bumped whenever a watch starts or stops: a tick still reading when that happens finds a
    // different number and reports nothing.
    quint64 m_watchId = 0;
    Phase m_phase = Phase::polling;
    int m_ticks = 0;
    int m_decidingTick = 0;
    QString m_watchLogPath;
    QString m_watchPidPath;
    // The status file of the daemon being watched, read while following.
    std::optional<QString> m_statusPath;
    QTimer* m_statusTimer = nullptr;
    bool m_statusBusy = false;
    // When the tunnel being followed came up, for the status's connectedFor.
    QDateTime m_upSince;
    // Runs while a tunnel that was up restarts; single-shot at restartLimit.
    QTimer* m_restartTimer = nullptr;
    bool m_followBusy = false;
    bool m_changeCheckRunning = false;
    bool m_changeCheckAgain = false;
};
