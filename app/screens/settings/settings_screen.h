#pragma once

#include "screens/foundation/screen_controller.h"

#include <QMetaObject>
#include <QtQml/qqmlregistration.h>

class DesktopSettings;

// The settings page: the desktop's switches and the kill switch's two, each shown only where it
// is offered (local network access only while the kill switch is on).
class SettingsScreen : public ScreenController {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsScreenController)
    Q_PROPERTY(bool trayAvailable READ trayAvailable NOTIFY changed)
    Q_PROPERTY(bool autostartAvailable READ autostartAvailable NOTIFY changed)
    Q_PROPERTY(bool keepInTray READ keepInTray NOTIFY changed)
    Q_PROPERTY(bool startWithSession READ startWithSession NOTIFY changed)
    Q_PROPERTY(bool killSwitchAvailable READ killSwitchAvailable NOTIFY changed)
    Q_PROPERTY(bool killSwitch READ killSwitch NOTIFY changed)
    Q_PROPERTY(bool killSwitchAllowsLocalNetwork READ killSwitchAllowsLocalNetwork NOTIFY changed)

public:
    explicit SettingsScreen(QObject* parent = nullptr);

    bool trayAvailable() const;
    bool autostartAvailable() const;
    bool keepInTray() const;
    bool startWithSession() const;
    bool killSwitchAvailable() const;
    bool killSwitch() const;
    bool killSwitchAllowsLocalNetwork() const;

    // A switch that cannot be stored springs back, with a message.
    Q_INVOKABLE void setKeepInTray(bool on);
    Q_INVOKABLE void setStartWithSession(bool on);
    Q_INVOKABLE void setKillSwitch(bool on);
    Q_INVOKABLE void setKillSwitchAllowsLocalNetwork(bool allowed);
    Q_INVOKABLE void back();

signals:
    void changed();

protected:
    void opened() override;

private:
    DesktopSettings* settings() const;
    void reportUnsaved(bool saved);

    QMetaObject::Connection m_settingsChanged;
};
