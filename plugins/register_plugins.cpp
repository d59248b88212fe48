#include "register_plugins.h"

#include "build_package_info.h"
#include "dbus_local_notifications.h"
#include "desktop_url_opener.h"
#include "gui_clipboard.h"
#include "keychain_secure_store.h"
#include "machine_id_host_channel.h"
#include "network_reachability_monitor.h"
#include "platform/platform.h"
#include "polkit_elevation_authority.h"
#include "qprocess_runner.h"
#include "settings_preferences_store.h"
#include "unanswered_host_channel.h"

void registerLocalPlatformPlugins()
{
    // Deep links and standard directories have no use here.
    Platform::registerPackageInfo(std::make_unique<BuildPackageInfo>());
    Platform::registerPreferencesStore(std::make_unique<SettingsPreferencesStore>());
    Platform::registerUrlOpener(std::make_unique<DesktopUrlOpener>());
    Platform::registerClipboard(std::make_unique<GuiClipboard>());
    Platform::registerProcessRunner(std::make_unique<QProcessRunner>());
    // Reaches the Secret Service only when it is read.
    Platform::registerSecureStore(std::make_unique<KeychainSecureStore>());
#if defined(Q_OS_LINUX)
    Platform::registerHostChannel(std::make_unique<MachineIdHostChannel>());
#else
    Platform::registerHostChannel(std::make_unique<UnansweredHostChannel>());
#endif
}

void registerBusPlatformPlugins()
{
    Platform::registerReachabilityMonitor(std::make_unique<NetworkReachabilityMonitor>());
    Platform::registerLocalNotifications(std::make_unique<DBusLocalNotifications>());
#if defined(Q_OS_LINUX)
    Platform::registerElevationAuthority(std::make_unique<PolkitElevationAuthority>());
#endif
}
