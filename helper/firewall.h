#pragma once

// nftables tables of the helper's own, in family inet, written to `nft -f -` (/usr/sbin/nft, a
// fixed path: the helper runs as root and searches no PATH). Each is replaced whole in one
// transaction and removed by deleting it, so every call is idempotent and no rule of anyone
// else's is touched. False with *why on failure.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Firewall {
inline constexpr char ipv6Table[] = "tolvarin_ipv6";
inline constexpr char killSwitchTable[] = "tolvarin_killswitch";
// The devices the kill switch lets through. The helper fixes --dev tun, so OpenVPN takes the
// first free tunN, and a restart after a crash may take another: the table outlives any one
// device, so it matches them all.
inline constexpr char tunnelDevices[] = "tun*";

// Drops IPv6 on every interface but loopback and `tunnelDevice` (link-local neighbour discovery allowed).
bool blockIpv6Outside(const QString& tunnelDevice, QString* why);
bool removeIpv6Block(QString* why);

// An interface name as the kernel takes it (at most 15 bytes of [A-Za-z0-9_.-]), the only form
// written into a ruleset; a pattern may end in '*'.
bool isInterfaceName(const QString& name);

// The script blockIpv6Outside sends to nft, for a name isInterfaceName accepts.
QByteArray ipv6BlockRuleset(const QString& tunnelDevice);
// The script that deletes `table` if it exists and leaves nothing when it does not.
QByteArray removalScript(const char* table);

enum class Transport { udp, tcp };

// A `remote` of a profile as OpenVPN reads it: its own port and proto, else the block's or the
// profile's rport and proto, else 1194 over UDP.
struct Remote {
    QByteArray host;
    quint16 port = 1194;
    Transport transport = Transport::udp;
    bool operator==(const Remote&) const = default;
};
QList<Remote> remotesOf(const QByteArray& checkedProfile);

// An address (as inet_ntop writes it) the kill switch lets through on one port.
struct Endpoint {
    QString address;
    quint16 port = 0;
    Transport transport = Transport::udp;
};

struct KillSwitchRules {
    QList<Endpoint> servers;
    QStringList controlPlane; // addresses, every port
    QStringList localNetworks; // prefixes ("10.88.1.0/24"); empty unless local access is allowed
};

// Every address of `hosts`, looked up at once within `milliseconds` (a literal is itself), at
// most `perHost` of each. `unresolved` gets the names that gave none in time.
QList<QStringList> resolveHosts(const QList<QByteArray>& hosts, int milliseconds, int perHost, QStringList* unresolved);

// The prefixes of this namespace's interfaces but loopback and tunnels, as "address/length".
QStringList connectedNetworks();

QByteArray killSwitchRuleset(const KillSwitchRules& rules);
bool applyKillSwitch(const KillSwitchRules& rules, QString* why);
bool removeKillSwitch(QString* why);

// Runs `script` through nft; why holds nft's own words when it refuses.
bool runNft(const QByteArray& script, QString* why);
} // namespace Firewall
