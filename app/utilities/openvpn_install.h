#pragma once

#include <QByteArray>
#include <QString>

// An OpenVPN installation that was found, and where each per-connection file lives. The client
// stages the profile and credentials in the user's own folder; root copies them into a
// directory of its own, one per user, where the daemon's log and PID file live too.
struct OpenVpnInstall {
    QString binaryPath;
    QString configDir; // the user's folder: staged profile and credentials, abandoned marks
    QString runBase;   // root-owned parent of every user's run directory
    QString runDir;    // runBase + "/" + the user's uid: all the daemon reads and writes
    uint runOwner = 0; // the owner the start script requires of runBase and runDir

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

// The shell scripts that start and stop the daemon with administrator rights. Every path goes
// through quote(), and every program is named by an absolute path that macOS and Debian share,
// used only in forms GNU and BSD tools both know.
namespace OpenVpnShell {
// What the start script prints when the client abandoned the start, and (on standard error)
// when a staged file no longer matches its digest.
inline constexpr char abandonedMarker[] = "tolvarin-vpn: start abandoned";
inline constexpr char mismatchMarker[] = "tolvarin-vpn: the staged files changed before the start";

// POSIX shell quoting: the text in apostrophes, each apostrophe written as '\''.
QString quote(const QString& text);
// Makes or checks the run directories, copies the staged files in and checks their digests,
// stops a previous daemon of the same configuration, then starts OpenVPN detached unless the
// start was abandoned.
QString startScript(const StartScriptInput& input);
// Stops the daemon named by the PID file when it is alive and is OpenVPN, then removes the root
// copies of the profile and credentials; always exits 0.
QString stopScript(const OpenVpnInstall& install, const QString& configName);
} // namespace OpenVpnShell
