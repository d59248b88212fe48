/*
 * Applies DNS settings to a tunnel device, records what was done and undoes it from that record.
 * applyDns picks systemd-resolved or resolvconf and returns which one took the settings; the
 * caller stores that with dnsStateText and writeDnsState. Later restoreLeftoverDns reads the
 * record, checks it with parseDnsState, hands it to restoreDns and empties the file once all is
 * undone. The external tools are run through runTool, which checks the program's path first.
 */
#include "dns_state.h"

#include "child_process.h"
#include "dns_options.h"
#include "firewall.h"
#include "openvpn_program.h"

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <net/if.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// Room for the largest record the hook writes: 16 domains of 253 bytes with 15 spaces make 4063,
// and 8 addresses of at most 45 characters with 7 spaces make 367. Raising DnsLimits means
// checking this sum again.
constexpr qsizetype maxStateBytes = 8192;

QByteArray resolverName(DnsResolver resolver)
{
    switch (resolver) {
    case DnsResolver::resolved:
        return "resolved";
    case DnsResolver::resolvconf:
        return "resolvconf";
    case DnsResolver::none:
        break;
    }
    return "none";
}

// `program` with `arguments` as its argument vector (no shell), `input` on its standard input
// and its output discarded; true when it ran and exited 0.
bool runTool(const QByteArray& program, const QByteArrayList& arguments, const QByteArray& input, QStringList* log)
{
    QString why;
    // The path is checked at each run, and the path the check returns is the one executed. A
    // refused path counts as a failed run, with the reason logged.
    const std::optional<QByteArray> safe = safeProgramPath(program, &why);
    if (!safe) {
        log->append(why);
        return false;
    }
    const bool ok = runChild(*safe, arguments, input, -1) == 0;
    if (!ok)
        log->append(u"%1 %2 failed"_s.arg(QString::fromUtf8(program), QString::fromUtf8(arguments.join(' '))));
    return ok;
}

// Adding and deleting must use the same record name, for tun0 "tun0.tolvarin"; otherwise the
// delete would leave the entry behind.
QByteArray resolvconfRecord(const QByteArray& device)
{
    return device + ".tolvarin";
}

bool applyResolved(const DnsTools& tools, const QByteArray& device, const QByteArrayList& servers,
                   const QByteArrayList& domains, QStringList* log)
{
    // "~." makes the link the route for every name, not only for its own domains.
    return runTool(tools.resolvectl, QByteArrayList{"dns", device} + servers, {}, log) &&
           runTool(tools.resolvectl, QByteArrayList{"domain", device} + domains + QByteArrayList{"~."}, {}, log) &&
           runTool(tools.resolvectl, {"default-route", device, "true"}, {}, log);
}

bool applyResolvconf(const DnsTools& tools, const QByteArray& device, const QByteArrayList& servers,
                     const QByteArrayList& domains, QStringList* log)
{
    QByteArray text;
    for (const QByteArray& server : servers)
        text += "nameserver " + server + '\n';
    if (!domains.isEmpty())
        text += "search " + domains.join(' ') + '\n';
    return runTool(tools.resolvconf, {"-a", resolvconfRecord(device)}, text, log);
}
} // namespace

bool isTunnelDevice(const QByteArray& name)
{
    static const QRegularExpression tun(u"^tun[0-9]{1,5}$"_s);
    return tun.match(QString::fromLatin1(name)).hasMatch();
}

// The line order and keys are a format shared with parseDnsState, so change both together. An
// empty list still writes its key and a space, which the parser requires.
QByteArray dnsStateText(const DnsState& state)
{
    return "device " + state.device + "\nresolver " + resolverName(state.resolver) + "\nservers " +
           state.servers.join(' ') + "\ndomains " + state.domains.join(' ') + "\nipv6-blocked " +
           (state.ipv6Blocked ? "yes" : "no") + '\n';
}

std::optional<DnsState> parseDnsState(const QByteArray& text)
{
    QByteArrayList lines = text.split('\n');
    // Five lines, each ended by a newline, split into six parts with the last one empty. A record
    // cut short while being written fails here or at a key.
    if (lines.size() != 6 || !lines.last().isEmpty())
        return std::nullopt;
    const auto value = [&lines](int index, const QByteArray& key) -> std::optional<QByteArray> {
        if (!lines[index].startsWith(key + ' '))
            return std::nullopt;
        return lines[index].mid(key.size() + 1);
    };
    // Splitting an empty line would give one empty word, so "no servers" is turned into an empty
    // list here.
    const auto words = [](const QByteArray& line) {
        return line.isEmpty() ? QByteArrayList() : line.split(' ');
    };
    const std::optional<QByteArray> device = value(0, "device");
    const std::optional<QByteArray> resolver = value(1, "resolver");
    const std::optional<QByteArray> servers = value(2, "servers");
    const std::optional<QByteArray> domains = value(3, "domains");
    const std::optional<QByteArray> ipv6 = value(4, "ipv6-blocked");
    if (!device || !resolver || !servers || !domains || !ipv6 || !isTunnelDevice(*device))
        return std::nullopt;
    DnsState state{*device, DnsResolver::none, words(*servers), words(*domains), *ipv6 == "yes"};
    if (*resolver == "resolved")
        state.resolver = DnsResolver::resolved;
    else if (*resolver == "resolvconf")
        state.resolver = DnsResolver::resolvconf;
    else if (*resolver != "none")
        return std::nullopt;
    // The values become tool arguments again, so they are checked as they were when pushed. An
    // address must already be canonical: 2001:DB8::1 is refused, as its canonical text is lower
    // case.
    const bool valuesChecked =
        (*ipv6 == "yes" || *ipv6 == "no") &&
        std::all_of(state.servers.begin(), state.servers.end(),
                    [](const QByteArray& server) { return canonicalAddress(server) == server; }) &&
        std::all_of(state.domains.begin(), state.domains.end(), isDomainName);
    return valuesChecked ? std::optional(state) : std::nullopt;
}

bool writeDnsState(const RunDirectory& directory, const QByteArray& text, QString* why)
{
    // There is no O_CREAT, so the file must already exist in the run directory, and O_NOFOLLOW
    // makes a symbolic link fail. Text is written only to a regular file owned by root with a
    // single name. Empty text leaves the file truncated, which is how a record is cleared.
    const int fd = openat(directory.descriptor(), RunFiles::dns, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    bool written = fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == 0 &&
                   status.st_nlink == 1 && writeAllTo(fd, text);
    if (fd >= 0 && close(fd) != 0)
        written = false;
    if (!written)
        *why = u"%1 could not be written"_s.arg(QString::fromUtf8(directory.pathOf(RunFiles::dns)));
    return written;
}

DnsResolver applyDns(const DnsTools& tools, const QByteArray& device, const QByteArrayList& servers,
                     const QByteArrayList& domains, QStringList* log)
{
    // Without a server nothing is applied, even if domains were pushed.
    if (servers.isEmpty())
        return DnsResolver::none;
    QString why;
    // resolved is preferred when its marker path exists and resolvectl passes the path check. If
    // it then fails, resolvconf is not tried.
    if (access(tools.resolvedRunning.constData(), F_OK) == 0 && safeProgramPath(tools.resolvectl, &why)) {
        if (applyResolved(tools, device, servers, domains, log))
            return DnsResolver::resolved;
        // A partial change is undone at once, since the caller will record "none" and down would
        // not revert it. The false keeps restoreDns from removing the IPv6 block, which stays in
        // place.
        restoreDns(tools, {device, DnsResolver::resolved, servers, domains, false}, log);
        return DnsResolver::none;
    }
    if (safeProgramPath(tools.resolvconf, &why)) {
        if (applyResolvconf(tools, device, servers, domains, log))
            return DnsResolver::resolvconf;
        restoreDns(tools, {device, DnsResolver::resolvconf, servers, domains, false}, log);
    }
    return DnsResolver::none;
}

bool restoreDns(const DnsTools& tools, const DnsState& state, QStringList* log)
{
    bool restored = true;
    // resolved forgets a link that is gone (as after a kill -9): only a live one is reverted.
    if (state.resolver == DnsResolver::resolved && if_nametoindex(state.device.constData()) != 0)
        restored = runTool(tools.resolvectl, {"revert", state.device}, {}, log);
    else if (state.resolver == DnsResolver::resolvconf)
        restored = runTool(tools.resolvconf, {"-d", resolvconfRecord(state.device)}, {}, log);
    QString why;
    // The block is removed even if the DNS step failed; either failure makes the result false.
    if (state.ipv6Blocked && !Firewall::removeIpv6Block(&why)) {
        log->append(why);
        restored = false;
    }
    return restored;
}

bool restoreLeftoverDns(const RunDirectory& directory, const DnsTools& tools, QStringList* log)
{
    const QByteArray text = directory.read(RunFiles::dns, maxStateBytes).value_or(QByteArray());
    // An empty record is the normal case when nothing was left to undo, so it counts as success.
    if (text.isEmpty())
        return true;
    const std::optional<DnsState> state = parseDnsState(text);
    if (!state) {
        log->append(u"%1 is not a DNS state the hook writes"_s.arg(QString::fromUtf8(directory.pathOf(RunFiles::dns))));
        return false;
    }
    // The record is emptied only after everything was restored. After a failure it stays, so a
    // later up or down can try again.
    if (!restoreDns(tools, *state, log))
        return false;
    QString why;
    if (!writeDnsState(directory, {}, &why)) {
        log->append(why);
        return false;
    }
    return true;
}
