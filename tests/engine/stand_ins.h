#pragma once

// Stand-ins for the machine's programs in the macOS engine's tests: osascript (the fake_elevator
// program behind a small wrapper) and openvpn (a shell script that records its arguments, writes
// chosen log lines and stays alive as a detached "daemon").

#include "vpn/engine/vpn_engine_macos.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

struct ElevatorBehaviour {
    bool refuse = false;
    bool holdStarts = false; // start scripts wait until releaseStarts()
};

// What the stand-in openvpn does. `beforeDaemon` runs in the foreground (it may write lines to
// "$log" and exit); `daemonBody` runs in the detached daemon before it idles. Both see $log.
struct OpenVpnScenario {
    QString beforeDaemon{};
    QString daemonBody{};
};

// Shell that appends one timestamped line to "$log".
QString shellLogLine(const QString& text);

class StandInLab {
public:
    StandInLab();
    ~StandInLab();

    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // The user's home, with a blank and an apostrophe in it.
    QString home() const;
    // Stands in for root's /run/tolvarin-vpn; the tests require their own user as its owner.
    QString runBase() const;
    // nobody's: the start script lets only a user the system knows read the log.
    static constexpr uint standInUid = 65534;
    QString openVpnPath() const;
    void writeOpenVpn(const OpenVpnScenario& scenario);
    // Arguments of every run of the stand-in openvpn (not of its daemon).
    QList<QStringList> openVpnRuns() const;

    // A wrapper that runs fake_elevator as osascript.
    QString writeElevator(const ElevatorBehaviour& behaviour);
    // The scripts the elevator was asked to run, in order (refused ones included).
    QStringList prompts() const;
    void releaseStarts();

    // Where the engine keeps its files.
    OpenVpnInstall install() const;
    std::unique_ptr<OpenVpnEngine> makeEngine(const ElevatorBehaviour& behaviour, OpenVpnEngineOptions options);

    // Starts a detached stand-in daemon of the profile `configPath` outside the engine (a tunnel
    // left by an earlier run), as root or as `asUser`; returns its process id.
    qint64 startDaemon(const QString& logPath, const QString& configPath, std::optional<uint> asUser = {});
    // Kills every daemon this lab knows of (from PID files and startDaemon).
    void killDaemons();

private:
    QTemporaryDir m_dir;
    QList<qint64> m_daemons;
};

// Whether a process exists and is not a zombie.
bool processRuns(qint64 pid);
// Whether a process of `who` ("uid:gid", supplementary groups after further colons) can open
// `path` for reading (ReadOnly) or for appending (Append).
bool canOpenAs(const QString& who, const QString& path, QIODevice::OpenMode mode);
void writeTextFile(const QString& path, const QString& text);
void writeExecutable(const QString& path, const QString& text);
QString readTextFile(const QString& path);
