#pragma once

#include "vpn/engine/vpn_engine.h"

#include <QObject>
#include <QString>

// What the desktop offers beyond the window: keeping the client in the tray when the window
// closes, starting it with the session (an XDG autostart entry), and blocking traffic outside
// the VPN (the kill switch, with local network access as its second switch). All are off by
// default, and each is unavailable where the desktop or the engine cannot offer it.
class DesktopSettings : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Whether the desktop shows a tray; the host asks the toolkit.
        bool trayAvailable = false;
        // Where autostart entries live; empty where the system has no such folder.
        QString autostartFolder;
        // The program the entry starts.
        QString launchProgram;
        // The engine keeps a kill switch (Linux, through the root helper's nftables table).
        bool killSwitchAvailable = false;
    };

    // This desktop's options: the XDG autostart folder on Linux, none elsewhere.
    static Options forThisDesktop(bool trayAvailable);

    explicit DesktopSettings(Options options, QObject* parent = nullptr);

    bool trayAvailable() const { return m_options.trayAvailable; }
    bool autostartAvailable() const { return !m_options.autostartFolder.isEmpty(); }

    // Stored in the preferences; never on where no tray is shown.
    bool keepInTray() const;
    // False when nothing could be stored.
    bool setKeepInTray(bool on);

    // The entry exists in the autostart folder.
    bool startWithSession() const;
    // Writes or removes the entry; false when the folder cannot be written.
    bool setStartWithSession(bool on);
    QString autostartEntryPath() const;

    bool killSwitchAvailable() const { return m_options.killSwitchAvailable; }
    // Stored in the preferences; the control plane's host is not the settings' to know.
    KillSwitchSetting killSwitch() const;
    // False when nothing could be stored. Local network access is kept while the switch is off.
    bool setKillSwitch(bool on);
    bool setKillSwitchAllowsLocalNetwork(bool allowed);

signals:
    void changed();

private:
    // Stores a switch as "true" or removes it, when the feature is available and a store exists.
    bool storeSwitch(const QString& key, bool on, bool available);

    Options m_options;
};
