#include "startup.h"

#include "services/auth_service.h"
#include "services/backend/backend_client.h"
#include "services/console_service.h"
#include "services/notification_service.h"
#include "utilities/diagnostics.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"main"_s;
constexpr int maxTraceFrames = 6;
} // namespace

Startup::Startup(StartupOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_backendClient(new BackendClient(this))
    , m_deviceIdentity(new DeviceIdentityProvider(m_options.deviceIdentity, this))
    , m_serverCatalog(std::make_unique<ServerCatalogService>(m_options.serverCatalog))
    , m_authService(new AuthService(m_backendClient, identityResolver(), this))
    , m_subscriptionService(new SubscriptionService(m_backendClient, m_options.subscriptions, this))
    , m_consoleService(new ConsoleService(m_backendClient, this))
    , m_appUpdater(new AppUpdater(m_options.updater, this))
    , m_configService(std::make_unique<ConfigService>(identityResolver(), m_options.configService))
    , m_vpnService(new VpnService({m_options.vpnEngineFactory, m_configService.get(), {}}, this))
    , m_connection(new VpnConnection(m_vpnService, new SelectedServer(this), this))
    // Notices follow the tunnel whether or not a window is open.
    , m_tunnelNotices(new TunnelNotices(m_connection, m_options.tunnelNotices, this))
{
    if (!m_options.initializeNotifications)
        m_options.initializeNotifications = &NotificationService::initialize;
}

Startup::~Startup()
{
    // Before the issuer the service uses, which as a member would otherwise go first; its
    // observers before it.
    delete m_tunnelNotices;
    delete m_connection;
    delete m_vpnService;
}

DeviceIdentityResolver* Startup::identityResolver() const
{
    return m_options.identityResolver ? m_options.identityResolver : m_deviceIdentity;
}

QCoro::Task<> Startup::run()
{
    QPointer self(this);

    EndpointResolver resolver(m_options.resolver);
    const EndpointChoice choice = co_await resolver.resolve();
    if (!self)
        co_return;
    m_endpoint = choice;
    logLine(component, u"control plane at "_s + choice.toString());

    co_await m_backendClient->initialize(choice.url, m_options.publicApiKey);
    if (!self)
        co_return;

    co_await initializeNotificationsGuarded();
    if (!self)
        co_return;

    m_rootShown = true;
    emit showRoot();
}

QCoro::Task<> Startup::initializeNotificationsGuarded()
{
    try {
        co_await m_options.initializeNotifications();
    } catch (const std::exception& e) {
        logLine(component, u"notifications unavailable, continuing without them"_s, QString::fromUtf8(e.what()));
        logBacktrace(component, maxTraceFrames);
    } catch (...) {
        // Whatever a platform layer throws, start-up still reaches the root.
        logLine(component, u"notifications unavailable, continuing without them"_s,
                u"an exception that is not a std::exception"_s);
        logBacktrace(component, maxTraceFrames);
    }
}

ScreenServices Startup::screenServices(DesktopSettings* desktop) const
{
    return ScreenServices{.auth = m_authService,
                          .subscriptions = m_subscriptionService,
                          .desktop = desktop,
                          .console = m_consoleService,
                          .vpn = m_vpnService,
                          .catalog = m_serverCatalog.get(),
                          .updater = m_appUpdater,
                          .connection = m_connection};
}
