#pragma once

// tolvarin-vpn-dns-hook: what OpenVPN runs as root at `up` and `down`, given by the helper after
// --config as "<hook> <uid>" (the profile cannot name a script). It applies the pushed DNS to
// the tunnel's device, blocks IPv6 outside an IPv4-only tunnel, and records both in the
// caller's run directory; `down` undoes what the record says.

#include "dns_state.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QMap>
#include <QStringList>

struct DnsHookSettings {
    QByteArray runBase;
    DnsTools tools;
};

// Whether a variable of OpenVPN's environment is one the hook reads; the rest is dropped unread.
bool isDnsHookVariable(const QByteArray& name);

// `arguments` is argv (OpenVPN's own after the uid), `environment` the variables the hook reads.
// Returns the exit status: OpenVPN ends the tunnel when `up` fails, so only a wrong call fails;
// DNS that could not be applied is recorded as not protected. Appends what it logs to `log`.
int runDnsHook(const QByteArrayList& arguments, const QMap<QByteArray, QByteArray>& environment,
               const DnsHookSettings& settings, QStringList* log);
