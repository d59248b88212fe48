#pragma once

// The tunnel's DNS as the hook applied it, kept in the run directory (tunnel.dns, readable by
// the caller, written by root alone): what `down`, or the helper's next start or stop after a
// kill -9, restores, and what the client reads to tell the user when DNS is not protected.

#include "run_directory.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <optional>

enum class DnsResolver { none, resolved, resolvconf };

struct DnsState {
    QByteArray device;
    DnsResolver resolver = DnsResolver::none;
    QByteArrayList servers;
    QByteArrayList domains;
    bool ipv6Blocked = false;

    bool operator==(const DnsState&) const = default;
};

// Fixed paths in a package build; a test build names a root-only folder its tests fill.
struct DnsTools {
    QByteArray resolvedRunning; // exists while systemd-resolved runs
    QByteArray resolvectl;
    QByteArray resolvconf;
};

namespace RunFiles {
inline constexpr char dns[] = "tunnel.dns";
} // namespace RunFiles

// "device tun0\nresolver resolvconf\nservers 10.89.0.1\ndomains lab.test\nipv6-blocked no\n"
QByteArray dnsStateText(const DnsState& state);
// None unless every line is as dnsStateText writes it, with a tunN device and checked values.
std::optional<DnsState> parseDnsState(const QByteArray& text);
bool isTunnelDevice(const QByteArray& name);

// Replaces the content of tunnel.dns, keeping the file the helper made for the caller to read.
bool writeDnsState(const RunDirectory& directory, const QByteArray& text, QString* why);

// Sets the tunnel's servers and domains on `device` with the first resolver the system has and
// routes every name through it. Returns what was applied; none when nothing could be.
DnsResolver applyDns(const DnsTools& tools, const QByteArray& device, const QByteArrayList& servers,
                     const QByteArrayList& domains, QStringList* log);
// Undoes what `state` records (the IPv6 block included); false when a step failed.
bool restoreDns(const DnsTools& tools, const DnsState& state, QStringList* log);
// What a kill -9 left applied, restored at the helper's start or stop; the file is emptied
// once restored. False when something applied could not be undone.
bool restoreLeftoverDns(const RunDirectory& directory, const DnsTools& tools, QStringList* log);
