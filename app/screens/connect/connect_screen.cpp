#include "connect_screen.h"

#include "build_settings.h"
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "services/auth_service.h"
#include "services/subscription_service.h"
#include "utilities/diagnostics.h"
#include "utilities/launch.h"
#include "vpn/config_failure.h"
#include "vpn/vpn_connection.h"
#include "vpn/vpn_service.h"

#include <QCollator>
#include <QTimer>
#include <QUrl>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"ConnectScreen"_s;
constexpr int maxTraceFrames = 32;
constexpr std::chrono::seconds durationTick{1};

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, u'0');
}
} // namespace

ConnectScreen::ConnectScreen(QObject* parent)
    : ScreenController(parent)
    , m_durationTimer(new QTimer(this))
{
    m_durationTimer->setObjectName(u"durationTimer"_s);
    m_durationTimer->setInterval(durationTick);
    QObject::connect(m_durationTimer, &QTimer::timeout, this, &ConnectScreen::_tick);
}

ConnectScreen::~ConnectScreen()
{
    // The tunnel stays as it is; a later screen attaches its own listeners.
    if (VpnService* service = vpn(); service && m_listenersAttached) {
        service->setStageListener({});
        service->setMessageListener({});
        service->setStatusListener({});
    }
}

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
    QObject::connect(app()->texts(), &AppLocalizations::languageChanged, this, [this] {
        emit statusChanged();
        emit serversChanged();
        emit accountChanged();
        emit updateChanged();
    });
    if (VpnConnection* tunnel = connection()) {
        QObject::connect(tunnel, &VpnConnection::stateChanged, this, &ConnectScreen::_onConnectionState);
        QObject::connect(tunnel, &VpnConnection::serverChanged, this, &ConnectScreen::serversChanged);
        // The power button's state names the server.
        QObject::connect(tunnel, &VpnConnection::serverChanged, this, &ConnectScreen::statusChanged);
        QObject::connect(tunnel, &VpnConnection::connectedSinceChanged, this, &ConnectScreen::_tick);
        QObject::connect(tunnel, &VpnConnection::connectFailed, this,
                         [this](const QString& error) { _showError(app()->texts()->errorLoadConfig() + error); });
        // A tunnel found at start-up, or one that stayed up while no window was open.
        _onConnectionState();
    }
    // The view bound these before the root was known.
    emit statusChanged();
    emit serversChanged();
    emit accountChanged();
    emit updateChanged();
    launch(_initVpnService());
    launch(_requestNotificationPermission());
    launch(_loadSubscription());
    launch(_loadServerCatalog());
    launch(_checkForUpdate());
}

// --- The VPN side ----------------------------------------------------------------------------

QCoro::Task<> ConnectScreen::_initVpnService()
{
    QPointer self(this);
    VpnService* service = vpn();
    logText(u"ConnectScreen: initialising VPN service"_s);
    if (!service) {
        _engineError = u"no VPN service"_s;
        co_return;
    }
    // Held in a named local: g++ 12 destroys the temporaries of a co_await twice on a throw.
    QCoro::Task<> starting = service->initialize();
    try {
        co_await std::move(starting);
        logText(u"ConnectScreen: VPN service ready"_s);
    } catch (const std::exception& error) {
        if (self) {
            _engineError = QString::fromUtf8(error.what());
            logText(u"VpnService init failed: "_s + *_engineError + u"\n"_s);
            logBacktrace(component, maxTraceFrames);
        }
    }
    if (!self)
        co_return;
    _attachListeners();
}

void ConnectScreen::_attachListeners()
{
    VpnService* service = vpn();
    QPointer self(this);
    service->setMessageListener([self](const QString& text) {
        if (self)
            self->_showError(text);
    });
    service->setStageListener([self](VPNStage stage) {
        if (self)
            self->_onStage(stage);
    });
    service->setStatusListener([](VpnStatus) {});
    m_listenersAttached = true;
    // The engine now exists: whether it reports traffic is known.
    emit statusChanged();
}

// The state itself is the connection object's; the screen says why a stage went wrong.
void ConnectScreen::_onStage(VPNStage stage)
{
    VpnService* service = vpn();
    const std::optional<ConfigFailure>& failure = service->lastFailure();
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
    const VpnConnection* tunnel = connection();
    return tunnel && (tunnel->state() == VpnConnection::State::connected ||
                      tunnel->state() == VpnConnection::State::disconnecting);
}

bool ConnectScreen::isConnecting() const
{
    const VpnConnection* tunnel = connection();
    return tunnel && (tunnel->busy() || tunnel->state() == VpnConnection::State::reconnecting);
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
    return VpnConnection::statusText(tunnel ? tunnel->state() : VpnConnection::State::idle, *texts);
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
    if (!server)
        return VpnConnection::statusText(state, *texts);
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
    return failure->message().isEmpty() ? texts->errorVpnConnection() : failure->message();
}

void ConnectScreen::_showError(const QString& text)
{
    showMessage(text, MessageQueue::Style::error);
}

void ConnectScreen::_toggleConnection()
{
    VpnConnection* tunnel = connection();
    if (!tunnel || isConnected() || isConnecting()) {
        if (tunnel)
            tunnel->toggle();
        return;
    }
    if (!selectedServer()) {
        _showError(_catalogEmptyMessage());
        return;
    }
    if (_engineError) {
        _showError(AppLocalizations::fill(texts().engineFailedToStart(), {{u"reason"_s, *_engineError}}));
        return;
    }
    tunnel->toggle();
}

// Counted from when the tunnel came up, so a tunnel found at start shows its real age and a
// suspended machine does not lose the time it slept.
void ConnectScreen::_startTimer()
{
    _tick();
    m_durationTimer->start();
}

void ConnectScreen::_tick()
{
    const std::optional<QDateTime> since = connection() ? connection()->connectedSince() : std::nullopt;
    if (!since) {
        m_durationTimer->stop();
        return;
    }
    _durationText = formatDuration(std::max<qint64>(0, since->secsTo(now())));
    emit durationChanged();
}

QString ConnectScreen::formatDuration(qint64 seconds)
{
    return twoDigits(seconds / 3600) + u":"_s + twoDigits(seconds % 3600 / 60) + u":"_s + twoDigits(seconds % 60);
}

void ConnectScreen::_resetFigures()
{
    m_durationTimer->stop();
    _downloadSpeed = u"0.0"_s;
    _uploadSpeed = u"0.0"_s;
    _durationText = u"00:00:00"_s;
    emit durationChanged();
}

// --- The catalogue and the picker ------------------------------------------------------------

QCoro::Task<> ConnectScreen::_loadServerCatalog()
{
    QPointer self(this);
    ServerCatalog catalog;
    if (ServerCatalogService* service = app()->catalog())
        catalog = co_await service->load();
    if (!self)
        co_return;
    _servers = catalog.servers;
    _catalogSource = catalog.source;
    // Why it failed is for the log: what the backend said is not shown as received.
    if (catalog.source == ServerCatalogSource::failed && catalog.message)
        logLine(component, u"the server list could not be loaded"_s, *catalog.message);
    _catalogLoaded = true;
    // The server wanted before when it is still listed, else the first one the account can use.
    if (VpnConnection* tunnel = connection())
        tunnel->selection()->setCatalogue(_servers);
    emit serversChanged();
}

void ConnectScreen::_retryServerCatalog()
{
    if (_retryingCatalog)
        return;
    launch(_retryCatalog());
}

QCoro::Task<> ConnectScreen::_retryCatalog()
{
    QPointer self(this);
    _retryingCatalog = true;
    emit serversChanged();
    co_await _loadServerCatalog();
    if (!self)
        co_return;
    _retryingCatalog = false;
    emit serversChanged();
}

QString ConnectScreen::_catalogEmptyMessage() const
{
    AppLocalizations* texts = app() ? app()->texts() : nullptr;
    if (!texts)
        return {};
    if (!_catalogLoaded)
        return texts->catalogLoading();
    switch (_catalogSource) {
    case ServerCatalogSource::backend:
    case ServerCatalogSource::empty:
        return texts->catalogEmpty();
    case ServerCatalogSource::noBackend:
        return texts->catalogNoBackend();
    case ServerCatalogSource::noneSupported:
        return texts->catalogNoneSupported();
    case ServerCatalogSource::failed:
        break;
    }
    return texts->catalogFailed();
}

QString ConnectScreen::serverFlag() const
{
    const std::optional<VpnServerModel> selected = selectedServer();
    return selected && !selected->flag.isEmpty() ? selected->flag : u"🌐"_s;
}

QString ConnectScreen::serverCountry() const
{
    AppLocalizations* texts = app() ? app()->texts() : nullptr;
    if (!texts)
        return {};
    const std::optional<VpnServerModel> selected = selectedServer();
    return selected ? selected->localizedCountry(*texts) : texts->selectServer();
}

QString ConnectScreen::serverChipName() const
{
    AppLocalizations* texts = app() ? app()->texts() : nullptr;
    if (!texts)
        return {};
    const std::optional<VpnServerModel> selected = selectedServer();
    return selected ? AppLocalizations::fill(texts->serverChipName(), {{u"server"_s, selected->localizedCountry(*texts)}})
                    : texts->selectServer();
}

QVariantList ConnectScreen::serverRows() const
{
    QVariantList rows;
    AppLocalizations* texts = app() ? app()->texts() : nullptr;
    if (!texts)
        return rows;
    const std::optional<VpnServerModel> selected = selectedServer();
    for (const VpnServerModel& server : _serversInListOrder()) {
        const bool locked = server.isPremium && !_hasAccess;
        const bool isSelected = selected && server.id == selected->id;
        const QString description = isSelected ? (locked ? texts->serverRowSelectedLocked() : texts->serverRowSelected())
                                               : (locked ? texts->premiumNodeLocked() : QString());
        rows.append(QVariantMap{
            {u"flag"_s, server.flag},
            {u"country"_s, server.localizedCountry(*texts)},
            {u"locked"_s, locked},
            {u"selected"_s, isSelected},
            {u"description"_s, description},
        });
    }
    return rows;
}

int ConnectScreen::selectedRow() const
{
    const std::optional<VpnServerModel> selected = selectedServer();
    if (!selected)
        return 0;
    const QList<VpnServerModel> listed = _serversInListOrder();
    for (qsizetype row = 0; row < listed.size(); ++row)
        if (listed.at(row).id == selected->id)
            return int(row);
    return 0;
}

QList<VpnServerModel> ConnectScreen::_serversInListOrder() const
{
    AppLocalizations* texts = app() ? app()->texts() : nullptr;
    if (!texts)
        return _servers;
    QCollator collator{QLocale(texts->language())};
    QList<VpnServerModel> ordered = _servers;
    // Stable: servers of one country keep the catalogue's order.
    std::stable_sort(ordered.begin(), ordered.end(), [&](const VpnServerModel& a, const VpnServerModel& b) {
        return collator.compare(a.localizedCountry(*texts), b.localizedCountry(*texts)) < 0;
    });
    return ordered;
}

void ConnectScreen::_showServerPicker()
{
    if (isConnected() || isConnecting() || m_pickerOpen)
        return;
    m_pickerOpen = true;
    emit pickerOpenChanged();
}

void ConnectScreen::closeServerPicker()
{
    if (!m_pickerOpen)
        return;
    m_pickerOpen = false;
    emit pickerOpenChanged();
}

void ConnectScreen::selectServer(int index)
{
    const QList<VpnServerModel> listed = _serversInListOrder();
    if (index < 0 || index >= listed.size())
        return;
    if (VpnConnection* tunnel = connection())
        tunnel->selection()->select(listed.at(index));
    closeServerPicker();
}

void ConnectScreen::setWindowShown(bool shown)
{
    if (shown == m_windowShown)
        return;
    m_windowShown = shown;
    emit animationChanged();
}

// --- The account side ------------------------------------------------------------------------

QCoro::Task<> ConnectScreen::_loadSubscription()
{
    QPointer self(this);
    AuthApi* auth = app()->auth();
    SubscriptionApi* subscriptions = app()->subscriptions();
    if (auth) {
        _userName = auth->currentUserName();
        _userEmail = auth->currentUserEmail();
    }
    if (!subscriptions) {
        emit accountChanged();
        co_return;
    }
    const SubscriptionRead record = co_await subscriptions->getCurrentSubscription();
    if (!self)
        co_return;
    // A read that failed says nothing of the plan: access stays as it was.
    if (SubscriptionApi::isReadFailure(record.reason)) {
        _plan = _PlanShown{_PlanShown::Kind::unreadable, {}, {}};
        emit accountChanged();
        co_return;
    }
    if (_plan.kind == _PlanShown::Kind::unreadable)
        _plan = {};
    const std::optional<Subscription>& subscription = record.subscription;
    if (!subscription) {
        const std::optional<QDateTime> end = (co_await subscriptions->getMyEntitlement()).expiresAt;
        if (!self)
            co_return;
        _plan = end ? _PlanShown{_PlanShown::Kind::freeTime, {}, *end} : _PlanShown{_PlanShown::Kind::freeTier, {}, {}};
        // Free time opens every server while it lasts; once it has ended, only a plan does.
        _setAccess(end && now() < *end);
        _expiryWarning = _warningFor(end);
        emit accountChanged();
        co_return;
    }
    if (!subscription->planOfAnotherKind) {
        const std::optional<QString> name =
            subscription->plan && subscription->plan->name ? subscription->plan->name : subscription->planName;
        if (name)
            _plan = _PlanShown{_PlanShown::Kind::named, *name, {}};
        _setAccess(true);
        _expiryWarning.reset();
    }
    emit accountChanged();
}

void ConnectScreen::retryAccount()
{
    launch(_loadSubscription());
}

void ConnectScreen::_setAccess(bool hasAccess)
{
    _hasAccess = hasAccess;
    if (VpnConnection* tunnel = connection())
        tunnel->selection()->setAccess(hasAccess);
    // The lock badges follow the account, not only a redraw for another language.
    emit serversChanged();
}

QString ConnectScreen::planLabel() const
{
    switch (_plan.kind) {
    case _PlanShown::Kind::unknown:
        return u"…"_s;
    case _PlanShown::Kind::unreadable:
        return texts().accountLoadFailed();
    case _PlanShown::Kind::freeTier:
        return texts().freeTierLabel();
    case _PlanShown::Kind::freeTime:
        return _freeTimeLabel(_plan.freeTimeEnd);
    case _PlanShown::Kind::named:
        return _plan.name;
    }
    return {};
}

QString ConnectScreen::_freeTimeLabel(const QDateTime& end) const
{
    AppLocalizations* texts = app()->texts();
    const qint64 left = now().secsTo(end);
    if (left <= 0)
        return texts->freeTimeExpired();
    const qint64 days = left / 86400;
    const qint64 hours = left / 3600 % 24;
    const qint64 minutes = left / 60 % 60;
    QStringList parts;
    if (days > 0)
        parts.append(QString::number(days) + texts->unitDays());
    if (days > 0 || hours > 0)
        parts.append(QString::number(hours) + texts->unitHours());
    else
        parts.append(QString::number(minutes) + texts->unitMinutes());
    return texts->freeTimeLeft() + u" "_s + parts.join(u' ');
}

std::optional<_ExpiryWarning> ConnectScreen::_warningFor(const std::optional<QDateTime>& end) const
{
    if (!end)
        return std::nullopt;
    const qint64 left = now().secsTo(*end);
    if (left <= 0)
        return _ExpiryWarning{_ExpiryUrgency::ended, 0};
    const qint64 hours = left / 3600;
    if (hours < 24)
        return _ExpiryWarning{_ExpiryUrgency::soon, int(hours)};
    return std::nullopt;
}

QString ConnectScreen::menuName() const
{
    if (_userName && !_userName->isEmpty())
        return *_userName;
    if (_userEmail && !_userEmail->isEmpty())
        return *_userEmail;
    return texts().menuDefaultName();
}

QString ConnectScreen::expiryUrgency() const
{
    if (!_expiryWarning)
        return {};
    return _expiryWarning->urgency == _ExpiryUrgency::ended ? u"ended"_s : u"soon"_s;
}

QString ConnectScreen::expiryBody() const
{
    if (!_expiryWarning)
        return {};
    AppLocalizations* texts = app()->texts();
    if (_expiryWarning->urgency == _ExpiryUrgency::ended)
        return texts->expiryEndedBody();
    return _expiryWarning->hours < 1 ? texts->expirySoonBodyMinutes() : texts->expirySoonBody(_expiryWarning->hours);
}

QCoro::Task<> ConnectScreen::_checkForUpdate()
{
    QPointer self(this);
    UpdaterApi* updater = app()->updater();
    if (!updater)
        co_return;
    const std::optional<QString> version = co_await updater->installedVersion();
    if (!self || !version)
        co_return;
    const UpdateResult result = co_await updater->check(*version);
    if (!self)
        co_return;
    _installedVersion = version;
    if (result.outcome == UpdateOutcome::available)
        _availableRelease = result.release;
    else
        _availableRelease.reset();
    emit updateChanged();
}

QString ConnectScreen::updateTitle() const
{
    return _availableRelease
               ? AppLocalizations::fill(texts().updateAvailableTitle(), {{u"version"_s, _availableRelease->version}})
               : QString();
}

QString ConnectScreen::updateBody() const
{
    if (_installingUpdate)
        return texts().updateInstalling();
    return AppLocalizations::fill(texts().updateOffer(),
                                  {{u"version"_s, _installedVersion.value_or(texts().updateVersionUnknown())}});
}

void ConnectScreen::_installUpdate()
{
    UpdaterApi* updater = app()->updater();
    if (!_availableRelease || _installingUpdate || !updater)
        return;
    if (!updater->canInstallHere()) {
        // The manifest names a Windows installer: elsewhere the download page is the way.
        if (UrlOpener* opener = Platform::urlOpener())
            opener->openExternal(QUrl(BuildSettings::downloadOrigin()));
        return;
    }
    launch(_install(*_availableRelease));
}

QCoro::Task<> ConnectScreen::_install(PublishedRelease release)
{
    QPointer self(this);
    _installingUpdate = true;
    emit updateChanged();
    const UpdateResult result = co_await app()->updater()->downloadAndInstall(release);
    if (!self)
        co_return;
    _installingUpdate = false;
    emit updateChanged();
    _showError(result.message);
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
    if (!m_menuOpen)
        return;
    m_menuOpen = false;
    emit menuOpenChanged();
}

void ConnectScreen::openProfile()
{
    closeMenu();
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
    co_await navigator()->push(route);
    if (self)
        co_await _loadSubscription();
}

void ConnectScreen::signOut()
{
    closeMenu();
    if (m_signingOut)
        return;
    m_signingOut = true;
    m_listenersAttached = false;                     // dispose empties the listener slots itself
    AuthApi* auth = app() ? app()->auth() : nullptr; // start-up's, outlives every scene
    launch(endSession([auth]() -> QCoro::Task<> {
        if (auth)
            co_await auth->logout();
    }));
}
