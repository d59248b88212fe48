#pragma once

// Which process is a uid's tunnel, and stopping it. A PID file is only a claim: the process it
// names counts as the tunnel only while it is live, runs as root and has `--config <profile>`
// among its arguments, so another configuration's OpenVPN, a user's program and a recycled PID
// are never signalled.

#include <QByteArray>
#include <optional>
#include <sys/types.h>

// The PID a PID file names: a plain decimal above 1, one optional line feed after it.
std::optional<pid_t> pidInFile(const QByteArray& contents);

bool isOurTunnel(pid_t pid, const QByteArray& profilePath);

enum class StopResult { stopped, gone, notOurs };

// SIGTERM, then SIGKILL after `graceMilliseconds`, through a pidfd taken before the identity
// check, so the signal reaches the process that was checked or none.
StopResult stopTunnel(pid_t pid, const QByteArray& profilePath, int graceMilliseconds);
