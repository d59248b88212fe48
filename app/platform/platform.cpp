/*
 * Keeps the process's platform services in one static Registry. The register functions move an
 * implementation in and destroy the one it replaces; the getters lend raw pointers that stay valid
 * until the same kind is registered again or reset() runs. Two kinds differ: the secure store is
 * wrapped with a deadline on its way in, and the clock falls back to the system's when none is
 * registered.
 */
#include "platform.h"

#include "deadline_secure_store.h"

namespace {
struct Registry {
    std::unique_ptr<ReachabilityMonitor> reachabilityMonitor;
    std::unique_ptr<LocalNotifications> localNotifications;
    // The DeadlineSecureStore around the registered store, or null.
    std::unique_ptr<SecureStore> secureStore;
    std::unique_ptr<PackageInfo> packageInfo;
    std::unique_ptr<PreferencesStore> preferencesStore;
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<ProcessRunner> processRunner;
    std::unique_ptr<HostChannel> hostChannel;
    std::unique_ptr<ElevationAuthority> elevationAuthority;
    std::unique_ptr<Clock> clock;
    std::chrono::milliseconds secureStoreDeadline{3000};
};

// Built on the first call, so registration works even from another file's static initialisation.
Registry& registry()
{
    static Registry instance;
    return instance;
}

// Lives outside Registry, so a reference to it handed out by clock() survives reset().
SystemClock& systemClock()
{
    static SystemClock instance;
    return instance;
}
} // namespace

void Platform::registerReachabilityMonitor(std::unique_ptr<ReachabilityMonitor> monitor)
{
    registry().reachabilityMonitor = std::move(monitor);
}
void Platform::registerLocalNotifications(std::unique_ptr<LocalNotifications> notifications)
{
    registry().localNotifications = std::move(notifications);
}
void Platform::registerSecureStore(std::unique_ptr<SecureStore> store)
{
    // A null store clears the registration; wrapped, it would look registered and be dereferenced
    // on the first job. What secureStore() lends is the wrapper, not the object passed in.
    registry().secureStore =
        store ? std::make_unique<DeadlineSecureStore>(std::move(store), registry().secureStoreDeadline) : nullptr;
}

std::chrono::milliseconds Platform::secureStoreDeadline()
{
    return registry().secureStoreDeadline;
}
void Platform::setSecureStoreDeadline(std::chrono::milliseconds deadline)
{
    // Takes effect for the next registerSecureStore: a store already wrapped keeps the deadline it
    // was given, so set this first.
    registry().secureStoreDeadline = deadline;
}
void Platform::registerPackageInfo(std::unique_ptr<PackageInfo> info)
{
    registry().packageInfo = std::move(info);
}
void Platform::registerPreferencesStore(std::unique_ptr<PreferencesStore> store)
{
    registry().preferencesStore = std::move(store);
}
void Platform::registerUrlOpener(std::unique_ptr<UrlOpener> opener)
{
    registry().urlOpener = std::move(opener);
}
void Platform::registerClipboard(std::unique_ptr<Clipboard> clipboard)
{
    registry().clipboard = std::move(clipboard);
}
void Platform::registerProcessRunner(std::unique_ptr<ProcessRunner> runner)
{
    registry().processRunner = std::move(runner);
}
void Platform::registerHostChannel(std::unique_ptr<HostChannel> channel)
{
    registry().hostChannel = std::move(channel);
}
void Platform::registerElevationAuthority(std::unique_ptr<ElevationAuthority> authority)
{
    registry().elevationAuthority = std::move(authority);
}
void Platform::registerClock(std::unique_ptr<Clock> clock)
{
    registry().clock = std::move(clock);
}

ReachabilityMonitor* Platform::reachabilityMonitor()
{
    return registry().reachabilityMonitor.get();
}
LocalNotifications* Platform::localNotifications()
{
    return registry().localNotifications.get();
}
SecureStore* Platform::secureStore()
{
    return registry().secureStore.get();
}
PackageInfo* Platform::packageInfo()
{
    return registry().packageInfo.get();
}
PreferencesStore* Platform::preferencesStore()
{
    return registry().preferencesStore.get();
}
UrlOpener* Platform::urlOpener()
{
    return registry().urlOpener.get();
}
Clipboard* Platform::clipboard()
{
    return registry().clipboard.get();
}
ProcessRunner* Platform::processRunner()
{
    return registry().processRunner.get();
}
HostChannel* Platform::hostChannel()
{
    return registry().hostChannel.get();
}
ElevationAuthority* Platform::elevationAuthority()
{
    return registry().elevationAuthority.get();
}

Clock& Platform::clock()
{
    if (auto* clock = registry().clock.get())
        return *clock;
    return systemClock();
}

void Platform::reset()
{
    // Destroys the registered implementations, so pointers fetched earlier dangle, and puts the
    // deadline back to 3000 ms.
    registry() = Registry{};
}
