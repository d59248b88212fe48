#pragma once

// tolvarin-vpn-helper's verbs. With polkit's allow_active any program of the active user can
// run it without a prompt, so it grants exactly this: one tunnel for the caller from a profile
// that passes the client's own check, started with fixed arguments, and stopping that tunnel;
// with the start, a kill switch (firewall.h) that lets through only that tunnel, the profile's
// servers and the control plane, kept across stops until `unblock` removes it.
// It takes no path from the caller and signals no process but the caller's tunnel.

#include "dns_state.h"
#include "helper_status.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>
#include <optional>
#include <sys/types.h>

struct HelperSettings {
    QByteArray runBase; // parent of every caller's run directory
    QStringList openVpnSearchList;
    int inputMilliseconds = 10000; // how long `start` waits for its input to end
    int lookupMilliseconds = 5000; // how long `start` waits for the remotes' addresses
    QByteArray dnsHook;            // tolvarin-vpn-dns-hook, OpenVPN's up and down
    DnsTools dnsTools;             // what a DNS record left by a kill -9 is restored with
};

// One run: `arguments` is argv, `pkexecUid` PKEXEC_UID when set (the rest of the environment is
// already gone), `inputFd` where `start` reads its fields. Logs the verb, the caller's uid and
// the outcome to the system log.
HelperOutcome runHelper(const QByteArrayList& arguments, const std::optional<QByteArray>& pkexecUid, uid_t effectiveUid,
                        int inputFd, const HelperSettings& settings);

// The arguments OpenVPN gets after the program: nothing of them comes from the caller. The hook
// is given the caller's uid, which names its run directory below the fixed run base.
QByteArrayList openVpnArguments(const QByteArray& runDirectory, const QByteArray& dnsHook, uid_t uid);
