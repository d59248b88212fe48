#pragma once

#include "build_settings.h"
#include "screens/foundation/my_app.h"
#include "services/app_updater.h"
#include "services/config_service.h"
#include "services/device_identity.h"
#include "services/endpoint_resolver.h"
#include "services/server_catalog_service.h"
#include "services/subscription_service.h"
#include "services/tunnel_notices.h"
#include "vpn/selected_server.h"
#include "vpn/vpn_connection.h"
#include "vpn/vpn_service.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

class AuthService;
class BackendClient;
class ConsoleService;

struct StartupOptions {
    EndpointResolver::Options resolver = EndpointResolver::Options::fromBuildSettings();
    QString publicApiKey = BuildSettings::publicApiKey();
    std::function<QCoro::Task<>()> initializeNotifications; // NotificationService::initialize when empty
    DeviceIdentityProvider::Options deviceIdentity = DeviceIdentityProvider::Options::forThisMachine();
    // Replaces the provider above where given (tests).
    DeviceIdentityResolver* identityResolver = nullptr;
    ServerCatalogService::Options serverCatalog;
    SubscriptionService::Options subscriptions;
    AppUpdater::Options updater;
    ConfigService::Options configService;
    // The engine of the platform when empty.
    std::function<std::unique_ptr<VpnEngine>()> vpnEngineFactory;
    TunnelNotices::Options tunnelNotices;
};

// The composition root. The host registers the platform plug-ins (step 1) and then runs the
// remaining steps here, one after another: control plane, backend client, notifications,
// and finally the application root.
class Startup : public QObject {
    Q_OBJECT
public:
    explicit Startup(StartupOptions options = {}, QObject* parent = nullptr);
    ~Startup() override;

    QCoro::Task<> run();

    // Exists from construction on, initialised at step 3.
    BackendClient* backendClient() const { return m_backendClient; }
    // The services, created with the client; they find it initialised on first use.
    AuthService* authService() const { return m_authService; }
    SubscriptionService* subscriptionService() const { return m_subscriptionService; }
    ConsoleService* consoleService() const { return m_consoleService; }
    AppUpdater* appUpdater() const { return m_appUpdater; }
    EndpointChoice endpoint() const { return m_endpoint; }
    // The run's one device identity and the server catalogue, from construction on.
    DeviceIdentityProvider* deviceIdentityProvider() const { return m_deviceIdentity; }
    ServerCatalogService* serverCatalogService() const { return m_serverCatalog.get(); }
    // The profile issuer and VpnService::instance(), from construction on.
    ConfigService* configService() const { return m_configService.get(); }
    VpnService* vpnService() const { return m_vpnService; }
    // The connection the window and the tray show, and the server it is for, from construction on.
    VpnConnection* connection() const { return m_connection; }
    bool rootShown() const { return m_rootShown; }
    // What the screens are given: the services above and the desktop's settings.
    ScreenServices screenServices(DesktopSettings* desktop) const;

signals:
    // Step 5: the host replaces the launch screen with the application root.
    void showRoot();

private:
    QCoro::Task<> initializeNotificationsGuarded();
    // The resolver every service asks for the device identity.
    DeviceIdentityResolver* identityResolver() const;

    StartupOptions m_options;
    BackendClient* m_backendClient;
    DeviceIdentityProvider* m_deviceIdentity;
    std::unique_ptr<ServerCatalogService> m_serverCatalog;
    AuthService* m_authService;
    SubscriptionService* m_subscriptionService;
    ConsoleService* m_consoleService;
    AppUpdater* m_appUpdater;
    std::unique_ptr<ConfigService> m_configService;
    VpnService* m_vpnService;
    VpnConnection* m_connection;
    TunnelNotices* m_tunnelNotices;
    EndpointChoice m_endpoint;
    bool m_rootShown = false;
};
