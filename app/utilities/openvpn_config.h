#pragma once

#include <QString>
#include <QStringList>

class OpenVpnProfile;

// "tolvarin-" + the profile's name, with every character outside A–Z a–z 0–9 . _ - as "_",
// cut to 80 characters. Names every per-connection file.
QString configNameFor(const OpenVpnProfile& profile);
QString configNameFor(const QString& profileName);

// The credential file: user name and password, one line each.
QString buildAuthFile(const QString& username, const QString& password);

// The issued configuration without bare "auth-user-pass" lines, ending with one
// auth-user-pass directive that points at `authFilePath`.
QString buildConfigFile(const QString& authFilePath, const QString& configText);

// The daemon runs as root, so a profile must not make it run programs, load code or move its
// files. Directive names are read the way OpenVPN's own parser reads them.
struct FilteredConfig {
    QString text;
    QStringList dropped; // names of dropped directives, each once, in order of appearance
};
FilteredConfig dropUnsafeDirectives(const QString& configText);
bool isUnsafeDirective(const QString& name);
