/*
 * Runs one VPN connection from the user's request to the tunnel's end. initialize() makes the
 * engine and has to finish before connect(), which goes on to _openTunnel() to fetch or reuse a
 * profile and hand it over. Engine reports enter _handleStage(), which updates the shared stage
 * and times, lets _reactToStage() plan a retry and then tells observers. A retry is a timer that
 * leads back into _openTunnel(), and a returning network can bring it forward. Since attempts stay
 * suspended across user actions, m_connectEpoch tells outdated requests apart and m_attemptSerial
 * tells whose attempt mark is current.
 */
#include "vpn/vpn_service.h"

#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "utilities/diagnostics.h"
#include "utilities/launch.h"
#include "utilities/waiters.h"
#include "vpn/engine/vpn_engine_dispatch.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"VpnService"_s;
constexpr qint64 expiryMarginSeconds = 5 * 60;
// Preferences: the server each tunnel was started for, by the tunnel's name.
const QString tunnelServerKey = u"vpn/tunnelServer/"_s;

VpnService* theInstance = nullptr;

void log(const QString& message)
{
    logLine(component, message);
}

QString textOf(bool flag)
{
    return flag ? u"true"_s : u"false"_s;
}

// Refusals a retry may cure end in error (and so in the reconnect policy); the others wait
// for the user in prepare.
VPNStage stageForRefusal(ConfigFailureKind kind)
{
    return kind == ConfigFailureKind::serverUnavailable || kind == ConfigFailureKind::transient ? VPNStage::error
                                                                                                : VPNStage::prepare;
}
} // namespace

// Shared by the callers of one initialisation: the first does the work, later ones wait here and
// get the same exception if it fails.
struct VpnService::PendingInit {
    Waiters waiters;
    std::exception_ptr error;
};

VpnService::VpnService(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_policy(m_options.policy)
    , m_stayedConnectedTimer(new QTimer(this))
{
    m_stayedConnectedTimer->setSingleShot(true);
    // Runs from the moment the tunnel comes up and is stopped when it leaves connected, so a
    // tunnel that keeps dropping sooner uses up its attempts instead of retrying forever.
    m_stayedConnectedTimer->setInterval(m_policy.freshCountAfter());
    QObject::connect(m_stayedConnectedTimer, &QTimer::timeout, this, [this] {
        if (m_policy.attempts() > 0)
            log(u"the tunnel stayed up; the next drop starts a fresh count of attempts"_s);
        m_policy.onStayedConnected();
    });
    // The first living service is the one instance() returns; a further one does not replace it,
    // and its destructor leaves the pointer alone.
    if (!theInstance)
        theInstance = this;
}

VpnService::~VpnService()
{
    if (theInstance == this)
        theInstance = nullptr;
}

VpnService* VpnService::instance()
{
    return theInstance;
}

bool VpnService::engineReportsTraffic() const
{
    // Before an engine exists, traffic is assumed to be reported.
    return m_engine ? m_engine->reportsTraffic() : true;
}

bool VpnService::isExpired(const IssuedConfig& config)
{
    // A profile without an expiry date is reusable for as long as it stays cached.
    if (!config.expiresAt)
        return false;
    // The margin makes a profile count as expired early: one that ends at 12:00:00 is replaced
    // from just after 11:55:00, so a tunnel is not started on one about to lapse.
    return Platform::clock().now().toUTC() > config.expiresAt->toUTC().addSecs(-expiryMarginSeconds);
}

// --- Initialisation ----------------------------------------------------------------------

QCoro::Task<> VpnService::initialize()
{
    QPointer self(this);
    if (m_isInitialized)
        co_return;
    if (m_pendingInit) {
        // This copy keeps the record alive while waiting, because the first caller drops
        // m_pendingInit before it wakes the others.
        const std::shared_ptr<PendingInit> pending = m_pendingInit;
        co_await pending->waiters.wait();
        if (pending->error)
            std::rethrow_exception(pending->error);
        co_return;
    }
    const auto pending = std::make_shared<PendingInit>();
    m_pendingInit = pending;
    // Tasks that may raise are held in named locals: g++ 12 destroys the temporaries of a
    // co_await expression twice when the awaited task raises.
    QCoro::Task<> starting = _doInitialize();
    try {
        co_await std::move(starting);
    } catch (...) {
        pending->error = std::current_exception();
    }
    // Cleared before the waiters wake, so a caller that tries again after a failure starts a new
    // initialisation instead of joining the finished one.
    if (self && m_pendingInit == pending)
        m_pendingInit.reset();
    pending->waiters.wakeAll();
    if (pending->error)
        std::rethrow_exception(pending->error);
}

QCoro::Task<> VpnService::_doInitialize()
{
    QPointer self(this);
    std::unique_ptr<VpnEngine> made = m_options.engineFactory ? m_options.engineFactory() : createVpnEngine();
    const QPointer<VpnEngine> engine = made.release();
    // From here the service owns the engine as its parent; the guarded pointer notices if the
    // engine goes away during the wait below.
    engine->setParent(this);
    QObject::connect(engine, &VpnEngine::statusReported, this, &VpnService::_handleStatus);
    QObject::connect(engine, &VpnEngine::trafficBlockChanged, this, &VpnService::trafficBlockChanged);
    // Handed over before the engine starts, so a setting made before initialisation already
    // applies to its first actions.
    engine->setKillSwitch(m_killSwitch);
    QObject::connect(engine, &VpnEngine::noticePosted, this, &VpnService::_postEngineNotice);
    // The engine can report while it is still initialising. The guarded pointer drops a report
    // that arrives after the service is gone.
    StageReporter onStage = [self](VPNStage stage, QString message) {
        if (self)
            self->_handleStage(stage, std::move(message));
    };
    QCoro::Task<> starting = engine->initialize(std::move(onStage));
    std::exception_ptr failure;
    try {
        co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    // The failed engine is discarded and m_isInitialized stays false, so a later initialize()
    // begins again with a new one.
    if (failure) {
        if (engine)
            engine->deleteLater();
        std::rethrow_exception(failure);
    }
    if (!self)
        co_return;
    // dispose() leaves the old engine in place, so initialising again after it replaces that
    // engine here.
    if (m_engine && m_engine != engine)
        m_engine->deleteLater();
    m_engine = engine;
    // A tunnel counts as found just when the engine also reported connected while starting. That
    // report set the connection time to now, and adoption corrects it from the tunnel's log.
    if (const std::optional<FoundTunnel> found = engine->foundTunnel(); found && m_stage == VPNStage::connected)
        _adoptFoundTunnel(*found);
    _watchConnectivity();
    // Set last, because connect() throws until this is true.
    m_isInitialized = true;
}

void VpnService::_adoptFoundTunnel(const FoundTunnel& found)
{
    const QDateTime now = Platform::clock().now();
    // A log from the future (the clock was set back) would count down.
    m_connectedSince = found.upSince && *found.upSince <= now ? *found.upSince : now;
    m_adoptedServerId.reset();
    if (PreferencesStore* preferences = Platform::preferencesStore()) {
        const QString id = preferences->value(tunnelServerKey + found.configName).toString();
        if (!id.isEmpty())
            m_adoptedServerId = id;
    }
    log(u"adopted the running tunnel "_s + found.configName + u" (server "_s +
        m_adoptedServerId.value_or(u"unknown"_s) + u", up since "_s + m_connectedSince->toString(Qt::ISODate) + u')');
    emit activityChanged();
}

void VpnService::_rememberServerOf(const VpnEngine& engine, const VpnProfile& profile, const QString& serverId)
{
    // Keyed by the tunnel's name, which is what a later start learns from a found tunnel;
    // _adoptFoundTunnel() reads the server id back from the same key.
    if (PreferencesStore* preferences = Platform::preferencesStore())
        preferences->setValue(tunnelServerKey + engine.tunnelNameFor(profile), serverId);
}

void VpnService::_setAttempt(Attempt attempt)
{
    // Rises even when the mark stays the same. If one request sets serial 4 and a second sets 5,
    // both as requested, the end of the first sees 5 and leaves the second's mark in place.
    ++m_attemptSerial;
    if (m_attempt == attempt)
        return;
    m_attempt = attempt;
    emit activityChanged();
}

void VpnService::_setWaitingForNetwork(bool waiting)
{
    if (m_waitingForNetwork == waiting)
        return;
    m_waitingForNetwork = waiting;
    emit activityChanged();
}

void VpnService::setKillSwitch(const KillSwitchSetting& setting)
{
    // Stored as well as passed on, so an engine made later starts with it.
    m_killSwitch = setting;
    if (m_engine)
        m_engine->setKillSwitch(setting);
}

bool VpnService::blocksTrafficWithoutTunnel() const
{
    // True while the engine holds its block and the tunnel is not up, which includes a tunnel
    // being restarted.
    return m_engine && m_engine->holdsTrafficBlock() && m_stage != VPNStage::connected;
}

// --- Connecting --------------------------------------------------------------------------

QCoro::Task<> VpnService::connect(VpnServerModel server)
{
    // Inside a coroutine the exception does not leave the call itself; it reaches the caller when
    // the task is awaited.
    if (!m_isInitialized)
        throw VpnServiceStateError("VpnService.connect called before initialize(). The VPN engine is not ready, so no "
                                   "connection can be attempted.");
    // Makes earlier attempts outdated. One still waiting for its profile compares its own epoch
    // after the wait and ends without a report.
    ++m_connectEpoch;
    m_wantConnected = true;
    m_server = server;
    // A request by the user starts with a new profile; the cache serves the automatic retries that
    // follow it.
    m_cachedConfig.reset();
    m_cachedServerId.reset();
    m_consecutiveFailures = 0;
    m_adoptedServerId.reset();
    _setWaitingForNetwork(false);
    _setLastEngineMessage({});
    m_engineNoticesPosted.clear();
    // The policy has to be armed before the attempt starts, since a drop planned while it is
    // inactive gives no retry.
    m_policy.onConnectRequested();
    _cancelReconnectTimerOnly();
    // Raises the serial that _openTunnel() copies at its start, so it has to come first.
    _setAttempt(Attempt::requested);
    co_await _openTunnel(std::move(server));
}

QCoro::Task<> VpnService::_openTunnel(VpnServerModel server)
{
    QPointer self(this);
    const quint64 epoch = m_connectEpoch;
    // However this attempt ends, its mark goes, unless a newer attempt has set its own.
    struct AttemptEnd {
        QPointer<VpnService> service;
        quint64 serial;
        // Runs at each way out of the coroutine, early returns included, so no path has to clear
        // the mark itself.
        ~AttemptEnd()
        {
            if (service && service->m_attemptSerial == serial)
                service->_setAttempt(Attempt::none);
        }
    } attemptEnd{self, m_attemptSerial};
    if (!m_engine) {
        // Like the engine's own reports, a catalogue key the screen looks up.
        _handleStage(VPNStage::error, u"engineMissing"_s);
        co_return;
    }

    IssuedConfig config;
    // All three must hold: a profile is cached, it was fetched for this server and it is not near
    // its expiry. The first retry after a drop therefore normally skips the request.
    if (m_cachedConfig && m_cachedServerId == server.id && !isExpired(*m_cachedConfig)) {
        log(u"reusing the cached profile for "_s + server.id);
        config = *m_cachedConfig;
    } else {
        _setLastFailure(std::nullopt);
        log(u"requesting a profile for server "_s + server.id);
        std::optional<IssuedConfig> issued;
        std::optional<ConfigFailure> refusal;
        QString thrown;
        try {
            // A missing issuer is raised inside the try so that it ends like any other failed
            // request: an error stage that the reconnect policy can act on.
            if (!m_options.profileIssuer)
                throw std::runtime_error("no profile issuer");
            QCoro::Task<IssuedConfig> request = m_options.profileIssuer->issue(server.id);
            issued = co_await std::move(request);
        } catch (const ConfigFailure& failure) {
            refusal = failure;
        } catch (const std::exception& e) {
            thrown = QString::fromUtf8(e.what());
        } catch (...) {
            thrown = u"an unknown error"_s;
        }
        if (!self)
            co_return;
        // The user said stop, or asked again, while the request was under way: this attempt
        // must neither start a tunnel nor report anything.
        if (!_attemptStillWanted(epoch)) {
            log(u"dropping the profile request for "_s + server.id + u": the connection is no longer wanted"_s);
            co_return;
        }
        if (refusal) {
            // Stored before the stage is reported, because observers of stageChanged read
            // lastFailure() to tell a refusal from a plain prepare.
            _setLastFailure(refusal);
            logLine(component, u"profile request refused"_s, toString(refusal->kind()) + u": "_s + refusal->message());
            _handleStage(stageForRefusal(refusal->kind()), refusal->message());
            co_return;
        }
        if (!issued) {
            logLine(component, u"profile request threw"_s, thrown);
            _handleStage(VPNStage::error, u"engineNotPrepared"_s);
            co_return;
        }
        config = *issued;
        // Logs the profile's size and whether credentials came with it, not their contents.
        log(u"profile issued — server="_s + config.serverId + u" protocol="_s + config.protocol + u" configBytes="_s +
            QString::number(config.configText.size()) + u" hasUsername="_s + textOf(config.username.has_value()) +
            u" hasPassword="_s + textOf(config.password.has_value()) + u" certIsRequired="_s +
            textOf(config.certRequired) + u" expires="_s +
            (config.expiresAt ? config.expiresAt->toUTC().toString(Qt::ISODate) : u"none"_s));
        m_cachedConfig = config;
        // Keyed by the id that was asked for, which is what the next attempt compares, even if the
        // profile names another server id.
        m_cachedServerId = server.id;
    }

    const QPointer<VpnEngine> engine = m_engine;
    if (!engine)
        co_return;
    // The profile's own server id is preferred; the requested one stands in when it is empty.
    auto profile = std::make_shared<const OpenVpnProfile>(config.serverId.isEmpty() ? server.id : config.serverId,
                                                          config.configText, config.username, config.password);
    // Launched without waiting, so a slow backend does not hold up the tunnel.
    if (m_options.profileIssuer)
        launch(m_options.profileIssuer->markConnected());
    // Done before the hand-over, which moves the profile away.
    _rememberServerOf(*engine, *profile, server.id);
    log(u"handing the profile to the engine"_s);
    std::optional<QString> rejected;
    std::optional<QString> threw;
    // An engine can report an error stage without throwing. Comparing the count afterwards keeps
    // the log from saying that such a profile was accepted.
    const quint64 errorsBefore = m_errorReports;
    QCoro::Task<> handing = engine->connect(std::move(profile));
    try {
        co_await std::move(handing);
    } catch (const UnsupportedProfileException& e) {
        rejected = e.text();
    } catch (const std::exception& e) {
        threw = QString::fromUtf8(e.what());
    } catch (...) {
        threw = u"an unknown error"_s;
    }
    if (!self)
        co_return;
    if (rejected) {
        logLine(component, u"engine rejected the profile type"_s, *rejected);
        // Goes through the same path as the engine's own errors, so a rejected or failed hand-over
        // also counts as a drop and can be retried. An outdated attempt is logged but changes no
        // stage.
        if (_attemptStillWanted(epoch))
            _handleStage(VPNStage::error, *rejected);
    } else if (threw) {
        logLine(component, u"engine.connect threw"_s, *threw);
        if (_attemptStillWanted(epoch))
            _handleStage(VPNStage::error, *threw);
    } else if (m_errorReports == errorsBefore) {
        log(u"engine accepted the profile"_s);
    }
}

// --- Stage reports -----------------------------------------------------------------------

void VpnService::_handleStage(VPNStage stage, QString message)
{
    QPointer self(this);
    const std::optional<VPNStage> previous = m_stage;
    m_stage = stage;
    // A restart of OpenVPN's own is an outage of the same tunnel: its connection time goes on.
    const bool tunnelKept = previous == VPNStage::connected || previous == VPNStage::reconnecting;
    if (stage == VPNStage::connected && !(tunnelKept && m_connectedSince))
        m_connectedSince = Platform::clock().now();
    else if (stage != VPNStage::connected && !(stage == VPNStage::reconnecting && tunnelKept))
        m_connectedSince.reset();
    if (stage == VPNStage::error) {
        // Lets _openTunnel() notice an error reported while it was handing over the profile.
        ++m_errorReports;
        _setLastEngineMessage(message);
    } else if (stage == VPNStage::connected) {
        _setLastEngineMessage({});
    }
    // The reaction first, so its notices reach the observers before the stage does.
    _reactToStage(previous, stage);
    // The reaction emits signals, and a slot may have destroyed the service; the same holds for
    // the check after _clearStatus().
    if (!self)
        return;
    if (stage != VPNStage::connected)
        _clearStatus();
    if (self)
        emit stageChanged(stage);
}

void VpnService::_handleStatus(const VpnStatus& report)
{
    // A report that crossed the tunnel's end would count from a base that is gone.
    if (m_stage != VPNStage::connected)
        return;
    m_status = m_trafficRates.measure(report, Platform::clock().now());
    m_statusReported = true;
    emit statusChanged(m_status);
}

void VpnService::_clearStatus()
{
    // The base goes even when no figures were shown, so the next tunnel's first report is not
    // measured against this one.
    m_trafficRates.reset();
    // Zeros are sent once after real figures; further stages without a tunnel stay silent.
    if (!m_statusReported)
        return;
    m_status = {};
    m_statusReported = false;
    emit statusChanged(m_status);
}

void VpnService::_reactToStage(std::optional<VPNStage> previous, VPNStage next)
{
    if (next == VPNStage::connected) {
        _cancelReconnectTimerOnly();
        m_consecutiveFailures = 0;
        _setWaitingForNetwork(false);
        // A repeated connected report does not restart the wait. The attempt count is left alone
        // here, as coming up is not yet staying up.
        if (!m_stayedConnectedTimer->isActive())
            m_stayedConnectedTimer->start();
        return;
    }
    m_stayedConnectedTimer->stop();
    if (next == VPNStage::reconnecting)
        log(u"the tunnel is down while OpenVPN restarts it"_s);
    // An attempt under way is active whatever the stage before it said: a refusal after an
    // error or a disconnect is one more failed attempt of the plan.
    const bool active = (previous && wasActive(*previous)) || m_attempt != Attempt::none;
    // Two tests, so that a drop has to follow something live. Disconnecting followed by
    // disconnected with no attempt under way ends here and plans nothing.
    if (!isDropStage(next) || !active)
        return;
    ++m_consecutiveFailures;
    // The first failure keeps the profile, so the first retry reuses it. The second in a row
    // discards it and counts from 0 again, so the second retry asks for a new one.
    if (m_consecutiveFailures >= 2) {
        log(QString::number(m_consecutiveFailures) + u" consecutive failures on "_s +
            m_cachedServerId.value_or(u"this node"_s) +
            u" — discarding the cached profile so the next attempt fetches a new one"_s);
        m_cachedConfig.reset();
        m_cachedServerId.reset();
        m_consecutiveFailures = 0;
    }
    _scheduleReconnectAfterDrop(next);
}

// --- Reconnecting ------------------------------------------------------------------------

void VpnService::_scheduleReconnectAfterDrop(VPNStage stage)
{
    // Planned from the last connectivity report received; the network is not queried at this
    // point.
    const ReconnectPlan plan = m_policy.planAfterDrop(m_lastOnline, stage);
    switch (plan.decision) {
    case ReconnectDecision::retry:
        _armReconnectTimer(plan);
        break;
    case ReconnectDecision::giveUp:
        break;
    case ReconnectDecision::exhausted:
        _giveUp(AppLocalizations::fill(AppLocalizations::instance()->reconnectFailedAfter(),
                                       {{u"max"_s, QString::number(m_policy.maxAttempts())}}));
        break;
    case ReconnectDecision::waitForNetwork:
        // Kept so that the network's return keeps the promise, even with no attempt planned yet.
        _setWaitingForNetwork(true);
        _postMessage(AppLocalizations::instance()->reconnectWaitingForNetwork());
        break;
    }
}

void VpnService::_armReconnectTimer(const ReconnectPlan& plan)
{
    // Keeps at most one retry pending: a new plan replaces the old timer instead of adding a
    // second attempt.
    _cancelReconnectTimerOnly();
    _setWaitingForNetwork(false);
    _postMessage(AppLocalizations::fill(
        AppLocalizations::instance()->reconnectAttempt(),
        {{u"n"_s, QString::number(plan.attempt)}, {u"max"_s, QString::number(m_policy.maxAttempts())}}));
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(plan.delay);
    QObject::connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        // Cleared before the attempt starts, so observers see the retry as running and no longer
        // as pending.
        if (m_reconnectTimer == timer)
            m_reconnectTimer = nullptr;
        if (m_wantConnected && m_server) {
            // Comes before the launch for the same reason as in connect(): the attempt copies the
            // serial as it starts.
            _setAttempt(Attempt::automatic);
            launch(_openTunnel(*m_server));
        } else {
            emit activityChanged();
        }
    });
    m_reconnectTimer = timer;
    timer->start();
    emit activityChanged();
}

void VpnService::_cancelReconnectTimerOnly()
{
    if (!m_reconnectTimer)
        return;
    // Stopped at once because deleteLater() waits for the event loop, where a timer still running
    // could fire first.
    m_reconnectTimer->stop();
    m_reconnectTimer->deleteLater();
    m_reconnectTimer = nullptr;
    emit activityChanged();
}

void VpnService::_cancelReconnect()
{
    _cancelReconnectTimerOnly();
    m_policy.onUserDisconnect();
}

void VpnService::_closeTunnel()
{
    // Not awaited, and m_stage is left as it is: the tunnel's end shows when the engine reports
    // it.
    if (m_engine)
        launch(m_engine->disconnect());
}

void VpnService::_giveUp(const QString& notice)
{
    log(u"giving up reconnecting: "_s + notice);
    _postMessage(notice);
    // After the stage report that led here, so observers hear of the failure first; a newer
    // request of the user's takes precedence.
    const quint64 epoch = m_connectEpoch;
    QTimer::singleShot(0, this, [this, epoch] {
        // A connect or disconnect made before this runs has raised the epoch, and closing now
        // would take down the newer request's tunnel.
        if (epoch == m_connectEpoch)
            _closeTunnel();
    });
}

// --- Disconnecting and tearing down -------------------------------------------------------

void VpnService::disconnect()
{
    // The bookkeeping comes before the engine is told to stop. By the time it reports
    // disconnected, no attempt is marked and the policy is inactive, so the stop is not taken for
    // a drop to retry.
    ++m_connectEpoch;
    m_wantConnected = false;
    m_server.reset();
    m_adoptedServerId.reset();
    _setWaitingForNetwork(false);
    _setAttempt(Attempt::none);
    m_policy.onUserDisconnect();
    _cancelReconnect();
    _closeTunnel();
}

QCoro::Task<> VpnService::dispose()
{
    ++m_connectEpoch;
    m_wantConnected = false;
    m_server.reset();
    m_adoptedServerId.reset();
    _setWaitingForNetwork(false);
    _setAttempt(Attempt::none);
    _cancelReconnect();
    _closeTunnel();
    // A Qt connection ends at once: there is nothing further to wait for.
    QObject::disconnect(m_connectivitySubscription);
    m_connectivitySubscription = {};
    _clearStatus();
    // Requires a new initialize() before the next connect(). The signal follows last, so its
    // observers find the session's state already cleared.
    m_isInitialized = false;
    emit disposed();
    co_return;
}

// --- Network -----------------------------------------------------------------------------

void VpnService::_watchConnectivity()
{
    // Initialising again does not add a second subscription; dispose() clears the handle so that
    // the next session can subscribe anew.
    if (m_connectivitySubscription)
        return;
    ReachabilityMonitor* const monitor = _platformConnectivity();
    if (!monitor)
        return;
    m_connectivitySubscription =
        QObject::connect(monitor, &ReachabilityMonitor::transportsChanged, this, [this](const QStringList& transports) {
            _handleConnectivity(_hasUsableTransport(transports));
        });
    if (!m_connectivitySubscription)
        log(u"no connectivity signal, running without network triggers: the monitor refused the subscription"_s);
}

ReachabilityMonitor* VpnService::_platformConnectivity()
{
    // Without the application's environment no platform services are registered.
    ReachabilityMonitor* const monitor = Platform::reachabilityMonitor();
    if (!monitor)
        return nullptr;
    if (!monitor->isAvailable()) {
        log(u"connectivity unavailable: this machine offers no reachability information"_s);
        return nullptr;
    }
    return monitor;
}

bool VpnService::_hasUsableTransport(const QStringList& transports)
{
    static const QStringList usable = {u"wifi"_s, u"cellular"_s, u"ethernet"_s, u"vpn"_s, u"other"_s};
    // One usable transport is enough, whatever else is listed, and an empty list means offline.
    return std::any_of(transports.begin(), transports.end(),
                       [](const QString& kind) { return usable.contains(kind, Qt::CaseInsensitive); });
}

void VpnService::_handleConnectivity(bool online)
{
    // True just on the change from offline to online, not for each report while online.
    const bool restored = online && !m_lastOnline;
    m_lastOnline = online;
    // Going offline is merely noted: a tunnel that fails because of it reports its own stage, and
    // the retry is planned from there.
    if (!online || !m_wantConnected)
        return;
    const bool timerPending = m_reconnectTimer != nullptr;
    // With no timer, no counted attempt and no wait for the network, there is no retry series to
    // resume, so a first attempt still under way is left to finish.
    if (!timerPending && m_policy.attempts() == 0 && !m_waitingForNetwork)
        return;
    // OpenVPN brings a restarting tunnel back by itself once the network is there.
    if (m_stage == VPNStage::connected || m_stage == VPNStage::reconnecting)
        return;
    // Without a return from offline the countdown goes on; a real return replaces it with an
    // immediate try.
    if (!restored && timerPending)
        return;
    // This counts as a further attempt: if attempt 2 was waiting on its timer, the network's
    // return makes it attempt 3 with no delay.
    const ReconnectPlan plan = m_policy.planAfterNetworkRestored();
    switch (plan.decision) {
    case ReconnectDecision::retry:
        _postMessage(AppLocalizations::instance()->reconnectNetworkRestored());
        _armReconnectTimer(plan);
        break;
    case ReconnectDecision::exhausted:
        _setWaitingForNetwork(false);
        _giveUp(AppLocalizations::instance()->reconnectGaveUp());
        break;
    case ReconnectDecision::giveUp:
    case ReconnectDecision::waitForNetwork:
        break;
    }
}

// --- Observers ---------------------------------------------------------------------------

void VpnService::_postEngineNotice(const QString& textKey)
{
    // Once per connect the user asked for: an automatic reconnect does not say it again.
    if (m_engineNoticesPosted.contains(textKey))
        return;
    m_engineNoticesPosted.insert(textKey);
    _postMessage(AppLocalizations::instance()->text(textKey));
}

void VpnService::_postMessage(const QString& message)
{
    emit messagePosted(message);
}

void VpnService::_setLastEngineMessage(const QString& message)
{
    if (m_lastEngineMessage == message)
        return;
    m_lastEngineMessage = message;
    emit lastEngineMessageChanged(message);
}

void VpnService::_setLastFailure(std::optional<ConfigFailure> failure)
{
    m_lastFailure = std::move(failure);
    // Clearing the failure is silent; just a new refusal is announced, after it has been stored.
    if (m_lastFailure)
        emit profileRefused(*m_lastFailure);
}
