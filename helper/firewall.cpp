/*
 * Builds nftables scripts as plain text and pipes them to nft, and gathers the addresses those
 * scripts need. For the kill switch the data runs one way: remotesOf reads hosts, ports and
 * protocols out of a profile, resolveHosts turns host names into addresses, connectedNetworks
 * lists the local prefixes, and killSwitchRuleset writes it all into one script for runNft. The
 * IPv6 block is simpler, since it needs just a device name. Between calls no state is kept here:
 * what lasts is the two tables in the kernel, each replaced or deleted independently of the other.
 */
#include "firewall.h"

#include "invocation.h"

#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <arpa/inet.h>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <ifaddrs.h>
#include <memory>
#include <mutex>
#include <net/if.h>
#include <netdb.h>
#include <optional>
#include <system_error>
#include <thread>

using namespace Qt::StringLiterals;

namespace {
// Applied once to starting nft and again to waiting for its end, so a call can take about twice
// this long before it fails.
constexpr int nftMilliseconds = 10000;

// Declaring a table that exists is no change, so the delete after it never fails: a removal
// that works whether or not the table is there, and a replacement in the same transaction.
QByteArray declareAndDelete(const char* table)
{
    return "table inet "_ba + table + " {}\ndelete table inet "_ba + table + '\n';
}

// Nothing is escaped here: the name goes between the quotes as it stands, so it has to have passed
// isInterfaceName first.
QByteArray quoted(const QString& interfaceName)
{
    return '"' + interfaceName.toLatin1() + '"';
}
} // namespace

namespace Firewall {

bool isInterfaceName(const QString& name)
{
    static const QRegularExpression form(u"^[A-Za-z0-9_.-]{1,15}\\*?$"_s);
    // The pattern alone would take 15 characters and a '*' after them; the size test holds the
    // whole to 15, so "tun*" passes and a 15-letter name followed by '*' does not.
    return name.size() <= 15 && form.match(name).hasMatch();
}

QByteArray removalScript(const char* table)
{
    return declareAndDelete(table);
}

QByteArray ipv6BlockRuleset(const QString& tunnelDevice)
{
    const QByteArray device = quoted(tunnelDevice);
    // Neighbour discovery stays on the link: hop limit 255 is what RFC 4861 makes receivers
    // insist on, and the source is link-local or unspecified (duplicate address detection).
    const QByteArray neighbourDiscovery =
        "    icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, nd-neighbor-advert, "
        "nd-redirect } ip6 hoplimit 255 ip6 saddr { ::, fe80::/10 } accept\n"_ba;
    // The order of the rules decides the result. Family inet sees IPv4 too, so everything that is
    // not IPv6 is accepted first; loopback, the tunnel device and neighbour discovery follow, and
    // the last line drops whatever IPv6 is left. An accept ends this chain alone: a packet let
    // through here can still be dropped by the kill switch's chain on the same hook.
    auto chain = [&](const char* name, const char* hook, const char* interfaceKey) {
        return "  chain "_ba + name + " {\n    type filter hook "_ba + hook +
               " priority filter; policy accept;\n    meta nfproto != ipv6 accept\n    "_ba + interfaceKey +
               " \"lo\" accept\n    "_ba + interfaceKey + ' ' + device + " accept\n"_ba + neighbourDiscovery +
               "    drop\n  }\n"_ba;
    };
    // The old table goes in the same script that creates the new one. Without that, loading the
    // rules a second time would append them to the existing chains, after the old drop.
    return declareAndDelete(ipv6Table) + "table inet "_ba + ipv6Table + " {\n"_ba + chain("output", "output", "oifname") +
           chain("input", "input", "iifname") + "}\n"_ba;
}

// Needs a non-null `why`, which is written on each failure and left alone on success. Blocks the
// calling thread until nft ends or a timeout passes.
bool runNft(const QByteArray& script, QString* why)
{
    QProcess nft;
    QProcessEnvironment environment;
    // This is the whole environment nft gets; nothing of the helper's own environment is passed
    // on.
    environment.insert(u"PATH"_s, u"/usr/sbin:/usr/bin:/sbin:/bin"_s);
    nft.setProcessEnvironment(environment);
    nft.start(u"/usr/sbin/nft"_s, {u"-f"_s, u"-"_s});
    if (!nft.waitForStarted(nftMilliseconds)) {
        *why = u"/usr/sbin/nft could not be run: "_s + nft.errorString();
        return false;
    }
    nft.write(script);
    // nft reads its standard input to the end before it acts, so without this it would wait for
    // more text until the timeout.
    nft.closeWriteChannel();
    if (!nft.waitForFinished(nftMilliseconds)) {
        nft.kill();
        // Collects the killed process, so that it is not still running when the QProcess is
        // destroyed.
        nft.waitForFinished();
        *why = u"nft did not finish within %1 s"_s.arg(nftMilliseconds / 1000);
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is tested for separately.
    if (nft.exitStatus() != QProcess::NormalExit || nft.exitCode() != 0) {
        *why = u"nft refused the rules: "_s + QString::fromUtf8(nft.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

bool blockIpv6Outside(const QString& tunnelDevice, QString* why)
{
    // A trailing '*' is a valid pattern for isInterfaceName but is refused here: "tun*" would
    // exempt every device with that prefix instead of the one tunnel. The message quotes at most
    // 32 characters of a refused name.
    if (!isInterfaceName(tunnelDevice) || tunnelDevice.endsWith(u'*')) {
        *why = u"not an interface name: "_s + tunnelDevice.left(32);
        return false;
    }
    return runNft(ipv6BlockRuleset(tunnelDevice), why);
}

bool removeIpv6Block(QString* why)
{
    return runNft(removalScript(ipv6Table), why);
}
} // namespace Firewall

namespace {
bool isIpv6(const QString& address)
{
    return address.contains(u':');
}

QByteArray transportName(Firewall::Transport transport)
{
    return transport == Firewall::Transport::tcp ? "tcp"_ba : "udp"_ba;
}

std::optional<Firewall::Transport> transportOf(const QByteArray& proto)
{
    // Compares the beginning, so variants such as "udp4" or "tcp-client" count as their base
    // protocol. Anything else gives no value, and the caller falls back to its defaults.
    if (proto.startsWith("udp"))
        return Firewall::Transport::udp;
    if (proto.startsWith("tcp"))
        return Firewall::Transport::tcp;
    return std::nullopt;
}

std::optional<quint16> portOf(const QByteArray& text)
{
    const std::optional<quint64> port = parseDecimal(text, 65535);
    // Port 0 counts as no port given, which makes remotesOf use the next default.
    if (!port || *port == 0)
        return std::nullopt;
    return quint16(*port);
}

// The address as inet_ntop writes it, or empty when `text` is none.
QString canonicalAddress(const QByteArray& text)
{
    // An in6_addr has room for either family, so one buffer serves both attempts. Text such as
    // "2001:DB8:0::1" comes back as "2001:db8::1".
    in6_addr bytes{};
    char written[INET6_ADDRSTRLEN] = {};
    for (const int family : {AF_INET, AF_INET6}) {
        if (inet_pton(family, text.constData(), &bytes) == 1 && inet_ntop(family, &bytes, written, sizeof written))
            return QString::fromLatin1(written);
    }
    return {};
}

// Every address getaddrinfo gives for `name`, at most `perHost`, each once.
QStringList addressesOf(const char* name, int perHost)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM; // one entry per address
    addrinfo* first = nullptr;
    QStringList addresses;
    if (getaddrinfo(name, nullptr, &hints, &first) != 0)
        return addresses;
    // The limit counts the distinct addresses kept, not the entries walked, so duplicates do not
    // use it up.
    for (const addrinfo* at = first; at && addresses.size() < perHost; at = at->ai_next) {
        char written[INET6_ADDRSTRLEN] = {};
        const void* bytes = at->ai_family == AF_INET
                                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr)
                                : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(at->ai_addr)->sin6_addr);
        if (inet_ntop(at->ai_family, bytes, written, sizeof written) && !addresses.contains(QString::fromLatin1(written)))
            addresses.append(QString::fromLatin1(written));
    }
    freeaddrinfo(first);
    return addresses;
}

int prefixLength(const sockaddr* mask)
{
    const auto* bytes = mask->sa_family == AF_INET
                            ? reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(mask)->sin_addr)
                            : reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr);
    const int size = mask->sa_family == AF_INET ? 4 : 16;
    int length = 0;
    for (int i = 0; i < size; ++i)
        length += std::popcount(unsigned(bytes[i]));
    return length;
}

} // namespace

namespace Firewall {

QList<Remote> remotesOf(const QByteArray& checkedProfile)
{
    struct Defaults {
        std::optional<quint16> port;
        std::optional<Transport> transport;
    };
    struct Pending {
        QByteArray host;
        std::optional<quint16> port;
        std::optional<Transport> transport;
        bool inBlock;
    };
    Defaults profile;
    Defaults block;
    // Remotes wait here because an rport or proto line may follow the remote it applies to:
    // "remote a.test" and then "rport 443" must give port 443.
    QList<Pending> pending;
    QList<Remote> remotes;
    // Turns the waiting remotes of one kind into results, taking the first value set among the
    // remote's own, its block's, the profile's and the built-in one. A block is settled at its
    // closing tag, so it sees just the profile defaults read up to there.
    auto settle = [&](const Defaults& blockDefaults, bool inBlock) {
        for (const Pending& one : std::as_const(pending)) {
            if (one.inBlock != inBlock)
                continue;
            const Defaults& first = inBlock ? blockDefaults : profile;
            Remote remote{one.host};
            remote.port = one.port.value_or(first.port.value_or(profile.port.value_or(1194)));
            remote.transport = one.transport.value_or(first.transport.value_or(profile.transport.value_or(Transport::udp)));
            remotes.append(remote);
        }
        // Settled remotes leave the list, or the next closing tag would add them again.
        pending.removeIf([inBlock](const Pending& one) { return one.inBlock == inBlock; });
    };
    QByteArray openTag;
    for (const QByteArray& rawLine : checkedProfile.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('<')) {
            if (line.startsWith("</")) {
                if (openTag == "connection")
                    settle(block, true);
                openTag.clear();
            } else {
                openTag = line.mid(1, line.indexOf('>') - 1);
                // Each block starts without defaults, so an rport in one does not carry over to
                // the next.
                block = {};
            }
            continue;
        }
        if (!openTag.isEmpty() && openTag != "connection")
            continue; // keys and certificates
        // An empty line still splits into one empty word, so words[0] exists for every line.
        const QList<QByteArray> words = line.simplified().split(' ');
        const bool inBlock = openTag == "connection";
        Defaults& defaults = inBlock ? block : profile;
        if (words[0] == "remote" && words.size() >= 2) {
            Pending one{words[1], {}, {}, inBlock};
            if (words.size() >= 3)
                one.port = portOf(words[2]);
            if (words.size() >= 4)
                one.transport = transportOf(words[3]);
            pending.append(one);
        } else if (words[0] == "rport" && words.size() >= 2) {
            defaults.port = portOf(words[1]);
        } else if (words[0] == "proto" && words.size() >= 2) {
            defaults.transport = transportOf(words[1]);
        }
    }
    // Top-level remotes are settled last, once the whole profile is read, and so come after those
    // of the blocks in the result.
    settle(profile, false);
    return remotes;
}

QList<QStringList> resolveHosts(const QList<QByteArray>& hosts, int milliseconds, int perHost, QStringList* unresolved)
{
    // Each name is looked up on a thread of its own with a full stack (resolver libraries
    // overflow the small ones of getaddrinfo_a). A lookup still running at the deadline keeps
    // its share of the results and finishes on its own: nothing it writes is freed under it.
    struct Lookups {
        // Guards `running` and the results the lookup threads write.
        std::mutex mutex;
        std::condition_variable answered;
        QList<QStringList> addresses;
        qsizetype running = 0;
    };
    const auto lookups = std::make_shared<Lookups>();
    // One slot per host, in the order of `hosts`: callers match results to hosts by index, and a
    // name that fails keeps an empty slot.
    lookups->addresses.resize(hosts.size());
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const QString literal = canonicalAddress(hosts[i]);
        if (!literal.isEmpty()) {
            lookups->addresses[i] = {literal};
            continue;
        }
        {
            const std::lock_guard lock(lookups->mutex);
            // Counted before the thread exists, so that a quick lookup cannot lower the count
            // before it was raised.
            ++lookups->running;
        }
        try {
            std::thread([lookups, i, name = hosts[i].toStdString(), perHost] {
                // Runs without the lock, so that the lookups go on side by side and a slow one
                // does not hold up the others.
                const QStringList found = addressesOf(name.c_str(), perHost);
                const std::lock_guard lock(lookups->mutex);
                lookups->addresses[i] = found;
                --lookups->running;
                lookups->answered.notify_one();
            }).detach();
        } catch (const std::system_error&) {
            // No thread for this name: it stays without an address, as a lookup that failed.
            const std::lock_guard lock(lookups->mutex);
            --lookups->running;
        }
    }
    std::unique_lock lock(lookups->mutex);
    // Returns at once when nothing is running, as when every host is a literal. A timeout needs no
    // branch of its own: slots still empty are reported below as unresolved.
    lookups->answered.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return lookups->running == 0; });
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        if (lookups->addresses[i].isEmpty())
            unresolved->append(QString::fromUtf8(hosts[i]));
    }
    // Copied while the lock is held. A lookup that ends later writes to the shared list, which
    // detaches from this copy, so the caller's result does not change.
    return lookups->addresses;
}

QStringList connectedNetworks()
{
    QStringList networks;
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0)
        return networks;
    for (const ifaddrs* at = first; at; at = at->ifa_next) {
        // An interface entry can come without an address, so this test has to precede reading the
        // family below.
        if (!at->ifa_addr || !at->ifa_netmask || (at->ifa_flags & IFF_LOOPBACK) ||
            QByteArray(at->ifa_name).startsWith("tun"))
            continue;
        const int family = at->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        // The network's own address: the interface's with the host bits cleared.
        unsigned char bytes[16] = {};
        const int size = family == AF_INET ? 4 : 16;
        const auto* address = family == AF_INET
                                  ? reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr)
                                  : reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in6*>(at->ifa_addr)->sin6_addr);
        const auto* mask = family == AF_INET
                               ? reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(at->ifa_netmask)->sin_addr)
                               : reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in6*>(at->ifa_netmask)->sin6_addr);
        for (int i = 0; i < size; ++i)
            bytes[i] = address[i] & mask[i];
        char written[INET6_ADDRSTRLEN] = {};
        if (!inet_ntop(family, bytes, written, sizeof written))
            continue;
        const QString network = QString::fromLatin1(written) + u'/' + QString::number(prefixLength(at->ifa_netmask));
        // Two addresses in one network, or link-local addresses on several interfaces, give the
        // same prefix, which is listed once.
        if (!networks.contains(network))
            networks.append(network);
    }
    freeifaddrs(first);
    return networks;
}

QByteArray killSwitchRuleset(const KillSwitchRules& rules)
{
    // Both chains drop by default and every rule added here accepts, so the lists are exceptions
    // whose order does not affect the outcome. Addresses are written in unquoted and unchecked:
    // they have to be in the form resolveHosts and connectedNetworks return.
    QByteArrayList output{"oifname \"lo\" accept", "oifname \""_ba + tunnelDevices + "\" accept"};
    for (const Endpoint& server : rules.servers) {
        const QByteArray family = isIpv6(server.address) ? "ip6"_ba : "ip"_ba;
        output.append(family + " daddr " + server.address.toLatin1() + ' ' + transportName(server.transport) +
                      " dport " + QByteArray::number(server.port) + " accept");
    }
    for (const QString& address : rules.controlPlane)
        output.append((isIpv6(address) ? "ip6"_ba : "ip"_ba) + " daddr " + address.toLatin1() + " accept");
    // Root's own lookups: the helper's of the remotes at the next start, and OpenVPN's when it
    // restarts. A user's program asks as its user, or through a resolver daemon of its own user.
    output.append("meta skuid 0 udp dport 53 accept");
    output.append("meta skuid 0 tcp dport 53 accept");

    // Answers to what the output chain let through, and nothing that starts outside.
    QByteArrayList input{"iifname \"lo\" accept", "iifname \""_ba + tunnelDevices + "\" accept",
                         "ct state established,related accept"};
    // DHCP keeps the lease that carries the route to the servers; neighbour discovery keeps IPv6
    // on the link (ARP is not seen by family inet).
    output.append("udp sport 68 udp dport 67 accept");
    // Needed despite the rule for established traffic: the request may go to a broadcast address,
    // and the server's answer from its own address is then not tracked as a reply to it.
    input.append("udp sport 67 udp dport 68 accept");
    output.append("udp sport 546 udp dport 547 accept");
    input.append("udp sport 547 udp dport 546 accept");
    const QByteArray neighbourDiscovery = "icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, "
                                          "nd-neighbor-advert, nd-redirect } ip6 hoplimit 255 accept"_ba;
    output.append(neighbourDiscovery);
    input.append(neighbourDiscovery);
    // Accepted in both directions, so hosts on these networks can also open connections to this
    // machine. An empty list adds nothing.
    for (const QString& network : rules.localNetworks) {
        const QByteArray family = isIpv6(network) ? "ip6"_ba : "ip"_ba;
        output.append(family + " daddr " + network.toLatin1() + " accept");
        input.append(family + " saddr " + network.toLatin1() + " accept");
    }

    auto chain = [](const char* hook, const QByteArrayList& rules) {
        return "  chain "_ba + hook + " {\n    type filter hook "_ba + hook +
               " priority filter; policy drop;\n    "_ba + rules.join("\n    ") + "\n  }\n"_ba;
    };
    // Deletion and new rules are one transaction, so replacing a kill switch that is set leaves no
    // moment without one.
    return declareAndDelete(killSwitchTable) + "table inet "_ba + killSwitchTable + " {\n"_ba + chain("output", output) +
           chain("input", input) + "}\n"_ba;
}

bool applyKillSwitch(const KillSwitchRules& rules, QString* why)
{
    return runNft(killSwitchRuleset(rules), why);
}

bool removeKillSwitch(QString* why)
{
    // Succeeds when no table exists, so a false result means that nft itself could not be run,
    // timed out or refused the script.
    return runNft(removalScript(killSwitchTable), why);
}
} // namespace Firewall
