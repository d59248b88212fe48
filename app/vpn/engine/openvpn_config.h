#pragma once

#include <QString>
#include <QStringList>

class OpenVpnProfile;

// The name of the one tunnel of a user that the Linux helper runs: its files are tunnel.log,
// tunnel.pid, tunnel.status, … in the user's run directory.
inline const QString helperTunnelName = QStringLiteral("tunnel");

// "tolvarin-" + the profile's name, with every character outside A–Z a–z 0–9 . _ - as "_",
// cut to 80 characters. Names every per-connection file.
QString configNameFor(const OpenVpnProfile& profile);
QString configNameFor(const QString& profileName);

// The credential file: user name and password, one line each.
QString buildAuthFile(const QString& username, const QString& password);

// The issued configuration without bare "auth-user-pass" lines, ending with one
// auth-user-pass directive that points at `authFilePath`.
QString buildConfigFile(const QString& authFilePath, const QString& configText);
