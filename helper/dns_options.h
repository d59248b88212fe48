#pragma once

// What OpenVPN hands its up script about DNS, read as hostile: the server chooses every byte of
// it. Only IP literals and strictly formed domain names come through; the rest is refused by
// name so the hook can log it, and never reaches a program.

#include <QByteArray>
#include <QByteArrayList>
#include <QMap>

namespace DnsLimits {
inline constexpr qsizetype servers = 8;
inline constexpr qsizetype domains = 16;
} // namespace DnsLimits

struct PushedDns {
    QByteArrayList servers; // canonical text of each address, in the order pushed, no repeats
    QByteArrayList domains; // lower case, DOMAIN first, then the search domains
    QByteArrayList refused; // "<variable>: <why>", values left out: they are the server's
};

// The address in its canonical text when `text` is a whole IPv4 dotted quad or IPv6 literal
// (no scope, no port) and neither unspecified nor multicast; empty otherwise.
QByteArray canonicalAddress(const QByteArray& text);
// Letters, digits and inner hyphens in labels of 1 to 63 bytes, 253 bytes at most in all, no
// trailing dot.
bool isDomainName(const QByteArray& text);

// From foreign_option_<n> (dhcp-option DNS|DNS6|DOMAIN|DOMAIN-SEARCH <value>) and OpenVPN 2.6's
// dns_server_<n>_address_<m> and dns_search_domain_<n>, each kind taken by its number; every
// other name in `environment` is passed over.
PushedDns readPushedDns(const QMap<QByteArray, QByteArray>& environment);
