#pragma once

#include "clipboard.h"
#include "clock.h"
#include "elevation_authority.h"
#include "host_channel.h"
#include "local_notifications.h"
#include "package_info.h"
#include "preferences_store.h"
#include "process_runner.h"
#include "reachability_monitor.h"
#include "secure_store.h"
#include "url_opener.h"

#include <chrono>
#include <memory>

// The registry through which the App reaches the machine. The host registers the real
// implementations at start; tests register fakes. An unregistered kind is nullptr.
class Platform {
public:
    static void registerReachabilityMonitor(std::unique_ptr<ReachabilityMonitor> monitor);
    static void registerLocalNotifications(std::unique_ptr<LocalNotifications> notifications);
    // The store is wrapped so that every job ends within secureStoreDeadline().
    static void registerSecureStore(std::unique_ptr<SecureStore> store);
    static std::chrono::milliseconds secureStoreDeadline();
    static void setSecureStoreDeadline(std::chrono::milliseconds deadline);
    static void registerPackageInfo(std::unique_ptr<PackageInfo> info);
    static void registerPreferencesStore(std::unique_ptr<PreferencesStore> store);
    static void registerUrlOpener(std::unique_ptr<UrlOpener> opener);
    static void registerClipboard(std::unique_ptr<Clipboard> clipboard);
    static void registerProcessRunner(std::unique_ptr<ProcessRunner> runner);
    static void registerHostChannel(std::unique_ptr<HostChannel> channel);
    static void registerElevationAuthority(std::unique_ptr<ElevationAuthority> authority);
    static void registerClock(std::unique_ptr<Clock> clock);

    static ReachabilityMonitor* reachabilityMonitor();
    static LocalNotifications* localNotifications();
    static SecureStore* secureStore();
    static PackageInfo* packageInfo();
    static PreferencesStore* preferencesStore();
    static UrlOpener* urlOpener();
    static Clipboard* clipboard();
    static ProcessRunner* processRunner();
    static HostChannel* hostChannel();
    static ElevationAuthority* elevationAuthority();
    // Never null: the system clock unless another was registered.
    static Clock& clock();

    // Drops every registration (tests, and the end of the host's run).
    static void reset();
};
