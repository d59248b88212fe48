#include "helper.h"

#include "child_process.h"
#include "firewall.h"
#include "invocation.h"
#include "openvpn_program.h"
#include "run_directory.h"
#include "start_input.h"
#include "tunnel_process.h"
#include "vpn/engine/openvpn_directives.h"

#include <QThread>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// How long stop waits after SIGTERM (and again after SIGKILL), and start for the daemon's PID.
constexpr int stopGraceMilliseconds = 5000;
constexpr int pidWaitMilliseconds = 5000;
constexpr qsizetype maxPidFileBytes = 64;
// Bounds on what a profile makes the helper look up.
constexpr int maxRemotes = 32;
constexpr int maxAddressesPerHost = 8;

HelperOutcome refused(HelperStatus status, const QString& message)
{
    return {status, message};
}

void logLines(const QStringList& lines)
{
    openlog("tolvarin-vpn-helper", LOG_PID, LOG_AUTHPRIV);
    for (const QString& line : lines)
        syslog(LOG_WARNING | LOG_AUTHPRIV, "%s", line.toUtf8().constData());
    closelog();
}

// What the hook applied and a kill -9 of OpenVPN (or of the helper) kept it from restoring.
bool restoreLeftover(const RunDirectory& directory, const HelperSettings& settings)
{
    QStringList log;
    const bool restored = restoreLeftoverDns(directory, settings.dnsTools, &log);
    logLines(log);
    return restored;
}

// After a stop or a start that failed: the daemon's input goes, and so does the DNS record once
// nothing it names is applied any more (OpenVPN's down restored it unless it was killed).
void endRun(const RunDirectory& directory, const HelperSettings& settings)
{
    directory.remove(RunFiles::profile);
    directory.remove(RunFiles::credentials);
    directory.remove(RunFiles::pid);
    if (restoreLeftover(directory, settings))
        directory.remove(RunFiles::dns);
}

// OpenVPN's last word in its log, passing over the pointer to --help it adds to an options error.
QString lastLogLine(const RunDirectory& directory)
{
    QByteArrayList lines = directory.read(RunFiles::log, 1024 * 1024).value_or(QByteArray()).trimmed().split('\n');
    while (lines.size() > 1 && lines.last().endsWith("Use --help for more information."))
        lines.removeLast();
    return QString::fromUtf8(lines.last());
}

// OpenVPN as a child with an empty environment but PATH; its output before --log takes over
// goes to the log. Returns its exit status, or -1 when it could not be run.
int runOpenVpn(const QByteArray& program, const QByteArrayList& arguments, const RunDirectory& directory)
{
    const int log = openat(directory.descriptor(), RunFiles::log, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (log < 0)
        return -1;
    const int status = runChild(program, arguments, {}, log);
    close(log);
    return status;
}

// The kill switch as the start input asks, before OpenVPN runs: set, it stays through this
// start's failure and the stops before later starts, since the tunnel is still wanted.
HelperOutcome setKillSwitch(const StartInput& fields, const HelperSettings& settings)
{
    QString why;
    if (fields.killSwitch == KillSwitch::off) {
        // A table left from when the switch was on goes with the first start since; without
        // nftables there is none, and the tunnel is not refused for it.
        if (!Firewall::removeKillSwitch(&why))
            return HelperOutcome::ok(u"no kill switch to remove: "_s + why);
        return HelperOutcome::ok({});
    }
    const QList<Firewall::Remote> remotes = Firewall::remotesOf(fields.profile).mid(0, maxRemotes);
    QList<QByteArray> hosts;
    for (const Firewall::Remote& remote : remotes)
        hosts.append(remote.host);
    if (!fields.controlPlane.isEmpty())
        hosts.append(fields.controlPlane);
    QStringList unresolved;
    const QList<QStringList> addresses =
        Firewall::resolveHosts(hosts, settings.lookupMilliseconds, maxAddressesPerHost, &unresolved);
    Firewall::KillSwitchRules rules;
    for (qsizetype i = 0; i < remotes.size(); ++i) {
        for (const QString& address : addresses[i])
            rules.servers.append({address, remotes[i].port, remotes[i].transport});
    }
    if (!fields.controlPlane.isEmpty())
        rules.controlPlane = addresses.last();
    if (fields.killSwitch == KillSwitch::onWithLocalNetwork)
        rules.localNetworks = Firewall::connectedNetworks();
    if (!Firewall::applyKillSwitch(rules, &why))
        return refused(HelperStatus::firewallFailed, u"the kill switch could not be set: "_s + why);
    const QString missed = unresolved.isEmpty() ? QString() : u", no address for "_s + unresolved.join(u", "_s);
    return HelperOutcome::ok(u"kill switch set for %1 server addresses%2"_s.arg(rules.servers.size()).arg(missed));
}

std::optional<pid_t> runningTunnel(const RunDirectory& directory)
{
    const std::optional<pid_t> pid = pidInFile(directory.read(RunFiles::pid, maxPidFileBytes).value_or(QByteArray()));
    if (pid && isOurTunnel(*pid, directory.pathOf(RunFiles::profile)))
        return pid;
    return std::nullopt;
}

std::optional<pid_t> waitForTunnel(const RunDirectory& directory)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(pidWaitMilliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const std::optional<pid_t> pid = runningTunnel(directory))
            return pid;
        QThread::msleep(50);
    }
    return std::nullopt;
}

HelperOutcome start(const Caller& caller, int inputFd, const HelperSettings& settings)
{
    QString why;
    const std::optional<QByteArray> input =
        readToEnd(inputFd, StartInputLimits::inputBytes, settings.inputMilliseconds, &why);
    if (!input)
        return refused(HelperStatus::inputRefused, why);
    const std::optional<StartInput> fields = parseStartInput(*input, &why);
    if (!fields)
        return refused(HelperStatus::inputRefused, why);

    // The client sends only checked text: anything the check would drop is not from it.
    const CheckedProfile checked = checkProfile(QString::fromUtf8(fields->profile));
    if (checked.refused)
        return refused(HelperStatus::profileRefused, u"profile refused: "_s + checked.refusal);
    if (!checked.dropped.isEmpty())
        return refused(HelperStatus::profileRefused,
                       u"profile refused: not allowed: "_s + checked.dropped.join(u", "_s));
    if (checked.text != fields->profile)
        return refused(HelperStatus::profileRefused, u"profile refused: not as the check keeps it"_s);

    const std::optional<QByteArray> program = findOpenVpn(settings.openVpnSearchList, &why);
    if (!program)
        return refused(HelperStatus::noSafeOpenVpn, why);
    const std::optional<QByteArray> hook = safeProgramPath(settings.dnsHook, &why);
    if (!hook)
        return refused(HelperStatus::noSafeOpenVpn, why);
    const std::optional<RunDirectory> directory = RunDirectory::open(settings.runBase, caller.uid, true, &why);
    if (!directory || !directory->lock(&why))
        return refused(HelperStatus::unsafeRunFiles, why);
    if (const std::optional<pid_t> pid = runningTunnel(*directory))
        return refused(HelperStatus::alreadyRunning,
                       u"the tunnel of uid %1 is already running (pid %2)"_s.arg(caller.uid).arg(*pid));

    restoreLeftover(*directory, settings);
    const HelperOutcome killSwitch = setKillSwitch(*fields, settings);
    if (killSwitch.failed())
        return killSwitch;
    const QString killSwitchNote = killSwitch.message.isEmpty() ? QString() : u"; "_s + killSwitch.message;

    const CallerReadAccess access =
        hasPrivateGroup(caller) ? CallerReadAccess::privateGroup : CallerReadAccess::aclEntry;
    if (!directory->writeSecret(RunFiles::profile, fields->profile, &why) ||
        !directory->writeSecret(RunFiles::credentials, fields->username + '\n' + fields->password + '\n', &why) ||
        !directory->makeCallerReadable(RunFiles::log, caller, access, &why) ||
        !directory->makeCallerReadable(RunFiles::pid, caller, access, &why) ||
        !directory->makeCallerReadable(RunFiles::status, caller, access, &why) ||
        !directory->makeCallerReadable(RunFiles::dns, caller, access, &why)) {
        endRun(*directory, settings);
        return refused(HelperStatus::unsafeRunFiles, why);
    }

    const int exitStatus = runOpenVpn(*program, openVpnArguments(directory->path(), *hook, caller.uid), *directory);
    if (exitStatus != 0) {
        endRun(*directory, settings);
        return refused(HelperStatus::openVpnFailed,
                       u"OpenVPN exited with status %1: %2"_s.arg(exitStatus).arg(lastLogLine(*directory)));
    }
    const std::optional<pid_t> pid = waitForTunnel(*directory);
    if (!pid) {
        endRun(*directory, settings);
        return refused(HelperStatus::openVpnFailed,
                       u"OpenVPN wrote no PID of a running tunnel: %1"_s.arg(lastLogLine(*directory)));
    }
    const QString readBy = access == CallerReadAccess::privateGroup ? u"its private group"_s : u"an ACL entry"_s;
    return HelperOutcome::ok(
        u"tunnel started (pid %1), files readable through %2%3"_s.arg(*pid).arg(readBy).arg(killSwitchNote));
}

HelperOutcome stop(const Caller& caller, const HelperSettings& settings)
{
    QString why;
    bool missing = false;
    const std::optional<RunDirectory> directory =
        RunDirectory::open(settings.runBase, caller.uid, false, &why, &missing);
    if (!directory && missing)
        return HelperOutcome::ok(u"no tunnel was running"_s);
    if (!directory || !directory->lock(&why))
        return refused(HelperStatus::unsafeRunFiles, why);
    const std::optional<pid_t> pid = pidInFile(directory->read(RunFiles::pid, maxPidFileBytes).value_or(QByteArray()));
    StopResult result = StopResult::gone;
    if (pid)
        result = stopTunnel(*pid, directory->pathOf(RunFiles::profile), stopGraceMilliseconds);
    if (result == StopResult::notOurs)
        return refused(HelperStatus::foreignProcess,
                       u"the PID file names process %1, which is not the tunnel of uid %2"_s.arg(*pid).arg(caller.uid));
    endRun(*directory, settings);
    return HelperOutcome::ok(result == StopResult::stopped ? u"tunnel stopped (pid %1)"_s.arg(*pid)
                                                           : u"no tunnel was running"_s);
}

HelperOutcome unblock()
{
    QString why;
    if (!Firewall::removeKillSwitch(&why))
        return refused(HelperStatus::firewallFailed, u"the kill switch could not be removed: "_s + why);
    return HelperOutcome::ok(u"kill switch removed"_s);
}

void logOutcome(const QString& subject, const HelperOutcome& outcome)
{
    openlog("tolvarin-vpn-helper", LOG_PID, LOG_AUTHPRIV);
    syslog((outcome.failed() ? LOG_WARNING : LOG_NOTICE) | LOG_AUTHPRIV, "%s: %s (status %d)",
           subject.toUtf8().constData(), outcome.message.toUtf8().constData(), int(outcome.status));
    closelog();
}
} // namespace

QByteArrayList openVpnArguments(const QByteArray& runDirectory, const QByteArray& dnsHook, uid_t uid)
{
    const QByteArray d = runDirectory + '/';
    const QByteArray hookCommand = dnsHook + ' ' + QByteArray::number(uid);
    // After --config: later options win, so none of these can come from the profile, which
    // cannot name a script either (the check drops up, down and the like).
    return {"--config",
            d + RunFiles::profile,
            "--auth-user-pass",
            d + RunFiles::credentials,
            "--script-security",
            "2",
            "--up",
            hookCommand,
            "--down",
            hookCommand,
            "--verb",
            "3",
            "--nobind",
            "--dev",
            "tun",
            "--log",
            d + RunFiles::log,
            "--writepid",
            d + RunFiles::pid,
            "--status",
            d + RunFiles::status,
            "1",
            "--daemon"};
}

HelperOutcome runHelper(const QByteArrayList& arguments, const std::optional<QByteArray>& pkexecUid, uid_t effectiveUid,
                        int inputFd, const HelperSettings& settings)
{
    HelperOutcome outcome;
    const std::optional<Invocation> invocation = parseInvocation(arguments, pkexecUid, effectiveUid, &outcome);
    if (!invocation) {
        // Only what can be told apart from the caller's own text: its length is not bounded.
        const QString caller =
            pkexecUid ? u"PKEXEC_UID "_s + QString::fromUtf8(pkexecUid->left(16)) : u"uid %1"_s.arg(getuid());
        logOutcome(u"refused a call from "_s + caller, outcome);
        return outcome;
    }
    QString verb;
    switch (invocation->verb) {
    case HelperVerb::start:
        verb = u"start"_s;
        outcome = start(invocation->caller, inputFd, settings);
        break;
    case HelperVerb::stop:
        verb = u"stop"_s;
        outcome = stop(invocation->caller, settings);
        break;
    case HelperVerb::unblock:
        verb = u"unblock"_s;
        outcome = unblock();
        break;
    }
    logOutcome(u"%1 for uid %2"_s.arg(verb).arg(invocation->caller.uid), outcome);
    return outcome;
}
