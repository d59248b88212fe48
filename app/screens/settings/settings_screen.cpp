/*
 * Lets the settings page read and write the desktop settings service without keeping a copy of its
 * values. Each getter asks the service afresh and gives false when there is none, and the one
 * changed signal makes the page read them all again. A setter passes the value on and hands the
 * service's answer to reportUnsaved, which deals with a refusal.
 */
#include "settings_screen.h"

#include "l10n/app_localizations.h"
#include "services/desktop_settings.h"

SettingsScreen::SettingsScreen(QObject* parent)
    : ScreenController(parent)
{
}

DesktopSettings* SettingsScreen::settings() const
{
    return app() ? app()->desktop() : nullptr;
}

void SettingsScreen::opened()
{
    // A repeated opening would otherwise add a second connection and emit changed twice for one
    // change.
    disconnect(m_settingsChanged);
    if (settings())
        m_settingsChanged = connect(settings(), &DesktopSettings::changed, this, &SettingsScreen::changed);
    // Values read before the opening may have been the false of a missing service.
    emit changed();
}

bool SettingsScreen::trayAvailable() const
{
    return settings() && settings()->trayAvailable();
}

bool SettingsScreen::autostartAvailable() const
{
    return settings() && settings()->autostartAvailable();
}

bool SettingsScreen::keepInTray() const
{
    return settings() && settings()->keepInTray();
}

bool SettingsScreen::startWithSession() const
{
    return settings() && settings()->startWithSession();
}

bool SettingsScreen::killSwitchAvailable() const
{
    return settings() && settings()->killSwitchAvailable();
}

bool SettingsScreen::killSwitch() const
{
    return settings() && settings()->killSwitch().on;
}

bool SettingsScreen::killSwitchAllowsLocalNetwork() const
{
    return settings() && settings()->killSwitch().allowsLocalNetwork;
}

// A missing service counts as not saved, so it ends in reportUnsaved like a refused write.
void SettingsScreen::setKillSwitch(bool on)
{
    reportUnsaved(settings() && settings()->setKillSwitch(on));
}

void SettingsScreen::setKillSwitchAllowsLocalNetwork(bool allowed)
{
    reportUnsaved(settings() && settings()->setKillSwitchAllowsLocalNetwork(allowed));
}

void SettingsScreen::setKeepInTray(bool on)
{
    reportUnsaved(settings() && settings()->setKeepInTray(on));
}

void SettingsScreen::setStartWithSession(bool on)
{
    reportUnsaved(settings() && settings()->setStartWithSession(on));
}

void SettingsScreen::reportUnsaved(bool saved)
{
    if (saved)
        return;
    // The switch shows what is stored, not what was tapped.
    emit changed();
    if (app())
        showMessage(app()->texts()->settingsSaveFailed(), MessageQueue::Style::error);
}

void SettingsScreen::back()
{
    if (navigator())
        navigator()->pop();
}
