/*
 * Turns one up or down call into DNS and firewall changes and a record of them. runDnsHook checks
 * the uid, device and script type before it opens the uid's run directory. On up it first undoes a
 * leftover record, then reads the pushed values, blocks IPv6 if needed and applies DNS; on down it
 * only undoes the record. The record in the run directory is the sole state shared between the two
 * calls, which are separate processes.
 */
#include "dns_hook.h"

#include "dns_options.h"
#include "firewall.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
constexpr int wrongCall = 1;

// The pattern refuses forms that toULongLong accepts, such as "+5" or "007". Ten digits reach
// 9999999999, beyond a 32-bit uid, so the range is tested before the cast; uid_t(-1) is excluded
// too, as system calls read it as "no uid".
std::optional<uid_t> uidArgument(const QByteArray& text)
{
    static const QRegularExpression digits(u"^(0|[1-9][0-9]{0,9})$"_s);
    bool ok = false;
    const qulonglong uid = text.toULongLong(&ok);
    if (!digits.match(QString::fromLatin1(text)).hasMatch() || !ok || uid >= qulonglong(uid_t(-1)))
        return std::nullopt;
    return uid_t(uid);
}

int up(const RunDirectory& directory, const QByteArray& device, const QMap<QByteArray, QByteArray>& environment,
       const DnsHookSettings& settings, QStringList* log)
{
    // A restart without persist-tun runs down before up; a record left here is from a kill -9.
    restoreLeftoverDns(directory, settings.tools, log);
    const PushedDns pushed = readPushedDns(environment);
    for (const QByteArray& refusal : pushed.refused)
        log->append(u"refused "_s + QString::fromUtf8(refusal));

    DnsState state{device, DnsResolver::none, pushed.servers, pushed.domains, false};
    QString why;
    // No local IPv6 address means the tunnel carries only IPv4, so IPv6 traffic would go around
    // it. A failed block is logged and up goes on.
    if (environment.value("ifconfig_ipv6_local").isEmpty()) {
        state.ipv6Blocked = Firewall::blockIpv6Outside(QString::fromLatin1(device), &why);
        if (!state.ipv6Blocked)
            log->append(u"IPv6 outside the tunnel is not blocked: "_s + why);
    }
    // Recorded before DNS is touched, so a kill -9 meanwhile still leaves the block to remove.
    if (!writeDnsState(directory, dnsStateText(state), &why))
        log->append(why);
    state.resolver = applyDns(settings.tools, device, state.servers, state.domains, log);
    // The second write replaces the first and adds the resolver that took the settings, which down
    // needs to pick the matching undo.
    if (!writeDnsState(directory, dnsStateText(state), &why))
        log->append(why);
    log->append(u"up on %1: %2 server(s) through %3"_s.arg(QString::fromLatin1(device))
                    .arg(state.servers.size())
                    .arg(state.resolver == DnsResolver::none         ? u"no resolver"_s
                         : state.resolver == DnsResolver::resolved ? u"systemd-resolved"_s
                                                                   : u"resolvconf"_s));
    return 0;
}
} // namespace

// The hook's main keeps only names accepted here, so a variable newly read by the hook must be
// added to this test. The prefixes are wider than the patterns in readPushedDns, which pass over
// the surplus.
bool isDnsHookVariable(const QByteArray& name)
{
    return name == "dev" || name == "script_type" || name == "ifconfig_ipv6_local" ||
           name.startsWith("foreign_option_") || name.startsWith("dns_server_") || name.startsWith("dns_search_domain_");
}

int runDnsHook(const QByteArrayList& arguments, const QMap<QByteArray, QByteArray>& environment,
               const DnsHookSettings& settings, QStringList* log)
{
    const std::optional<uid_t> uid = arguments.size() >= 2 ? uidArgument(arguments[1]) : std::nullopt;
    const QByteArray device = environment.value("dev");
    const QByteArray scriptType = environment.value("script_type");
    if (!uid || !isTunnelDevice(device) || (scriptType != "up" && scriptType != "down")) {
        log->append(u"refused a call that is not OpenVPN's up or down for a uid on a tun device"_s);
        return wrongCall;
    }
    QString why;
    const std::optional<RunDirectory> directory = RunDirectory::open(settings.runBase, *uid, false, &why);
    if (!directory) {
        log->append(why);
        return wrongCall;
    }
    if (scriptType == "up")
        return up(*directory, device, environment, settings, log);
    // A failed restore is only logged; down still returns 0.
    if (!restoreLeftoverDns(*directory, settings.tools, log))
        log->append(u"down on %1: not everything could be restored"_s.arg(QString::fromLatin1(device)));
    else
        log->append(u"down on %1: restored"_s.arg(QString::fromLatin1(device)));
    return 0;
}
