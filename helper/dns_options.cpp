/*
 * Filters the DNS settings in OpenVPN's environment down to checked addresses and domain names.
 * readPushedDns picks the variables by pattern, sorts them by number and passes each value to
 * addServer or addDomain, which check it, drop repeats and enforce the limits. Whatever fails is
 * listed in refused under its variable's name. canonicalAddress and isDomainName hold no state and
 * also serve to check a stored record.
 */
#include "dns_options.h"

#include <QRegularExpression>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype maxLabelBytes = 63;
constexpr qsizetype maxNameBytes = 253;

struct Numbered {
    QList<int> numbers; // sorts the variables as OpenVPN numbered them
    QByteArray name;
    QByteArray value;
};

void addServer(PushedDns* dns, const QByteArray& variable, const QByteArray& value)
{
    // Repeats are found on the canonical text, so 2001:DB8::1 and 2001:db8:0::1 count as one
    // server. The repeat test comes before the limit, so a ninth variable that repeats a known
    // address is dropped without a refusal.
    const QByteArray address = canonicalAddress(value);
    if (address.isEmpty())
        dns->refused.append(variable + ": not an IP address");
    else if (dns->servers.contains(address))
        return;
    else if (dns->servers.size() >= DnsLimits::servers)
        dns->refused.append(variable + ": more than " + QByteArray::number(DnsLimits::servers) + " servers");
    else
        dns->servers.append(address);
}

void addDomain(PushedDns* dns, const QByteArray& variable, const QByteArray& value)
{
    // Names are compared and stored in lower case, so Example.com and example.com take one of the
    // 16 places.
    const QByteArray domain = value.toLower();
    if (!isDomainName(value))
        dns->refused.append(variable + ": not a domain name");
    else if (dns->domains.contains(domain))
        return;
    else if (dns->domains.size() >= DnsLimits::domains)
        dns->refused.append(variable + ": more than " + QByteArray::number(DnsLimits::domains) + " domains");
    else
        dns->domains.append(domain);
}

// Each capture group of the pattern must be a number; together they form the sort key.
// dns_server_1_address_2 gives {1, 2}. The patterns allow at most four digits, so toInt cannot
// overflow.
QList<Numbered> matching(const QMap<QByteArray, QByteArray>& environment, const QRegularExpression& pattern)
{
    QList<Numbered> found;
    for (auto it = environment.begin(); it != environment.end(); ++it) {
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(it.key()));
        if (!match.hasMatch())
            continue;
        Numbered entry{{}, it.key(), it.value()};
        for (int group = 1; group <= pattern.captureCount(); ++group)
            entry.numbers.append(match.captured(group).toInt());
        found.append(entry);
    }
    // The map is ordered by bytes, which puts foreign_option_10 before foreign_option_2; comparing
    // the numbers puts 2 before 10.
    std::sort(found.begin(), found.end(), [](const Numbered& a, const Numbered& b) { return a.numbers < b.numbers; });
    return found;
}
} // namespace

QByteArray canonicalAddress(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > INET6_ADDRSTRLEN || text.contains('\0'))
        return {};
    char canonical[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1) {
        const uint32_t host = ntohl(v4.s_addr);
        if (host == 0 || IN_MULTICAST(host))
            return {};
        return inet_ntop(AF_INET, &v4, canonical, sizeof canonical) ? QByteArray(canonical) : QByteArray();
    }
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1) {
        if (IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_MULTICAST(&v6))
            return {};
        return inet_ntop(AF_INET6, &v6, canonical, sizeof canonical) ? QByteArray(canonical) : QByteArray();
    }
    return {};
}

bool isDomainName(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > maxNameBytes)
        return false;
    // split keeps empty parts, so "a..b" and "example.com." both yield an empty label and are
    // refused.
    const QByteArrayList labels = text.split('.');
    return std::all_of(labels.begin(), labels.end(), [](const QByteArray& label) {
        const auto ldh = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        };
        return !label.isEmpty() && label.size() <= maxLabelBytes && label.front() != '-' && label.back() != '-' &&
               std::all_of(label.begin(), label.end(), ldh);
    });
}

PushedDns readPushedDns(const QMap<QByteArray, QByteArray>& environment)
{
    static const QRegularExpression foreignOption(u"^foreign_option_([1-9][0-9]{0,3})$"_s);
    static const QRegularExpression dnsServer(u"^dns_server_([1-9][0-9]{0,3})_address_([1-9][0-9]{0,3})$"_s);
    static const QRegularExpression searchDomain(u"^dns_search_domain_([1-9][0-9]{0,3})$"_s);

    PushedDns dns;
    QList<std::pair<QByteArray, QByteArray>> domains; // DOMAIN before DOMAIN-SEARCH
    QList<std::pair<QByteArray, QByteArray>> searches;
    for (const Numbered& option : matching(environment, foreignOption)) {
        const QByteArrayList words = option.value.split(' ');
        if (words.size() != 3 || words[0] != "dhcp-option") {
            dns.refused.append(option.name + ": not a dhcp-option with one value");
            continue;
        }
        if (words[1] == "DNS" || words[1] == "DNS6")
            addServer(&dns, option.name, words[2]);
        else if (words[1] == "DOMAIN")
            domains.append({option.name, words[2]});
        else if (words[1] == "DOMAIN-SEARCH")
            searches.append({option.name, words[2]});
        else
            dns.refused.append(option.name + ": a dhcp-option the hook does not apply");
    }
    // These servers follow those from foreign_option variables, so when both kinds are pushed the
    // foreign options fill the eight places first.
    for (const Numbered& server : matching(environment, dnsServer))
        addServer(&dns, server.name, server.value);
    for (const Numbered& domain : matching(environment, searchDomain))
        searches.append({domain.name, domain.value});
    // Domains are added only after both lists are complete, so a DOMAIN with a high number still
    // precedes each search domain and gets its place before the limit is reached.
    for (const auto& [name, value] : domains + searches)
        addDomain(&dns, name, value);
    return dns;
}
