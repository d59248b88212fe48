#pragma once

#include <QString>

// An OpenVPN installation that was found, and the per-connection files named after a
// configuration name N.
struct OpenVpnInstall {
    QString binaryPath;
    QString configDir;
    QString logDir;

    QString authFilePath(const QString& configName) const;
    QString profileFilePath(const QString& configName) const;
    QString logFilePath(const QString& configName) const;
    QString pidFilePath(const QString& configName) const;
};

// The shell scripts that start and stop the daemon with administrator rights. Every path goes
// through quote(), so blanks, quotes, dollar signs and line feeds in paths are inert.
namespace OpenVpnShell {
// POSIX shell quoting: the text in apostrophes, each apostrophe written as '\''.
QString quote(const QString& text);
// Stops a previous daemon of the same configuration, then starts OpenVPN detached, with the
// log named first so that option errors reach it.
QString startScript(const QString& binaryPath, const QString& profilePath, const QString& logPath,
                    const QString& pidPath);
// Stops the daemon named by the PID file when it is alive and is OpenVPN; always exits 0.
QString stopScript(const QString& pidPath);
} // namespace OpenVpnShell
