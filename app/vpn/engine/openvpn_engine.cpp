/*
 * Drives an OpenVPN daemon from start to stop and reports the tunnel's stage, judged from the tail
 * of the daemon's log and from ps. connect plans and starts the daemon, then polls the log until
 * settle meets a decisive stage; a tunnel that is up is followed instead, and initialize enters
 * there directly for one already running. State can change across an await, so m_epoch tells a
 * start or stop that a newer one replaced it, m_watchId does the same for ticks, and a QPointer
 * shows whether the engine still exists. initialize must come before connect and disconnect, which
 * otherwise throw.
 */
#include "vpn/engine/openvpn_engine.h"

#include "platform/platform.h"
#include "utilities/diagnostics.h"
#include "utilities/launch.h"
#include "vpn/engine/openvpn_config.h"
#include "vpn/engine/openvpn_status.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
using namespace EngineMessage;

constexpr qint64 maxPidFileBytes = 64;

// Meant for the two failing stages: anything but authFailed gets the general start failure.
QString messageFor(OpenVpnStage stage)
{
    return stage == OpenVpnStage::authFailed ? certificateRefused : startFailed;
}
} // namespace

QCoro::Task<LogTail> readLogTailInBackground(QString path, int maxLines)
{
    // QPromise can only be moved, while the pool's task is a copyable callable, so both share it
    // by pointer. The task's own reference also keeps the promise alive if the awaiting coroutine
    // is destroyed first.
    auto promise = std::make_shared<QPromise<LogTail>>();
    QFuture<LogTail> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path, maxLines] {
        promise->addResult(OpenVpnLog::readTail(path, maxLines));
        promise->finish();
    });
    co_return co_await future;
}

// OpenVpnStatus::readFile on a worker thread: the file is on root's side and may be slow to open.
QCoro::Task<std::optional<TrafficCounters>> readStatusInBackground(QString path)
{
    auto promise = std::make_shared<QPromise<std::optional<TrafficCounters>>>();
    QFuture<std::optional<TrafficCounters>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        promise->addResult(OpenVpnStatus::readFile(path));
        promise->finish();
    });
    co_return co_await future;
}

// The search runs on a pool thread with its own copy of logDir, and the awaiting coroutine resumes
// with the result; nullopt is passed when no install is known.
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
        return u"alive"_s;
    case DaemonLiveness::gone:
        return u"gone"_s;
    case DaemonLiveness::unknown:
        return u"unknown"_s;
    }
    // Reached only by a value outside the enumerators, which a cast could produce.
    return u"unknown"_s;
}

std::optional<qint64> readPidFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than the limit is requested, so a file that is too long shows up as 65 bytes
    // and is refused instead of being cut to a plausible number.
    const QByteArray bytes = file.read(maxPidFileBytes + 1);
    if (bytes.size() > maxPidFileBytes)
        return std::nullopt;
    const QByteArray text = bytes.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // toLongLong would also take a sign, so "+12" or "-5" has to be refused here; "12 34" fails on
    // its inner blank. "1234" followed by a newline passes, as the ends were trimmed above.
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 pid = text.toLongLong(&ok);
    // Digits alone can still overflow or give 0, which names no single process. What is left lies
    // between 1 and 2147483647.
    if (!ok || pid <= 0 || pid > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return pid;
}

// Splits the one line ps prints at its first blank. "Ss openvpn" gives the state "Ss" and the
// command "openvpn", hence alive; "Z openvpn" is a zombie, hence gone. Without an answer from ps
// the result is unknown, so that a failed query is not taken for a dead daemon.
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
    const qsizetype blank = text.indexOf(QRegularExpression(u"\\s"_s));
    const QString stat = blank < 0 ? text : text.left(blank);
    const QString command = blank < 0 ? QString() : text.mid(blank).trimmed();
    if (stat.startsWith(u'Z'))
        return DaemonLiveness::gone;
    // A live process under another name means that the PID was reused after the daemon ended. The
    // test is for a substring because ps may print the full path of the program. A line without a
    // blank leaves the command empty and also ends here.
    if (!command.contains(u"openvpn"_s))
        return DaemonLiveness::gone;
    return DaemonLiveness::alive;
}

QCoro::Task<DaemonLiveness> daemonLiveness(ProcessRunner* runner, QString psPath, QString pidFile)
{
    const std::optional<qint64> pid = readPidFile(pidFile);
    // Without a usable PID there is nothing to ask ps, and a missing PID file does not prove that
    // the daemon is gone.
    if (!pid || !runner)
        co_return DaemonLiveness::unknown;
    const QStringList arguments = {u"-o"_s, u"stat=,comm="_s, u"-p"_s, QString::number(*pid)};
    const ProcessResult result = co_await runner->run(psPath, arguments);
    // The exit code is deliberately not part of the answer: ps exits non-zero when no process
    // matches, and that case must reach livenessFromPs as an empty output, not as a failed query.
    co_return livenessFromPs(result.started && !result.crashed, result.standardOutput, result.standardError);
}

OpenVpnEngine::OpenVpnEngine(QString component, OpenVpnEngineOptions options, QObject* parent)
    : VpnEngine(parent)
    , m_component(std::move(component))
    , m_options(std::move(options))
    , m_restartTimer(new QTimer(this))
{
    // This timer lives as long as the engine and is only started and stopped, unlike the watch
    // timers, which are created for each watch. It is single-shot, so it is already inactive when
    // its timeout is handled.
    m_restartTimer->setSingleShot(true);
    m_restartTimer->setInterval(m_options.restartLimit);
    QObject::connect(m_restartTimer, &QTimer::timeout, this, &OpenVpnEngine::onRestartOverdue);
}

OpenVpnEngine::~OpenVpnEngine() = default;

bool OpenVpnEngine::isRestarting() const
{
    // The running timer is itself the restarting state; there is no separate flag to keep in step
    // with it.
    return m_restartTimer->isActive();
}

ProcessRunner* OpenVpnEngine::runner() const
{
    return m_options.runner ? m_options.runner : Platform::processRunner();
}

void OpenVpnEngine::report(VPNStage stage, const QString& message)
{
    // A copy is called, so the callback may replace m_onStage or destroy the engine without
    // destroying the function being run. Callers that go on using members after a report have to
    // check that the engine still exists.
    const StageReporter onStage = m_onStage;
    if (onStage)
        onStage(stage, message);
}

// Called inside coroutines, so the exception is kept in the task and reaches the caller when the
// task is awaited.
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
    // The epoch is read but not bumped: adopting a tunnel gives way to any connect or disconnect
    // that begins while the search or the ps query runs.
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
    if (liveness == DaemonLiveness::gone || (adoptsOnlyALiveDaemon() && liveness != DaemonLiveness::alive)) {
        logLine(m_component, u"not adopting the tunnel "_s + name + u": its daemon is gone"_s);
        co_return;
    }
    m_currentConfigName = name;
    m_foundTunnel = found;
    // Has to be set before follow, because startWatch creates the status timer only when a path is
    // present.
    m_statusPath = statusFilePath(install, name);
    // When the log gives no time, the connected time counts from the adoption.
    m_upSince = found->upSince.value_or(QDateTime::currentDateTime());
    follow(install.logFilePath(name), install.pidFilePath(name));
    report(VPNStage::connected);
}

QString OpenVpnEngine::tunnelNameFor(const VpnProfile& profile) const
{
    // prepare uses this same name for the plan, and the log, PID and profile paths are all derived
    // from it, so an override changes all of them together.
    return configNameFor(profile.name);
}

std::optional<StartPlan> OpenVpnEngine::prepare(const OpenVpnInstall& install, const OpenVpnProfile& profile)
{
    // A missing credential and an empty one are treated alike, before any planning or file work is
    // done.
    if (!profile.username || !profile.password || profile.username->isEmpty() || profile.password->isEmpty()) {
        fail(credentialsMissing);
        return std::nullopt;
    }

    std::variant<StartPlan, UnsafeProfile> planned = planStart(profile, tunnelNameFor(profile));
    if (const auto* refused = std::get_if<UnsafeProfile>(&planned)) {
        logLine(m_component, u"refused an unsafe profile"_s, refused->reason);
        fail(unsafeProfile);
        return std::nullopt;
    }
    StartPlan plan = std::get<StartPlan>(std::move(planned));
    // Dropped directives do not stop the start; they are only logged.
    if (!plan.dropped.isEmpty()) {
        logLine(m_component, u"dropped directives that are not on the allow-list"_s, plan.dropped.join(u", "_s));
    }
    // The result is inverted: a value is the failure to report, and nullopt means that the start
    // may go on.
    if (const std::optional<QString> failure = prepareStart(install, plan)) {
        fail(*failure);
        return std::nullopt;
    }
    return plan;
}

std::optional<QString> OpenVpnEngine::prepareStart(const OpenVpnInstall&, const StartPlan&)
{
    return std::nullopt;
}

bool OpenVpnEngine::abandonStart()
{
    // With this default, disconnect goes on to stopDaemon whenever an install and a configuration
    // name are known.
    return false;
}

std::optional<QString> OpenVpnEngine::statusFilePath(const OpenVpnInstall&, const QString&) const
{
    // With no path, startWatch creates no status timer and no traffic is reported.
    return std::nullopt;
}

QCoro::Task<> OpenVpnEngine::connect(std::shared_ptr<const VpnProfile> profile)
{
    QPointer self(this);
    requireInitialized("connect");
    // A null profile or one of another kind throws before the epoch changes, so a wrong call
    // leaves the current watch undisturbed.
    if (!profile)
        throw std::invalid_argument("connect needs a profile");
    const auto openVpn = std::dynamic_pointer_cast<const OpenVpnProfile>(profile);
    if (!openVpn)
        throw UnsupportedProfileException(description(), profile->kindName());

    // From here on, coroutines of an earlier start or stop see a different epoch, and stopWatch
    // does the same for readings still under way.
    const quint64 epoch = ++m_epoch;
    m_foundTunnel.reset();
    stopWatch();
    abandonStart();

    // OpenVPN is looked for again at each connect, which notices one installed since the last
    // attempt; if nothing is found now, the install known before is kept.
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
    // Recorded before the first await, so that a disconnect arriving during the prompt or the
    // start knows which configuration to stop.
    m_currentConfigName = name;
    const bool prompts = co_await startPrompts();
    // A stop or a newer start during the question runs nothing.
    if (!self || epoch != m_epoch)
        co_return;
    report(prompts ? VPNStage::authorizing : VPNStage::connecting);
    const StartOutcome outcome = co_await startDaemon(install, std::move(plan));
    if (!self)
        co_return;
    if (epoch != m_epoch) {
        // Abandoned while the start ran; a start that went through anyway has a daemon to stop.
        if (outcome.launched)
            co_await stopSupersededStart(install, name);
        co_return;
    }
    if (!outcome.noteDetail.isEmpty())
        logLine(m_component, outcome.note, outcome.noteDetail);
    else if (!outcome.note.isEmpty())
        logLine(m_component, outcome.note);
    // Launching is not yet connected: no further stage is reported here, and the log poll decides
    // what became of the start.
    if (outcome.launched) {
        watchLog(install, name);
        co_return;
    }
    if (outcome.readLog) {
        // With the log named first, OpenVPN's own refusal of the profile lands in the log.
        const LogTail tail = co_await readTail(install.logFilePath(name));
        if (!self)
            co_return;
        if (epoch != m_epoch)
            co_return;
        // An unreadable log counts as unknown and falls through to the outcome's own failure. A
        // log that says authFailed is more precise and wins: the user then gets certificateRefused
        // instead.
        const OpenVpnStage stage = tail.ok ? OpenVpnLog::readLines(tail.lines) : OpenVpnStage::unknown;
        if (stage == OpenVpnStage::failed || stage == OpenVpnStage::authFailed) {
            fail(messageFor(stage));
            co_return;
        }
    }
    fail(outcome.failure);
}

QCoro::Task<bool> OpenVpnEngine::startPrompts()
{
    co_return true;
}

QCoro::Task<> OpenVpnEngine::stopSupersededStart(OpenVpnInstall install, QString configName)
{
    logLine(m_component, u"a start the user abandoned went through; stopping its daemon"_s);
    co_await stopDaemon(std::move(install), std::move(configName));
}

QCoro::Task<> OpenVpnEngine::disconnect()
{
    QPointer self(this);
    requireInitialized("disconnect");
    // The order matters: the new epoch and stopWatch come first, so neither a pending start nor a
    // late reading can report a stage while the daemon is being stopped.
    const quint64 epoch = ++m_epoch;
    m_foundTunnel.reset();
    stopWatch();
    if (abandonStart()) {
        // The start's prompt is still open and will start nothing: no second prompt is needed.
    } else if (m_install && m_currentConfigName) {
        co_await stopDaemon(*m_install, *m_currentConfigName);
        if (!self)
            co_return;
    }
    if (epoch != m_epoch) {
        // A newer connect or disconnect began while the stop ran; its reports are the current ones.
        co_return;
    }
    // Only the latest operation gets this far; clearing the name any earlier could erase the one a
    // newer connect has just recorded.
    m_currentConfigName.reset();
    report(VPNStage::disconnected);
}

void OpenVpnEngine::fail(const QString& message)
{
    // The watch ends before the error goes out, so no later tick can follow it with another stage.
    // m_currentConfigName is kept, which lets a later disconnect still stop the daemon.
    stopWatch();
    report(VPNStage::error, message);
}

void OpenVpnEngine::failWatchedDaemon(const QString& message)
{
    fail(message);
    // The clean-up runs on its own and is not awaited. It gets copies and the current epoch,
    // because the engine may have moved on to another configuration when the grace ends.
    if (m_install && m_currentConfigName)
        launch(stopFailedDaemon(m_epoch, *m_install, *m_currentConfigName));
}

// Cleans up after a failure once the grace has passed. Suppose A fails at epoch 5: if a connect to
// B has made it 6, the names differ and A is still stopped; if a disconnect has cleared the name,
// or A itself was started again, nothing is done here.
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
    // Unknown is handled like alive: a daemon that may still run is stopped rather than left
    // behind.
    if (liveness != DaemonLiveness::gone) {
        logLine(m_component, u"stopping the daemon of a start that failed"_s, configName);
    } else if (QFileInfo::exists(install.profileFilePath(configName)) ||
               QFileInfo::exists(install.pidFilePath(configName))) {
        // Gone by itself, yet root's copies of the profile and the credentials are still there.
        logLine(m_component, u"removing the files of a start that failed"_s, configName);
    } else {
        // Neither a daemon nor files are left, so stopDaemon and its possible administrator prompt
        // are spared.
        co_return;
    }
    co_await stopDaemon(std::move(install), std::move(configName));
}

QCoro::Task<LogTail> OpenVpnEngine::readTail(QString path)
{
    // A reader given in the options replaces the background one for polling, following and change
    // checks alike.
    if (m_options.readLogTail)
        return m_options.readLogTail(std::move(path), m_options.tailLines);
    return readLogTailInBackground(std::move(path), m_options.tailLines);
}

void OpenVpnEngine::watchLog(const OpenVpnInstall& install, const QString& configName)
{
    // Stored while still polling, although it is read only later: settle calls follow without
    // passing a status path.
    m_statusPath = statusFilePath(install, configName);
    startWatch(Phase::polling, install.logFilePath(configName), install.pidFilePath(configName));
}

void OpenVpnEngine::follow(const QString& logPath, const QString& pidPath)
{
    startWatch(Phase::following, logPath, pidPath);
}

void OpenVpnEngine::startWatch(Phase phase, const QString& logPath, const QString& pidPath)
{
    // Ending the old watch first keeps at most one set of timers and one watcher alive, and gives
    // this watch a fresh m_watchId.
    stopWatch();
    m_phase = phase;
    // settle passes these very members in by reference through follow, so stopWatch must not clear
    // them; otherwise the new watch would begin with empty paths.
    m_watchLogPath = logPath;
    m_watchPidPath = pidPath;
    // Only a new poll resets the counts, so pollTicks and decidingTick can still be read while the
    // tunnel is followed.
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
    if (phase == Phase::following && m_statusPath) {
        m_statusTimer = new QTimer(this);
        m_statusTimer->setInterval(m_options.statusInterval);
        QObject::connect(m_statusTimer, &QTimer::timeout, this, &OpenVpnEngine::onStatusTick);
        m_statusTimer->start();
    }

    // The watcher only speeds things up: if addPath fails, for instance because the log does not
    // exist yet, the ticks still find everything. The first check stays last here, since a reader
    // that answers at once can settle the stage and start the next watch from within this call.
    if (m_options.watchLogFile) {
        m_logWatcher = new QFileSystemWatcher(this);
        if (m_logWatcher->addPath(logPath))
            QObject::connect(m_logWatcher, &QFileSystemWatcher::fileChanged, this, &OpenVpnEngine::onLogChanged);
        // What the daemon wrote before the watch began (the start returns once it runs, by which
        // time the tunnel may be up) is read now, not a tick later.
        if (phase == Phase::polling)
            onLogChanged();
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
    if (m_statusTimer) {
        m_statusTimer->stop();
        m_statusTimer->deleteLater();
        m_statusTimer = nullptr;
    }
    if (m_logWatcher) {
        // deleteLater leaves the watcher alive until the event loop runs again, so its signals are
        // cut off now.
        m_logWatcher->disconnect(this);
        m_logWatcher->deleteLater();
        m_logWatcher = nullptr;
    }
    m_restartTimer->stop();
    // A coroutine that finds its watch replaced returns without clearing its own flag. If the
    // flags were not cleared here, the next watch would take that work as still running and skip
    // its ticks.
    m_followBusy = false;
    m_statusBusy = false;
    m_changeCheckRunning = false;
    m_changeCheckAgain = false;
}

void OpenVpnEngine::onRestartOverdue()
{
    logLine(m_component, u"OpenVPN did not bring the tunnel back within the restart limit; stopping it"_s,
            m_currentConfigName.value_or(QString()));
    failWatchedDaemon(timedOut);
}

// True means that the watch the caller belongs to has ended or been replaced, so the caller must
// return without touching its flags; false means that it carries on. Each way of reading the log,
// by poll, follow or file change, ends up here.
bool OpenVpnEngine::settle(OpenVpnStage stage)
{
    switch (stage) {
    case OpenVpnStage::connected: {
        if (m_phase == Phase::following) {
            // While the tunnel is up the log keeps reading as connected, so only the first such
            // reading after a restart is reported. m_upSince is left alone, and the connected time
            // goes on across the restart.
            if (!m_restartTimer->isActive())
                return false;
            m_restartTimer->stop();
            logLine(m_component, u"OpenVPN brought the tunnel back after restarting"_s);
            report(VPNStage::connected);
            // Decides nothing for the watch: the daemon is still looked at.
            return false;
        }
        m_upSince = QDateTime::currentDateTime();
        follow(m_watchLogPath, m_watchPidPath);
        // Worked out before the report, because the callback may change the configuration or
        // destroy the engine.
        const std::optional<QString> notice =
            m_install ? connectedNotice(*m_install, m_currentConfigName.value_or(QString())) : std::nullopt;
        QPointer self(this);
        report(VPNStage::connected);
        if (self && notice)
            emit noticePosted(*notice);
        return true;
    }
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
            logLine(m_component, u"OpenVPN is restarting; the tunnel is down"_s,
                    m_currentConfigName.value_or(QString()));
            // Started once per outage: a second restart 30 seconds later does not extend the
            // limit, which by default stays 60 seconds from the first. Only a completed connection
            // stops the timer and lets the next outage begin afresh.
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
    // With the defaults, tick 57 stands for 39900 ms and tick 58 for 40600 ms, so tick 58 is the
    // first to reach the 40000 ms limit. Reads may overlap, as there is no busy flag here; each
    // therefore carries its own tick number.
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
    // OpenVPN may not have created its log yet, so a missing file is an error only at the limit.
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
        logLine(m_component, u"could not read the log"_s, tail.error);
        if (atLimit) {
            m_decidingTick = tick;
            failWatchedDaemon(logUnreadable);
        }
        co_return;
    }
    const OpenVpnStage stage = OpenVpnLog::readLines(tail.lines);
    if (stage != OpenVpnStage::starting || atLimit)
        m_decidingTick = tick;
    // settle goes first, so a tunnel found connected at the last tick counts as a success and not
    // as a timeout.
    if (!settle(stage) && atLimit)
        failWatchedDaemon(timedOut);
}

void OpenVpnEngine::onFollowTick()
{
    // Reading the log and asking ps can together outlast the interval; a tick is then skipped
    // instead of piling up behind the first.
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
    // An unreadable log is no failure while following: the ps check below still tells whether the
    // daemon runs.
    if (tail.ok && settle(OpenVpnLog::readLines(tail.lines)))
        co_return;
    const DaemonLiveness liveness = co_await daemonLiveness(runner(), m_options.psPath, pidPath);
    if (!self || watch != m_watchId)
        co_return;
    m_followBusy = false;
    // This catches a daemon that was killed or crashed without writing a last line. Unknown
    // changes nothing, so one failed ps query does not drop a working tunnel.
    if (liveness == DaemonLiveness::gone) {
        logLine(m_component, u"the OpenVPN daemon is gone"_s, pidPath);
        stopWatch();
        report(VPNStage::disconnected);
    }
}

void OpenVpnEngine::onLogChanged()
{
    // Changes during a read are merged: however many arrive, they lead to one more read after the
    // current one.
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
        // Cleared before the read, so a change that lands while it is under way sets the flag
        // again and is not lost.
        m_changeCheckAgain = false;
        const LogTail tail = co_await readTail(m_watchLogPath);
        if (!self || watch != m_watchId)
            co_return;
        // A failed read is ignored here, since the limits and their errors belong to the ticks.
        if (tail.ok && settle(OpenVpnLog::readLines(tail.lines)))
            co_return;
    } while (m_changeCheckAgain);
    m_changeCheckRunning = false;
}

void OpenVpnEngine::onStatusTick()
{
    // While OpenVPN restarts the tunnel is down, and its counters start again from nothing.
    if (m_statusBusy || isRestarting() || !m_statusPath)
        return;
    m_statusBusy = true;
    launch(statusTick(m_watchId));
}

QCoro::Task<> OpenVpnEngine::statusTick(quint64 watch)
{
    QPointer self(this);
    // onStatusTick has just checked that the path is set, and nothing suspends before it is copied
    // into the call.
    const std::optional<TrafficCounters> counters = co_await readStatusInBackground(*m_statusPath);
    if (!self || watch != m_watchId)
        co_return;
    // Cleared ahead of the next check, as returning there with the flag set would end the traffic
    // reports for this watch. The restart is tested again because it may have begun during the
    // read.
    m_statusBusy = false;
    // A file OpenVPN is rewriting, or not yet wrote, tells nothing; the next tick reads it again.
    if (!counters || isRestarting())
        co_return;
    VpnStatus status;
    status.bytesIn = counters->bytesIn;
    status.bytesOut = counters->bytesOut;
    // The wall clock can be set back: an m_upSince of 10:00:05 read at 10:00:00 gives -5 seconds,
    // which is reported as 0.
    status.connectedFor = std::chrono::seconds(std::max<qint64>(0, m_upSince.secsTo(QDateTime::currentDateTime())));
    emit statusReported(status);
}
