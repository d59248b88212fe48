#pragma once

#include "vpn/engine/openvpn_install.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <variant>

class OpenVpnProfile;

// Everything one start needs, decided before anything is written: the checked profile as it
// will be staged, the credentials, and the start script that carries their digests.
struct StartPlan {
    QString configName;
    QString startId;
    QByteArray profileText;
    QByteArray authText;
    QStringList dropped; // directives left out of the issued profile
    QString script;
};

// A profile refused before anything is written, and why (for the diagnostic log).
struct UnsafeProfile {
    QString reason;
};

QByteArray sha256Hex(const QByteArray& bytes);

// Pure: the same installation, profile and start id give the same plan. The profile's
// credentials must be present.
std::variant<StartPlan, UnsafeProfile> planStart(const OpenVpnInstall& install, const OpenVpnProfile& profile,
                                                 const QString& startId);
