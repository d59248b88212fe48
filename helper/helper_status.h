#pragma once

// What tolvarin-vpn-helper answers: its exit status and one English line for standard error.
// The statuses are distinct so the client can tell them apart, and none is 126 or 127, which
// pkexec uses for a refused authorisation and a program it could not run.

#include <QString>

enum class HelperStatus : int {
    done = 0,
    usage = 64,          // unknown verb, missing or extra argument, --uid under pkexec, no such user
    inputRefused = 65,   // framing, bounds, forbidden characters, timeout
    profileRefused = 66, // the profile check refused the profile or would drop part of it
    alreadyRunning = 67, // start: this uid's tunnel is running
    foreignProcess = 68, // stop: the PID file names a process that is not this uid's tunnel
    noSafeOpenVpn = 69,  // no OpenVPN program, or one that others could change
    unsafeRunFiles = 70, // the run directory or a file in it could not be made safely
    openVpnFailed = 71,  // OpenVPN did not start
    firewallFailed = 72, // start: the kill switch could not be set; unblock: it could not be removed
    notRoot = 77,
};

struct HelperOutcome {
    HelperStatus status = HelperStatus::done;
    QString message;

    static HelperOutcome ok(const QString& message) { return {HelperStatus::done, message}; }
    bool failed() const { return status != HelperStatus::done; }
};
