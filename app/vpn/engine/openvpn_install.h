#pragma once

#include <QByteArray>
#include <QString>

// An OpenVPN installation that was found, and where each per-connection file lives: in root's
// directory, one per user, the daemon's profile, credentials, log and PID file. On macOS the
// client stages the profile and credentials in the user's own folder first and root copies them.
struct OpenVpnInstall {
    QString binaryPath;
    QString configDir; // macOS: the user's folder for the staged profile and credentials, abandoned marks
    QString runBase;   // root-owned parent of every user's run directory
    uint user = 0;     // the client's uid: the only one besides root that may read the log and PID file
    uint runOwner = 0; // macOS: the owner the start script requires of runBase and runDir()

    // runBase + "/" + user: all the daemon reads and writes.
    QString runDir() const;
    QString stagedProfilePath(const QString& configName) const;
    QString stagedAuthPath(const QString& configName) const;
    // A mark the client leaves for one start it no longer wants; the start script then starts nothing.
    QString abandonedMarkPath(const QString& configName, const QString& startId) const;
    QString profileFilePath(const QString& configName) const;
    QString authFilePath(const QString& configName) const;
    QString logFilePath(const QString& configName) const;
    QString pidFilePath(const QString& configName) const;
};

// What the start script needs: the installation, the configuration name and the digests of the
// staged files as the client wrote them.
struct StartScriptInput {
    OpenVpnInstall install;
    QString configName;
    QByteArray profileDigest; // SHA-256, lower-case hex
    QByteArray authDigest;
    QString startId;
};

// The macOS engine's shell scripts that start and stop the daemon with administrator rights.
// Every path goes through quote(), and every program is named by an absolute path that macOS and
// Debian share, used only in forms GNU and BSD tools both know, since the tests run the scripts on
// Linux (getent and setfacl, which macOS lacks, only after a check that they are there).
namespace OpenVpnShell {
// What the start script prints when the client abandoned the start, and when root found no way
// to let only the user read the log; on standard error, when a staged file no longer matches its
// digest and when someone other than root and the user could change the OpenVPN program.
inline constexpr char abandonedMarker[] = "tolvarin-vpn: start abandoned";
inline constexpr char groupReadableMarker[] =
    "tolvarin-vpn: no private group and no ACL for the user; the log and PID file are readable by its group";
inline constexpr char mismatchMarker[] = "tolvarin-vpn: the staged files changed before the start";
inline constexpr char unsafeProgramMarker[] =
    "tolvarin-vpn: the OpenVPN program, or a folder or link on the way to it, is writable by others";

// POSIX shell quoting: the text in apostrophes, each apostrophe written as '\''.
QString quote(const QString& text);
// Checks the user and the program (every link on the way resolved), makes or checks the run
// directories, copies the staged files in and checks their digests, stops a previous daemon of
// the same configuration, makes a log and PID file that only root writes and only root and the
// user read, then starts the resolved program detached unless the start was abandoned.
QString startScript(const StartScriptInput& input);
// Stops the daemon named by the PID file when it is root's and runs this configuration, then
// removes the root copies of the profile and credentials and the PID file (the log stays for
// the user to read); always exits 0.
QString stopScript(const OpenVpnInstall& install, const QString& configName);
} // namespace OpenVpnShell
