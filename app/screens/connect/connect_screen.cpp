/*
 * Joins two sources into what the connect screen shows: the VpnConnection gives the tunnel's
 * state, server and start time, and the VpnService gives stages, messages and traffic. opened()
 * connects to the first at once and takes over its present state, then launches the service's
 * initialisation, after which _attachListeners connects to the second. Most texts are worked out
 * when read, so a change is passed on by emitting a signal; duration and speeds are stored and
 * refreshed by the timer and by traffic reports. The rest handles presses: the power button, the
 * side menu and signing out.
 */
#include "connect_screen.h"

#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "services/auth_service.h"
#include "utilities/diagnostics.h"
#include "utilities/launch.h"
#include "vpn/config_failure.h"
#include "vpn/traffic_rates.h"
#include "vpn/vpn_connection.h"
#include "vpn/vpn_service.h"

#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"ConnectScreen"_s;
constexpr int maxTraceFrames = 32;
// Sets the refresh rate only; the count comes from connectedSince, so a late tick loses no time.
constexpr std::chrono::seconds durationTick{1};

// Pads to two digits and never shortens: 5 gives "05", 100 stays "100".
QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, u'0');
}
} // namespace

ConnectScreen::ConnectScreen(QObject* parent)
    : ScreenController(parent)
    , m_downloadSpeed(u"0.0"_s)
    , m_uploadSpeed(u"0.0"_s)
    , m_durationText(u"00:00:00"_s)
    , m_durationTimer(new QTimer(this))
{
    m_durationTimer->setObjectName(u"durationTimer"_s);
    m_durationTimer->setInterval(durationTick);
    QObject::connect(m_durationTimer, &QTimer::timeout, this, &ConnectScreen::_tick);
}

// The tunnel stays as it is; the screen's connections to the service end with it.
ConnectScreen::~ConnectScreen() = default;

// Null before the screen has its app, or when the app holds no service.
VpnService* ConnectScreen::vpn() const
{
    return app() ? app()->vpn() : nullptr;
}

VpnConnection* ConnectScreen::connection() const
{
    return app() ? app()->connection() : nullptr;
}

QDateTime ConnectScreen::now() const
{
    return Platform::clock().now();
}

void ConnectScreen::opened()
{
    QObject::connect(app()->texts(), &AppLocalizations::languageChanged, this, &ConnectScreen::statusChanged);
    if (VpnConnection* tunnel = connection()) {
        QObject::connect(tunnel, &VpnConnection::stateChanged, this, &ConnectScreen::_onConnectionState);
        // The power button's state names the server.
        QObject::connect(tunnel, &VpnConnection::serverChanged, this, &ConnectScreen::statusChanged);
        // A cleared start time also lands in _tick, which then stops the timer.
        QObject::connect(tunnel, &VpnConnection::connectedSinceChanged, this, &ConnectScreen::_tick);
        QObject::connect(tunnel, &VpnConnection::connectFailed, this,
                         [this](const QString& error) { _showError(app()->texts()->errorLoadConfig() + error); });
        // A tunnel found at start-up, or one that stayed up while no window was open.
        _onConnectionState();
    }
    // The view bound these before the root was known.
    emit statusChanged();
    launch(_initVpnService());
    launch(_requestNotificationPermission());
}

// --- The VPN side ----------------------------------------------------------------------------

QCoro::Task<> ConnectScreen::_initVpnService()
{
    // Initialisation may outlast the screen, so self is tested after the wait, in the catch block
    // as well, before members are used.
    QPointer self(this);
    VpnService* service = vpn();
    logText(u"ConnectScreen: initialising VPN service"_s);
    if (!service) {
        // toggleConnection shows m_engineError instead of connecting. The early return is also
        // needed because _attachListeners uses the service without a null test.
        m_engineError = u"no VPN service"_s;
        co_return;
    }
    // Held in a named local: g++ 12 destroys the temporaries of a co_await twice on a throw.
    QCoro::Task<> starting = service->initialize();
    try {
        co_await std::move(starting);
        logText(u"ConnectScreen: VPN service ready"_s);
    } catch (const std::exception& error) {
        if (self) {
            m_engineError = QString::fromUtf8(error.what());
            logText(u"VpnService init failed: "_s + *m_engineError + u"\n"_s);
            logBacktrace(component, maxTraceFrames);
        }
    }
    if (!self)
        co_return;
    // Reached after a failed start too, so what the service says later still shows.
    _attachListeners();
}

void ConnectScreen::_attachListeners()
{
    VpnService* service = vpn();
    // Connecting twice would show each message twice, so a filled list means the work is done.
    // _detachListeners empties it, which lets a later call connect again.
    if (m_serviceConnections.empty()) {
        m_serviceConnections = {
            QObject::connect(service, &VpnService::messagePosted, this, &ConnectScreen::_showError),
            QObject::connect(service, &VpnService::stageChanged, this, &ConnectScreen::_onStage),
            QObject::connect(service, &VpnService::statusChanged, this, &ConnectScreen::_showTraffic),
            QObject::connect(service, &VpnService::trafficBlockChanged, this, &ConnectScreen::statusChanged),
            // The session that wanted the tunnel is over: what its service says next is not this
            // screen's to show.
            QObject::connect(service, &VpnService::disposed, this, &ConnectScreen::_detachListeners),
        };
    }
    // The engine now exists: whether it reports traffic is known.
    emit statusChanged();
}

void ConnectScreen::_showTraffic(const VpnStatus& status)
{
    // An engine without figures keeps the cards at their resting "0.0".
    if (!vpn()->engineReportsTraffic())
        return;
    m_downloadSpeed = TrafficRates::inMegabytes(status.downloadRate);
    m_uploadSpeed = TrafficRates::inMegabytes(status.uploadRate);
    // The speeds share this signal with the duration text.
    emit durationChanged();
}

void ConnectScreen::_detachListeners()
{
    // Uses the stored handles, so connections to other objects stay. The list includes the
    // connection that delivers disposed and leads here; Qt allows cutting it during its own
    // delivery.
    for (const QMetaObject::Connection& connection : m_serviceConnections)
        QObject::disconnect(connection);
    m_serviceConnections.clear();
}

// The state itself is the connection object's; the screen says why a stage went wrong.
void ConnectScreen::_onStage(VPNStage stage)
{
    VpnService* service = vpn();
    const std::optional<ConfigFailure>& failure = service->lastFailure();
    // The order picks the most telling text. A denied permission has its own; an error without a
    // ConfigFailure shows the engine's message if there is one; what remains goes to _failureText,
    // which copes with an empty failure. The prepare stage is reported just when a failure is
    // recorded, and other stages show nothing.
    if (stage == VPNStage::denied) {
        _showError(app()->texts()->errorVpnPermissionDenied());
    } else if (stage == VPNStage::error && !failure && !service->lastEngineMessage().isEmpty()) {
        // The engine said why (OpenVPN missing, the prompt refused, …): that is the useful text.
        _showError(app()->texts()->text(service->lastEngineMessage()));
    } else if (stage == VPNStage::error || (stage == VPNStage::prepare && failure)) {
        _showError(_failureText(failure));
    }
}

void ConnectScreen::_onConnectionState()
{
    // A tunnel that OpenVPN restarts keeps counting: it is the same tunnel, briefly down.
    const bool counting = connection() && connection()->connectedSince();
    // While the start time holds, a running timer is left alone, so a reconnect neither restarts
    // the count nor clears the speeds. Once the start time is gone, the figures return to rest.
    if (counting && !m_durationTimer->isActive())
        _startTimer();
    else if (!counting)
        _resetFigures();
    emit connectionChanged();
    emit animationChanged();
    emit statusChanged();
}

bool ConnectScreen::isConnected() const
{
    return connection() && connection()->showsConnected();
}

bool ConnectScreen::isConnecting() const
{
    return connection() && connection()->showsConnecting();
}

std::optional<VpnServerModel> ConnectScreen::selectedServer() const
{
    return connection() ? connection()->server() : std::nullopt;
}

QString ConnectScreen::statusText() const
{
    AppLocalizations* texts = app() ? app()->texts() : nullptr;
    if (!texts)
        return {};
    const VpnConnection* tunnel = connection();
    // Without a connection object the screen reads as idle.
    const VpnConnection::State state = tunnel ? tunnel->state() : VpnConnection::State::idle;
    // The kill switch holds with no tunnel up: reconnecting or not, nothing gets out.
    if (vpn() && vpn()->blocksTrafficWithoutTunnel() && state != VpnConnection::State::connected)
        return texts->statusTrafficBlocked();
    return VpnConnection::statusText(state, *texts);
}

QString ConnectScreen::powerActionName() const
{
    AppLocalizations* texts = app() ? app()->texts() : nullptr;
    const VpnConnection* tunnel = connection();
    if (!texts || !tunnel)
        return texts ? texts->trayConnect() : QString();
    // As VpnConnection::toggle answers a press in each state.
    switch (tunnel->state()) {
    case VpnConnection::State::connected:
        return texts->trayDisconnect();
    case VpnConnection::State::reconnecting:
        return texts->powerStopReconnecting();
    case VpnConnection::State::connecting:
    case VpnConnection::State::authorizing:
    case VpnConnection::State::disconnecting:
        return texts->powerPleaseWait();
    // These states share the Connect name returned below. With no default case, a compiler can
    // warn when a State is added and not handled.
    case VpnConnection::State::idle:
    case VpnConnection::State::denied:
    case VpnConnection::State::failed:
        break;
    }
    return texts->trayConnect();
}

QString ConnectScreen::powerStateText() const
{
    AppLocalizations* texts = app() ? app()->texts() : nullptr;
    if (!texts)
        return {};
    const VpnConnection* tunnel = connection();
    const VpnConnection::State state = tunnel ? tunnel->state() : VpnConnection::State::idle;
    const std::optional<VpnServerModel> server = selectedServer();
    // With no server to name, the general status text stands in, even while connected.
    if (!server)
        return VpnConnection::statusText(state, *texts);
    // Puts the server's country, in the current language, into the text's "server" placeholder. It
    // captures by reference, so it must not outlive this call.
    const auto naming = [&](const QString& text) {
        return AppLocalizations::fill(text, {{u"server"_s, server->localizedCountry(*texts)}});
    };
    switch (state) {
    case VpnConnection::State::connecting:
        return naming(texts->powerConnectingTo());
    case VpnConnection::State::connected:
        return naming(texts->powerConnectedTo());
    case VpnConnection::State::reconnecting:
        return naming(texts->powerReconnectingTo());
    default:
        return VpnConnection::statusText(state, *texts);
    }
}

bool ConnectScreen::showsTraffic() const
{
    VpnService* service = vpn();
    // True while there is no service to ask. _attachListeners emits statusChanged after
    // initialisation, because the answer may differ once the engine exists.
    return !service || service->engineReportsTraffic();
}

QString ConnectScreen::_failureText(const std::optional<ConfigFailure>& failure) const
{
    AppLocalizations* texts = app()->texts();
    if (!failure)
        return texts->errorVpnConnection();
    switch (failure->kind()) {
    case ConfigFailureKind::notAuthenticated:
        return texts->failureNotAuthenticated();
    case ConfigFailureKind::noSubscription:
        return texts->failureNoSubscription();
    case ConfigFailureKind::noEntitlement:
        return texts->failureNoEntitlement();
    case ConfigFailureKind::premiumNodeRequired:
        return texts->failurePremiumNodeRequired();
    case ConfigFailureKind::deviceLimitReached:
        return texts->failureDeviceLimitReached();
    case ConfigFailureKind::deviceConflict:
        return texts->failureDeviceConflict();
    case ConfigFailureKind::serverUnavailable:
        return texts->failureServerUnavailable();
    case ConfigFailureKind::poolExhausted:
        return texts->failurePoolExhausted();
    case ConfigFailureKind::accountDisabled:
        return texts->failureAccountDisabled();
    case ConfigFailureKind::deviceUnidentified:
        return texts->failureDeviceUnidentified();
    case ConfigFailureKind::noBackend:
        return texts->failureNoBackend();
    case ConfigFailureKind::transient:
        return texts->failureTransient();
    }
    // Reached by a kind without a case above: its own message is shown, or the general text when
    // that is empty.
    return failure->message().isEmpty() ? texts->errorVpnConnection() : failure->message();
}

void ConnectScreen::_showError(const QString& text)
{
    showMessage(text, MessageQueue::Style::error);
}

void ConnectScreen::toggleConnection()
{
    VpnConnection* tunnel = connection();
    // A tunnel that is up or on its way is toggled before the checks below, so a missing server or
    // an engine error cannot keep the user from stopping it. With no connection object the press
    // does nothing.
    if (!tunnel || isConnected() || isConnecting()) {
        if (tunnel)
            tunnel->toggle();
        return;
    }
    // Tested before the engine error, so when both apply the user hears about the server first.
    // Without a picker the text says that the catalogue is loading.
    if (!selectedServer()) {
        _showError(m_picker ? m_picker->catalogEmptyMessage() : texts().catalogLoading());
        return;
    }
    if (m_engineError) {
        _showError(AppLocalizations::fill(texts().engineFailedToStart(), {{u"reason"_s, *m_engineError}}));
        return;
    }
    tunnel->toggle();
}

// Counted from when the tunnel came up, so a tunnel found at start shows its real age and a
// suspended machine does not lose the time it slept.
void ConnectScreen::_startTimer()
{
    // Shows the age at once; the timer's first timeout comes a second later.
    _tick();
    m_durationTimer->start();
}

void ConnectScreen::_tick()
{
    const std::optional<QDateTime> since = connection() ? connection()->connectedSince() : std::nullopt;
    // Stops the timer but leaves the last duration standing; clearing it is up to _resetFigures.
    if (!since) {
        m_durationTimer->stop();
        return;
    }
    // If the clock is set back behind the start time the difference turns negative, and the limit
    // shows 00:00:00 instead.
    m_durationText = formatDuration(std::max<qint64>(0, since->secsTo(now())));
    emit durationChanged();
}

QString ConnectScreen::formatDuration(qint64 seconds)
{
    // 3725 seconds give 1 hour, 125 / 60 = 2 minutes and 5 seconds: "01:02:05". Hours do not wrap
    // into days, so 360000 seconds read "100:00:00".
    return twoDigits(seconds / 3600) + u":"_s + twoDigits(seconds % 3600 / 60) + u":"_s + twoDigits(seconds % 60);
}

void ConnectScreen::_resetFigures()
{
    // Stopped first, so no later tick overwrites the resting values, which match those set by the
    // constructor.
    m_durationTimer->stop();
    m_downloadSpeed = u"0.0"_s;
    m_uploadSpeed = u"0.0"_s;
    m_durationText = u"00:00:00"_s;
    emit durationChanged();
}

void ConnectScreen::setPicker(ServerPicker* picker)
{
    if (picker == m_picker)
        return;
    m_picker = picker;
    emit cardsChanged();
}

void ConnectScreen::setAccount(AccountBanner* account)
{
    if (account == m_account)
        return;
    m_account = account;
    emit cardsChanged();
}

void ConnectScreen::setWindowShown(bool shown)
{
    if (shown == m_windowShown)
        return;
    m_windowShown = shown;
    emit animationChanged();
}

QCoro::Task<> ConnectScreen::_requestNotificationPermission()
{
    // The answer changes nothing here: without the permission the notices are simply not seen.
    if (LocalNotifications* notifications = Platform::localNotifications())
        co_await notifications->requestPermission();
}

// --- The top bar and the side menu -----------------------------------------------------------

void ConnectScreen::openMenu()
{
    // Only over this screen: its entries lead from here.
    if (m_menuOpen || !navigator() || navigator()->routes().isEmpty() ||
        navigator()->routes().constLast() != Navigator::Route::connectScreen)
        return;
    m_menuOpen = true;
    emit menuOpenChanged();
}

void ConnectScreen::closeMenu()
{
    // Makes closing a closed menu harmless, so the menu's entries and signOut can call this
    // without asking.
    if (!m_menuOpen)
        return;
    m_menuOpen = false;
    emit menuOpenChanged();
}

void ConnectScreen::openProfile()
{
    closeMenu();
    // Goes through the coroutine because this page may change the account, which is read again
    // afterwards.
    launch(openThenReloadAccount(Navigator::Route::consoleShell));
}

void ConnectScreen::openSubscribe()
{
    closeMenu();
    launch(openThenReloadAccount(Navigator::Route::subscribeScreen));
}

void ConnectScreen::openProxySubscription()
{
    closeMenu();
    if (navigator())
        navigator()->openFrom(Navigator::Route::connectScreen, Navigator::Route::proxySubscriptionScreen);
}

void ConnectScreen::openSettings()
{
    closeMenu();
    // Opened without waiting for the page, so the account is not read again when it closes.
    if (navigator())
        navigator()->openFrom(Navigator::Route::connectScreen, Navigator::Route::settingsScreen);
}

QCoro::Task<> ConnectScreen::openThenReloadAccount(Navigator::Route route)
{
    QPointer self(this);
    // A second tap while the page slides in opens nothing more.
    if (!navigator() || navigator()->routes().isEmpty() ||
        navigator()->routes().constLast() != Navigator::Route::connectScreen)
        co_return;
    // Suspends until the push task ends. By then the screen may be destroyed or have no banner, so
    // both are tested before the reload.
    co_await navigator()->push(route);
    if (self && m_account)
        co_await m_account->load();
}

void ConnectScreen::signOut()
{
    closeMenu();
    if (m_signingOut)
        return;
    // Set before the logout starts, so a second press returns above and does not start another
    // one.
    m_signingOut = true;
    AuthApi* auth = app() ? app()->auth() : nullptr;
    // logout() is called here and its task handed to endSession. Without an auth service
    // endSession still runs, with no logout to wait for.
    launch(endSession(auth ? std::optional(auth->logout()) : std::nullopt));
}
