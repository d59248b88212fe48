/*
 * Prepares one OpenVPN start in memory: planStart turns a profile into a plan or a refusal, and
 * scriptedStart turns that plan into the file contents and the script that checks them.
 */
#include "vpn/engine/openvpn_start.h"

#include "vpn/engine/openvpn_config.h"
#include "vpn/engine/openvpn_directives.h"
#include "vpn/engine/vpn_engine.h"

#include <QCryptographicHash>

QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

std::variant<StartPlan, UnsafeProfile> planStart(const OpenVpnProfile& profile, const QString& configName)
{
    CheckedProfile checked = checkProfile(profile.configText);
    if (checked.refused)
        return UnsafeProfile{checked.refusal};
    return StartPlan{configName, std::move(checked.text), profile.username.value_or(QString()),
                     profile.password.value_or(QString()), checked.dropped};
}

ScriptedStart scriptedStart(const OpenVpnInstall& install, const StartPlan& plan, const QString& startId)
{
    ScriptedStart start;
    start.startId = startId;
    // The daemon reads root's copy of the credentials, never the staged one.
    start.profileText =
        buildConfigFile(install.authFilePath(plan.configName), QString::fromUtf8(plan.checkedProfile)).toUtf8();
    start.authText = buildAuthFile(plan.username, plan.password).toUtf8();
    // The digests cover exactly these bytes, so both texts must be final before this call and be
    // staged unchanged: a difference makes the script exit with 72 before it starts the program.
    // So does a profile over 1 MiB, which root's copy cuts short.
    start.script = OpenVpnShell::startScript(
        {install, plan.configName, sha256Hex(start.profileText), sha256Hex(start.authText), startId});
    return start;
}
