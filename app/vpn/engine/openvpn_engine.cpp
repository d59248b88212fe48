#include "vpn/engine/openvpn_engine.h"

#include "platform/platform.h"
#include "utilities/diagnostics.h"
#include "utilities/launch.h"
#include "vpn/engine/openvpn_config.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPromise>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <limits>
#include <stdexcept>

namespace {
// What the engine reports is a catalogue key: the screen shows it in the chosen language.
const QString credentialsMissing = QStringLiteral("engineCredentialsMissing");
const QString directoriesFailed = QStringLiteral("engineDirectoriesFailed");
const QString writeFailed = QStringLiteral("engineWriteFailed");
const QString notAuthorized = QStringLiteral("engineNotAuthorized");
const QString logUnreadable = QStringLiteral("engineLogUnreadable");
const QString certificateRefused = QStringLiteral("engineCertificateRefused");
const QString startFailed = QStringLiteral("engineStartFailed");
const QString timedOut = QStringLiteral("engineTimedOut");
const QString logMissing = QStringLiteral("engineLogMissing");
const QString unsafeProfile = QStringLiteral("engineUnsafeProfile");
const QString changedBeforeStart = QStringLiteral("engineChangedBeforeStart");
const QString unsafeProgram = QStringLiteral("engineUnsafeProgram");

constexpr qint64 maxPidFileBytes = 64;

// Owner-only from the moment the file exists: an existing file would keep its old mode when
// opened, so it is removed and created anew with 0600 (and never through a planted link).
std::optional<QString> writeOwnerOnly(const QString& path, const QByteArray& content)
{
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return path + QStringLiteral(": ") + file.errorString();
    if (file.write(content) != content.size() || !file.flush())
        return path + QStringLiteral(": ") + file.errorString();
    file.close();
    if (file.error() != QFileDevice::NoError)
        return path + QStringLiteral(": ") + file.errorString();
    return std::nullopt;
}

std::optional<QString> makeDirectory(const QString& path)
{
    if (QDir().mkpath(path))
        return std::nullopt;
    return QStringLiteral("cannot create ") + path;
}

QString messageFor(OpenVpnStage stage)
{
    return stage == OpenVpnStage::authFailed ? certificateRefused : startFailed;
}
} // namespace

QCoro::Task<LogTail> readLogTailInBackground(QString path, int maxLines)
{
    auto promise = std::make_shared<QPromise<LogTail>>();
    QFuture<LogTail> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path, maxLines] {
        promise->addResult(OpenVpnLog::readTail(path, maxLines));
        promise->finish();
    });
    co_return co_await future;
}

QCoro::Task<std::optional<FoundTunnel>> findConnectedTunnelInBackground(std::optional<QString> logDir)
{
    auto promise = std::make_shared<QPromise<std::optional<FoundTunnel>>>();
    QFuture<std::optional<FoundTunnel>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, logDir] {
        promise->addResult(OpenVpnLog::findConnectedTunnel(logDir));
        promise->finish();
    });
    co_return co_await future;
}

QString toString(DaemonLiveness liveness)
{
    switch (liveness) {
    case DaemonLiveness::alive:
        return QStringLiteral("alive");
    case DaemonLiveness::gone:
        return QStringLiteral("gone");
    case DaemonLiveness::unknown:
        return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

std::optional<qint64> readPidFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(maxPidFileBytes + 1);
    if (bytes.size() > maxPidFileBytes)
        return std::nullopt;
    const QByteArray text = bytes.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 pid = text.toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return pid;
}

DaemonLiveness livenessFromPs(bool answered, const QByteArray& standardOutput, const QByteArray& standardError)
{
    if (!answered)
        return DaemonLiveness::unknown;
    const QString text = QString::fromUtf8(standardOutput).trimmed();
    if (text.isEmpty()) {
        // ps lists nothing for a process that does not exist; anything on standard error
        // means ps itself had a problem.
        return standardError.trimmed().isEmpty() ? DaemonLiveness::gone : DaemonLiveness::unknown;
    }
    const qsizetype blank = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    const QString stat = blank < 0 ? text : text.left(blank);
    const QString command = blank < 0 ? QString() : text.mid(blank).trimmed();
    if (stat.startsWith(u'Z'))
        return DaemonLiveness::gone;
    if (!command.contains(QStringLiteral("openvpn")))
        return DaemonLiveness::gone;
    return DaemonLiveness::alive;
}

QCoro::Task<DaemonLiveness> daemonLiveness(ProcessRunner* runner, QString psPath, QString pidFile)
{
    const std::optional<qint64> pid = readPidFile(pidFile);
    if (!pid || !runner)
        co_return DaemonLiveness::unknown;
    const QStringList arguments = {QStringLiteral("-o"), QStringLiteral("stat=,comm="), QStringLiteral("-p"),
                                   QString::number(*pid)};
    const ProcessResult result = co_await runner->run(psPath, arguments);
    co_return livenessFromPs(result.started && !result.crashed, result.standardOutput, result.standardError);
}

OpenVpnEngine::OpenVpnEngine(QString component, OpenVpnEngineOptions options, QObject* parent)
    : VpnEngine(parent)
    , m_component(std::move(component))
    , m_options(std::move(options))
    , m_restartTimer(new QTimer(this))
{
    m_restartTimer->setSingleShot(true);
    m_restartTimer->setInterval(m_options.restartLimit);
    QObject::connect(m_restartTimer, &QTimer::timeout, this, &OpenVpnEngine::onRestartOverdue);
}

OpenVpnEngine::~OpenVpnEngine() = default;

bool OpenVpnEngine::isRestarting() const
{
    return m_restartTimer->isActive();
}

ProcessRunner* OpenVpnEngine::runner() const
{
    return m_options.runner ? m_options.runner : Platform::processRunner();
}

void OpenVpnEngine::report(VPNStage stage, const QString& message)
{
    const StageReporter onStage = m_onStage;
    if (onStage)
        onStage(stage, message);
}

void OpenVpnEngine::requireInitialized(const char* operation) const
{
    if (!m_onStage)
        throw std::logic_error(m_component.toStdString() + "::" + operation + " called before initialize()");
}

QCoro::Task<> OpenVpnEngine::initialize(StageReporter onStage)
{
    QPointer self(this);
    m_onStage = std::move(onStage);
    if (!m_install)
        m_install = findInstall();
    const quint64 epoch = m_epoch;
    report(VPNStage::prepare);

    // Not a conditional expression inside the co_await: GCC 12 destroys such a temporary twice.
    std::optional<QString> runDir;
    if (m_install)
        runDir = m_install->runDir();
    const std::optional<FoundTunnel> found = co_await findConnectedTunnelInBackground(runDir);
    if (!self || epoch != m_epoch || !found || !m_install)
        co_return;
    const OpenVpnInstall install = *m_install;
    const QString name = found->configName;
    const DaemonLiveness liveness = co_await daemonLiveness(runner(), m_options.psPath, install.pidFilePath(name));
    if (!self || epoch != m_epoch)
        co_return;
    // The log alone cannot tell a tunnel from the remains of a crash; a daemon known to be
    // gone is not claimed.
    if (liveness == DaemonLiveness::gone) {
        logLine(m_component,
                QStringLiteral("not adopting the tunnel ") + name + QStringLiteral(": its daemon is gone"));
        co_return;
    }
    m_currentConfigName = name;
    m_foundTunnel = found;
    follow(install.logFilePath(name), install.pidFilePath(name));
    report(VPNStage::connected);
}

QString OpenVpnEngine::tunnelNameFor(const VpnProfile& profile) const
{
    return configNameFor(profile.name);
}

std::optional<StartPlan> OpenVpnEngine::prepare(const OpenVpnInstall& install, const OpenVpnProfile& profile)
{
    if (!profile.username || !profile.password || profile.username->isEmpty() || profile.password->isEmpty()) {
        fail(credentialsMissing);
        return std::nullopt;
    }

    const QString startId = QString::number(QRandomGenerator::system()->generate64(), 16);
    std::variant<StartPlan, UnsafeProfile> planned = planStart(install, profile, startId);
    if (const auto* refused = std::get_if<UnsafeProfile>(&planned)) {
        logLine(m_component, QStringLiteral("refused an unsafe profile"), refused->reason);
        fail(unsafeProfile);
        return std::nullopt;
    }
    StartPlan plan = std::get<StartPlan>(std::move(planned));
    if (!plan.dropped.isEmpty()) {
        logLine(m_component, QStringLiteral("dropped directives that are not on the allow-list"),
                plan.dropped.join(QStringLiteral(", ")));
    }

    if (const std::optional<QString> error = makeDirectory(install.configDir)) {
        logLine(m_component, QStringLiteral("could not create directories"), *error);
        fail(directoriesFailed);
        return std::nullopt;
    }
    std::optional<QString> writeError = writeOwnerOnly(install.stagedAuthPath(plan.configName), plan.authText);
    if (!writeError)
        writeError = writeOwnerOnly(install.stagedProfilePath(plan.configName), plan.profileText);
    if (writeError) {
        QFile::remove(install.stagedAuthPath(plan.configName));
        logLine(m_component, QStringLiteral("could not write the config"), *writeError);
        fail(writeFailed);
        return std::nullopt;
    }
    return plan;
}

void OpenVpnEngine::abandonPendingStart()
{
    if (!m_pendingStart)
        return;
    // The start script looks for this mark right before it would launch OpenVPN.
    QFile mark(m_pendingStart->abandonedMark);
    if (!mark.open(QIODevice::WriteOnly))
        logLine(m_component, QStringLiteral("could not mark a start as abandoned"), mark.errorString());
    m_pendingStart.reset();
}

QCoro::Task<> OpenVpnEngine::connect(std::shared_ptr<const VpnProfile> profile)
{
    QPointer self(this);
    requireInitialized("connect");
    if (!profile)
        throw std::invalid_argument("connect needs a profile");
    const auto openVpn = std::dynamic_pointer_cast<const OpenVpnProfile>(profile);
    if (!openVpn)
        throw UnsupportedProfileException(description(), profile->kindName());

    const quint64 epoch = ++m_epoch;
    m_foundTunnel.reset();
    stopWatch();
    abandonPendingStart();

    if (std::optional<OpenVpnInstall> found = findInstall())
        m_install = std::move(found);
    if (!m_install) {
        fail(installHint());
        co_return;
    }
    const OpenVpnInstall install = *m_install;
    std::optional<StartPlan> plan = prepare(install, *openVpn);
    if (!plan)
        co_return;
    co_await start(epoch, install, std::move(*plan));
}

QCoro::Task<> OpenVpnEngine::start(quint64 epoch, OpenVpnInstall install, StartPlan plan)
{
    QPointer self(this);
    const QString name = plan.configName;
    const QString startId = plan.startId;
    const QString stagedAuth = install.stagedAuthPath(name);
    const QString mark = install.abandonedMarkPath(name, startId);

    m_currentConfigName = name;
    m_pendingStart = PendingStart{startId, mark};
    m_latestStartId = startId;
    const bool prompts = co_await startPrompts();
    if (self && epoch == m_epoch)
        report(prompts ? VPNStage::authorizing : VPNStage::connecting);
    // A stop or a newer start during the question runs nothing: the outcome stays "not run".
    ElevatedOutcome outcome;
    if (self && epoch == m_epoch)
        outcome = co_await runElevated(plan.script);
    // Root has its own copy by now, or never will: the user's folder keeps no credentials.
    if (!self || m_latestStartId == startId)
        QFile::remove(stagedAuth);
    QFile::remove(mark);
    if (!self)
        co_return;
    if (m_pendingStart && m_pendingStart->startId == startId)
        m_pendingStart.reset();
    const bool launched =
        outcome.succeeded && !outcome.output.contains(QLatin1StringView(OpenVpnShell::abandonedMarker));
    if (epoch != m_epoch) {
        // Abandoned while the prompt was open; only a start that passed its mark check just
        // before the mark was left has a daemon to stop.
        if (launched)
            co_await stopSupersededStart(install, name);
        co_return;
    }
    if (outcome.errors.contains(QLatin1StringView(OpenVpnShell::mismatchMarker))) {
        logLine(m_component, QStringLiteral("the staged files changed before the start; nothing was started"));
        fail(changedBeforeStart);
        co_return;
    }
    if (outcome.errors.contains(QLatin1StringView(OpenVpnShell::unsafeProgramMarker))) {
        logLine(m_component,
                QStringLiteral("others could change the OpenVPN program or a folder on the way to it; "
                               "nothing was started"),
                install.binaryPath);
        fail(unsafeProgram);
        co_return;
    }
    if (launched) {
        if (outcome.output.contains(QLatin1StringView(OpenVpnShell::groupReadableMarker)))
            logLine(m_component, QStringLiteral("no private group and no ACL for this user: the tunnel's log and PID "
                                                "file are readable by its primary group"));
        watchLog(install, name);
        co_return;
    }
    if (!outcome.refused) {
        // With the log named first, OpenVPN's own refusal of the profile lands in the log.
        const LogTail tail = co_await readTail(install.logFilePath(name));
        if (!self)
            co_return;
        if (epoch != m_epoch)
            co_return;
        const OpenVpnStage stage = tail.ok ? OpenVpnLog::readLines(tail.lines) : OpenVpnStage::unknown;
        if (stage == OpenVpnStage::failed || stage == OpenVpnStage::authFailed) {
            fail(messageFor(stage));
            co_return;
        }
    }
    fail(notAuthorized);
}

QCoro::Task<bool> OpenVpnEngine::startPrompts()
{
    co_return true;
}

QCoro::Task<> OpenVpnEngine::stopSupersededStart(OpenVpnInstall install, QString configName)
{
    logLine(m_component, QStringLiteral("a start the user abandoned went through; stopping its daemon"));
    co_await runElevated(OpenVpnShell::stopScript(install, configName));
}

QCoro::Task<> OpenVpnEngine::disconnect()
{
    QPointer self(this);
    requireInitialized("disconnect");
    const quint64 epoch = ++m_epoch;
    m_foundTunnel.reset();
    stopWatch();
    if (m_pendingStart) {
        // The start's prompt is still open: its script will find the mark and start nothing,
        // so no second prompt is needed.
        abandonPendingStart();
    } else if (m_install && m_currentConfigName) {
        co_await runElevated(OpenVpnShell::stopScript(*m_install, *m_currentConfigName));
        if (!self)
            co_return;
    }
    if (epoch != m_epoch) {
        // A newer connect or disconnect began while the stop ran; its reports are the current ones.
        co_return;
    }
    m_currentConfigName.reset();
    report(VPNStage::disconnected);
}

void OpenVpnEngine::fail(const QString& message)
{
    stopWatch();
    report(VPNStage::error, message);
}

void OpenVpnEngine::failWatchedDaemon(const QString& message)
{
    fail(message);
    if (m_install && m_currentConfigName)
        launch(stopFailedDaemon(m_epoch, *m_install, *m_currentConfigName));
}

QCoro::Task<> OpenVpnEngine::stopFailedDaemon(quint64 epoch, OpenVpnInstall install, QString configName)
{
    QPointer self(this);
    // OpenVPN exits by itself after some failures (AUTH_FAILED); the grace spares that case a
    // second administrator prompt.
    co_await QCoro::sleepFor(m_options.failedDaemonGrace);
    if (!self)
        co_return;
    // A disconnect since then stopped it already; a newer start of the same configuration
    // stops it itself and owns the PID file now.
    if (epoch != m_epoch && (!m_currentConfigName || *m_currentConfigName == configName))
        co_return;
    const DaemonLiveness liveness =
        co_await daemonLiveness(runner(), m_options.psPath, install.pidFilePath(configName));
    if (!self)
        co_return;
    if (liveness != DaemonLiveness::gone) {
        logLine(m_component, QStringLiteral("stopping the daemon of a start that failed"), configName);
    } else if (QFileInfo::exists(install.profileFilePath(configName)) ||
               QFileInfo::exists(install.pidFilePath(configName))) {
        // Gone by itself, yet root's copies of the profile and the credentials are still there.
        logLine(m_component, QStringLiteral("removing the files of a start that failed"), configName);
    } else {
        co_return;
    }
    co_await runElevated(OpenVpnShell::stopScript(install, configName));
}

QCoro::Task<LogTail> OpenVpnEngine::readTail(QString path)
{
    if (m_options.readLogTail)
        return m_options.readLogTail(std::move(path), m_options.tailLines);
    return readLogTailInBackground(std::move(path), m_options.tailLines);
}

void OpenVpnEngine::watchLog(const OpenVpnInstall& install, const QString& configName)
{
    startWatch(Phase::polling, install.logFilePath(configName), install.pidFilePath(configName));
}

void OpenVpnEngine::follow(const QString& logPath, const QString& pidPath)
{
    startWatch(Phase::following, logPath, pidPath);
}

void OpenVpnEngine::startWatch(Phase phase, const QString& logPath, const QString& pidPath)
{
    stopWatch();
    m_phase = phase;
    m_watchLogPath = logPath;
    m_watchPidPath = pidPath;
    if (phase == Phase::polling) {
        m_ticks = 0;
        m_decidingTick = 0;
    }

    m_watchTimer = new QTimer(this);
    if (phase == Phase::polling) {
        m_watchTimer->setInterval(m_options.pollInterval);
        QObject::connect(m_watchTimer, &QTimer::timeout, this, &OpenVpnEngine::onPollTick);
    } else {
        m_watchTimer->setInterval(m_options.followInterval);
        QObject::connect(m_watchTimer, &QTimer::timeout, this, &OpenVpnEngine::onFollowTick);
    }
    m_watchTimer->start();

    if (m_options.watchLogFile) {
        m_logWatcher = new QFileSystemWatcher(this);
        if (m_logWatcher->addPath(logPath))
            QObject::connect(m_logWatcher, &QFileSystemWatcher::fileChanged, this, &OpenVpnEngine::onLogChanged);
    }
}

void OpenVpnEngine::stopWatch()
{
    ++m_watchId;
    // deleteLater: this may run inside the timer's own timeout or the watcher's signal.
    if (m_watchTimer) {
        m_watchTimer->stop();
        m_watchTimer->deleteLater();
        m_watchTimer = nullptr;
    }
    if (m_logWatcher) {
        m_logWatcher->disconnect(this);
        m_logWatcher->deleteLater();
        m_logWatcher = nullptr;
    }
    m_restartTimer->stop();
    m_followBusy = false;
    m_changeCheckRunning = false;
    m_changeCheckAgain = false;
}

void OpenVpnEngine::onRestartOverdue()
{
    logLine(m_component, QStringLiteral("OpenVPN did not bring the tunnel back within the restart limit; stopping it"),
            m_currentConfigName.value_or(QString()));
    failWatchedDaemon(timedOut);
}

bool OpenVpnEngine::settle(OpenVpnStage stage)
{
    switch (stage) {
    case OpenVpnStage::connected:
        if (m_phase == Phase::following) {
            if (!m_restartTimer->isActive())
                return false;
            m_restartTimer->stop();
            logLine(m_component, QStringLiteral("OpenVPN brought the tunnel back after restarting"));
            report(VPNStage::connected);
            // Decides nothing for the watch: the daemon is still looked at.
            return false;
        }
        follow(m_watchLogPath, m_watchPidPath);
        report(VPNStage::connected);
        return true;
    case OpenVpnStage::authFailed:
    case OpenVpnStage::failed:
        // A refused certificate is a soft restart for OpenVPN: it would go on trying as root,
        // and could bring a tunnel up that nobody watches.
        failWatchedDaemon(messageFor(stage));
        return true;
    case OpenVpnStage::stopped:
        stopWatch();
        report(VPNStage::disconnected);
        return true;
    case OpenVpnStage::restarting:
        // While starting, a restart is one more try within the poll's limit; a tunnel that was
        // up is down until OpenVPN completes again.
        if (m_phase == Phase::following && !m_restartTimer->isActive()) {
            logLine(m_component, QStringLiteral("OpenVPN is restarting; the tunnel is down"),
                    m_currentConfigName.value_or(QString()));
            m_restartTimer->start();
            report(VPNStage::reconnecting);
        }
        return false;
    case OpenVpnStage::starting:
    case OpenVpnStage::unknown:
        return false;
    }
    return false;
}

void OpenVpnEngine::onPollTick()
{
    ++m_ticks;
    // The tick at the limit decides; no later one may be read first and decide in its place
    // (on a loaded machine a read can take longer than the interval).
    if (m_ticks * m_options.pollInterval >= m_options.pollLimit && m_watchTimer)
        m_watchTimer->stop();
    launch(pollTick(m_watchId, m_ticks));
}

QCoro::Task<> OpenVpnEngine::pollTick(quint64 watch, int tick)
{
    QPointer self(this);
    // The limits count ticks, not wall-clock time.
    const bool atLimit = tick * m_options.pollInterval >= m_options.pollLimit;
    const QString logPath = m_watchLogPath;
    if (!QFileInfo::exists(logPath)) {
        if (atLimit) {
            m_decidingTick = tick;
            failWatchedDaemon(logMissing);
        }
        co_return;
    }
    const LogTail tail = co_await readTail(logPath);
    if (!self || watch != m_watchId)
        co_return;
    if (!tail.ok) {
        logLine(m_component, QStringLiteral("could not read the log"), tail.error);
        if (atLimit) {
            m_decidingTick = tick;
            failWatchedDaemon(logUnreadable);
        }
        co_return;
    }
    const OpenVpnStage stage = OpenVpnLog::readLines(tail.lines);
    if (stage != OpenVpnStage::starting || atLimit)
        m_decidingTick = tick;
    if (!settle(stage) && atLimit)
        failWatchedDaemon(timedOut);
}

void OpenVpnEngine::onFollowTick()
{
    if (m_followBusy)
        return;
    m_followBusy = true;
    launch(followTick(m_watchId));
}

QCoro::Task<> OpenVpnEngine::followTick(quint64 watch)
{
    QPointer self(this);
    const QString logPath = m_watchLogPath;
    const QString pidPath = m_watchPidPath;
    const LogTail tail = co_await readTail(logPath);
    if (!self || watch != m_watchId)
        co_return;
    if (tail.ok && settle(OpenVpnLog::readLines(tail.lines)))
        co_return;
    const DaemonLiveness liveness = co_await daemonLiveness(runner(), m_options.psPath, pidPath);
    if (!self || watch != m_watchId)
        co_return;
    m_followBusy = false;
    if (liveness == DaemonLiveness::gone) {
        logLine(m_component, QStringLiteral("the OpenVPN daemon is gone"), pidPath);
        stopWatch();
        report(VPNStage::disconnected);
    }
}

void OpenVpnEngine::onLogChanged()
{
    if (m_changeCheckRunning) {
        m_changeCheckAgain = true;
        return;
    }
    m_changeCheckRunning = true;
    launch(classifyChangedLog(m_watchId));
}

QCoro::Task<> OpenVpnEngine::classifyChangedLog(quint64 watch)
{
    QPointer self(this);
    do {
        m_changeCheckAgain = false;
        const LogTail tail = co_await readTail(m_watchLogPath);
        if (!self || watch != m_watchId)
            co_return;
        if (tail.ok && settle(OpenVpnLog::readLines(tail.lines)))
            co_return;
    } while (m_changeCheckAgain);
    m_changeCheckRunning = false;
}
