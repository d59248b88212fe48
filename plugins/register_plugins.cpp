#include "register_plugins.h"

#include "build_package_info.h"
#include "desktop_url_opener.h"
#include "gui_clipboard.h"
#include "platform/platform.h"
#include "qprocess_runner.h"
#include "settings_preferences_store.h"
#include "unanswered_host_channel.h"

void registerPlatformPlugins()
{
    // The host's order first (deep links and standard directories have no use here),
    // then the kinds the desktop build adds.
    Platform::registerPackageInfo(std::make_unique<BuildPackageInfo>());
    Platform::registerPreferencesStore(std::make_unique<SettingsPreferencesStore>());
    Platform::registerUrlOpener(std::make_unique<DesktopUrlOpener>());
    Platform::registerClipboard(std::make_unique<GuiClipboard>());
    Platform::registerProcessRunner(std::make_unique<QProcessRunner>());
    Platform::registerHostChannel(std::make_unique<UnansweredHostChannel>());
}
