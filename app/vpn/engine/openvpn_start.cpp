#include "vpn/engine/openvpn_start.h"

#include "vpn/engine/openvpn_config.h"
#include "vpn/engine/openvpn_directives.h"
#include "vpn/engine/vpn_engine.h"

#include <QCryptographicHash>

QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

std::variant<StartPlan, UnsafeProfile> planStart(const OpenVpnInstall& install, const OpenVpnProfile& profile,
                                                 const QString& startId)
{
    const CheckedProfile checked = checkProfile(profile.configText);
    if (checked.refused)
        return UnsafeProfile{checked.refusal};
    StartPlan plan;
    plan.configName = configNameFor(profile);
    plan.startId = startId;
    plan.dropped = checked.dropped;
    // The daemon reads root's copy of the credentials, never the staged one.
    plan.profileText = buildConfigFile(install.authFilePath(plan.configName), QString::fromUtf8(checked.text)).toUtf8();
    plan.authText = buildAuthFile(profile.username.value_or(QString()), profile.password.value_or(QString())).toUtf8();
    plan.script = OpenVpnShell::startScript(
        {install, plan.configName, sha256Hex(plan.profileText), sha256Hex(plan.authText), startId});
    return plan;
}
