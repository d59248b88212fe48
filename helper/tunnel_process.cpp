/*
 * Checks whether a PID belongs to a profile's tunnel by reading /proc, and ends that process
 * through a pidfd. pidInFile() turns a PID file's text into a number, isOurTunnel() combines the
 * status and cmdline checks, and stopTunnel() acts on their answer. Nothing is kept between calls,
 * so each one looks at the process afresh.
 */
#include "tunnel_process.h"

#include "invocation.h"

#include <QByteArrayList>
#include <QFile>
#include <csignal>
#include <limits>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Empty when the file can't be opened, as for a process that has ended; both checks below answer
// false to empty input.
QByteArray procFile(pid_t pid, const char* name)
{
    QFile file(u"/proc/%1/%2"_s.arg(pid).arg(QLatin1StringView(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Real and effective uid both 0, and not a zombie (which has no arguments left).
bool runsAsRoot(const QByteArray& status)
{
    bool uidsRoot = false;
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("State:") && line.mid(6).trimmed().startsWith('Z'))
            return false;
        if (line.startsWith("Uid:")) {
            // "Uid:\t0\t0\t0\t0" becomes "0 0 0 0"; the first two numbers are the real and
            // effective uid.
            const QByteArrayList ids = line.mid(4).simplified().split(' ');
            uidsRoot = ids.size() >= 2 && ids[0] == "0" && ids[1] == "0";
        }
    }
    return uidsRoot;
}

bool namesConfig(const QByteArray& cmdline, const QByteArray& profilePath)
{
    // "openvpn\0--config\0/p\0" splits into four entries, the last one empty, and matches at i =
    // 1. Only a separate argument equal to the whole path counts.
    const QByteArrayList arguments = cmdline.split('\0');
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--config" && arguments[i + 1] == profilePath)
            return true;
    }
    return false;
}

int openPidfd(pid_t pid)
{
    return int(syscall(SYS_pidfd_open, pid, 0));
}

bool signalPidfd(int pidfd, int signal)
{
    return syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

bool exitsWithin(int pidfd, int milliseconds)
{
    // A pidfd turns readable when its process ends; a wait of 0 only asks whether it already has.
    pollfd exited{pidfd, POLLIN, 0};
    return poll(&exited, 1, milliseconds) > 0;
}
} // namespace

std::optional<pid_t> pidInFile(const QByteArray& contents)
{
    QByteArray text = contents;
    if (text.endsWith('\n'))
        text.chop(1);
    const std::optional<quint64> pid = parseDecimal(text, quint64(std::numeric_limits<pid_t>::max()));
    if (!pid || *pid < 2)
        return std::nullopt;
    return pid_t(*pid);
}

bool isOurTunnel(pid_t pid, const QByteArray& profilePath)
{
    return runsAsRoot(procFile(pid, "status")) && namesConfig(procFile(pid, "cmdline"), profilePath);
}

StopResult stopTunnel(pid_t pid, const QByteArray& profilePath, int graceMilliseconds)
{
    const int pidfd = openPidfd(pid);
    if (pidfd < 0)
        return StopResult::gone;
    StopResult result = StopResult::stopped;
    if (isOurTunnel(pid, profilePath)) {
        // SIGKILL follows only a SIGTERM that was delivered and outlasted the grace, so a grace of
        // 5000 can block for about 10 seconds.
        if (signalPidfd(pidfd, SIGTERM) && !exitsWithin(pidfd, graceMilliseconds) && signalPidfd(pidfd, SIGKILL))
            exitsWithin(pidfd, graceMilliseconds);
    } else {
        // A zombie or a process that just ended is no one's tunnel any more.
        result = exitsWithin(pidfd, 0) ? StopResult::gone : StopResult::notOurs;
    }
    close(pidfd);
    return result;
}
