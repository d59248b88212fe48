#pragma once

#include "vpn/engine/openvpn_install.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <variant>

class OpenVpnProfile;

// Everything one start needs, decided before anything is written: the profile as the check
// kept it, the credentials, and what the check left out.
struct StartPlan {
    QString configName;
    QByteArray checkedProfile;
    QString username;
    QString password;
    QStringList dropped; // directives left out of the issued profile
};

// A profile refused before anything is written, and why (for the diagnostic log).
struct UnsafeProfile {
    QString reason;
};

// What the macOS engine stages for one start and the start script that carries their digests.
struct ScriptedStart {
    QString startId;
    QByteArray profileText;
    QByteArray authText;
    QString script;
};

QByteArray sha256Hex(const QByteArray& bytes);

// Pure: the same profile and name give the same plan. The profile's credentials must be present.
std::variant<StartPlan, UnsafeProfile> planStart(const OpenVpnProfile& profile, const QString& configName);
// Pure: the same installation, plan and start id give the same files and script.
ScriptedStart scriptedStart(const OpenVpnInstall& install, const StartPlan& plan, const QString& startId);
