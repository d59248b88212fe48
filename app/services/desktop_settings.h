#pragma once

#include <QObject>
#include <QString>

// What the desktop offers beyond the window: keeping the client in the tray when the window
// closes, and starting it with the session (an XDG autostart entry). Both are off by default,
// and either is unavailable where the desktop cannot offer it.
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

signals:
    void changed();

private:
    Options m_options;
};
