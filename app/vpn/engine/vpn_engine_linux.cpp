/*
 * Runs the tunnel through a root helper: each privileged step is one run of it with a verb, and
 * its exit status decides what is reported. A start first stops a running tunnel, then sends the
 * profile, credentials and kill switch on standard input, which keeps them out of the process
 * arguments. The traffic block outlives a stop and is lifted by a separate unblock. The count of
 * starts sent ties the two together: an unblock that finishes after a newer start leaves the flag
 * alone. The engine may be destroyed during any co_await, so a QPointer is checked before members
 * are used again.
 */
#include "vpn/engine/vpn_engine_linux.h"

#include "platform/platform.h"
#include "utilities/diagnostics.h"
#include "utilities/launch.h"
#include "vpn/engine/openvpn_config.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QString engineName = u"LinuxVpnEngine"_s;
const QString startVerb = u"start"_s;
const QString stopVerb = u"stop"_s;
const QString unblockVerb = u"unblock"_s;

// The helper's exit statuses.
namespace HelperStatus {
constexpr int done = 0;
constexpr int profileRefused = 66;
constexpr int tunnelRunning = 67;
constexpr int notOurTunnel = 68;
constexpr int unsafeProgram = 69;
constexpr int runDirectoryUnsafe = 70;
constexpr int openVpnRefused = 71;
constexpr int firewallFailed = 72;
} // namespace HelperStatus
// pkexec's statuses for a refused or failed authorisation (and no agent to ask).
constexpr int pkexecNotAuthorized = 126;
constexpr int pkexecFailed = 127;

// `id -u` prints the effective user id, so "0" after trimming means root. A missing runner or a
// failed run counts as not root, which sends the helper through pkexec.
QCoro::Task<bool> askRunsAsRoot(ProcessRunner* runner, QString idPath)
{
    if (!runner)
        co_return false;
    const QStringList arguments = {u"-u"_s};
    const ProcessResult result = co_await runner->run(idPath, arguments);
    co_return result.started && !result.crashed && result.exitCode == 0 && result.standardOutput.trimmed() == "0";
}

// The length counts bytes, not characters, and lets a value contain newlines of its own, as a
// profile does: the username "anna" is sent as "username 4\nanna\n".
void appendField(QByteArray& input, const char* name, const QByteArray& bytes)
{
    input += name;
    input += ' ';
    input += QByteArray::number(bytes.size());
    input += '\n';
    input += bytes;
    input += '\n';
}

QString reasonOf(const ProcessResult& result)
{
    return QString::fromUtf8(result.standardError).trimmed();
}
} // namespace

std::optional<OpenVpnLinuxInstall> OpenVpnLinuxInstall::find(const OpenVpnLinuxInstallOptions& options)
{
    std::optional<QString> binary;
    // The first regular file in list order wins; a directory with a matching name is passed over.
    for (const QString& candidate : options.searchList) {
        if (QFileInfo(candidate).isFile()) {
            binary = candidate;
            break;
        }
    }
    if (!binary)
        return std::nullopt;
    OpenVpnLinuxInstall install;
    install.binaryPath = *binary;
    install.runBase = options.runBase;
    install.user = options.uid.value_or(::getuid());
    return install;
}

QByteArray helperStartInput(const StartPlan& plan, const KillSwitchSetting& killSwitch)
{
    QByteArray input;
    appendField(input, "profile", plan.checkedProfile);
    appendField(input, "username", plan.username.toUtf8());
    appendField(input, "password", plan.password.toUtf8());
    // Off is tested first, so allowsLocalNetwork has no effect while the switch is off: off with
    // the local network allowed still sends "off".
    appendField(input, "killswitch",
                !killSwitch.on                  ? "off"_ba
                : killSwitch.allowsLocalNetwork ? "on local-network"_ba
                                                : "on"_ba);
    // Without a host, or with the switch off, the field is left out altogether and not sent with
    // length 0.
    if (killSwitch.on && !killSwitch.controlPlaneHost.isEmpty())
        appendField(input, "control-plane", killSwitch.controlPlaneHost.toUtf8());
    input += "end\n";
    return input;
}

LinuxVpnEngine::LinuxVpnEngine(LinuxVpnEngineOptions options, QObject* parent)
    : OpenVpnEngine(engineName, options.engine, parent)
    , m_installOptions(std::move(options.install))
    , m_helperPath(std::move(options.helperPath))
    , m_helperLauncher(std::move(options.helperLauncher))
    , m_pkexecPath(std::move(options.pkexecPath))
    , m_idPath(std::move(options.idPath))
    , m_runsAsRoot(options.runsAsRoot)
    , m_startAction(std::move(options.startAction))
    , m_killSwitch(std::move(options.killSwitch))
{
}

// Only a change from on to off while a block is held runs the helper, and without waiting for it.
// Turning the switch on just stores the setting for the next start.
void LinuxVpnEngine::setKillSwitch(const KillSwitchSetting& setting)
{
    const bool turnedOff = m_killSwitch.on && !setting.on;
    m_killSwitch = setting;
    if (turnedOff && m_holdsTrafficBlock)
        launch(liftTrafficBlock(m_startsSent));
}

// The signal is sent only on a real change and after the member is set, so a slot that calls
// holdsTrafficBlock() reads the new value.
void LinuxVpnEngine::setHoldsTrafficBlock(bool holds)
{
    if (m_holdsTrafficBlock == holds)
        return;
    m_holdsTrafficBlock = holds;
    emit trafficBlockChanged();
}

QCoro::Task<> LinuxVpnEngine::disconnect()
{
    QPointer self(this);
    // Taken before the wait: a start sent while the base class is still disconnecting raises
    // m_startsSent, and liftTrafficBlock sees the difference.
    const quint64 startsBefore = m_startsSent;
    co_await OpenVpnEngine::disconnect();
    // Also a block left by a client that ended without a disconnect: the switch is still on.
    if (self && (m_holdsTrafficBlock || m_killSwitch.on))
        co_await liftTrafficBlock(startsBefore);
}

QCoro::Task<> LinuxVpnEngine::liftTrafficBlock(quint64 startsBefore)
{
    QPointer self(this);
    const ProcessResult result = co_await runHelper(unblockVerb, m_installOptions.uid.value_or(::getuid()), {});
    // If startsBefore is 3 and m_startsSent is 4 by now, the flag belongs to the fourth start and
    // is left as it is.
    if (!self || m_startsSent != startsBefore)
        co_return;
    // After a failed unblock the flag stays set, so the block is still reported as held.
    if (result.started && !result.crashed && result.exitCode == HelperStatus::done)
        setHoldsTrafficBlock(false);
}

QString LinuxVpnEngine::tunnelNameFor(const VpnProfile&) const
{
    return helperTunnelName;
}

std::optional<OpenVpnInstall> LinuxVpnEngine::findInstall() const
{
    // Nothing is lost in the cast to the base: OpenVpnLinuxInstall adds a static function and no
    // data.
    if (std::optional<OpenVpnLinuxInstall> found = OpenVpnLinuxInstall::find(m_installOptions))
        return static_cast<OpenVpnInstall>(*found);
    return std::nullopt;
}

std::optional<QString> LinuxVpnEngine::statusFilePath(const OpenVpnInstall& install, const QString& configName) const
{
    return install.runDir() + u'/' + configName + u".status"_s;
}

QString LinuxVpnEngine::installHint() const
{
    return u"engineInstallLinux"_s;
}

std::optional<QString> LinuxVpnEngine::connectedNotice(const OpenVpnInstall& install, const QString& configName) const
{
    // The hook wrote it at up, before OpenVPN said the tunnel was complete.
    QFile file(install.runDir() + u'/' + configName + u".dns"_s);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArrayList lines = file.read(8192).split('\n');
    if (lines.contains("servers "))
        return u"dnsNotPushed"_s;
    if (lines.contains("resolver none"))
        return u"dnsNotProtected"_s;
    return std::nullopt;
}

// The answer is kept in m_runsAsRoot, which startDaemon reads later to interpret exit statuses. If
// the engine went away during the wait, the answer is returned but not stored.
QCoro::Task<bool> LinuxVpnEngine::runsAsRoot()
{
    if (!m_runsAsRoot) {
        QPointer self(this);
        const bool root = co_await askRunsAsRoot(runner(), m_idPath);
        if (!self)
            co_return root;
        m_runsAsRoot = root;
    }
    co_return *m_runsAsRoot;
}

// False means that no password prompt is expected, either because the client is root or because
// the authority has already authorized the action. Every doubtful case, such as no authority to
// ask, counts as a prompt.
QCoro::Task<bool> LinuxVpnEngine::startPrompts()
{
    QPointer self(this);
    const bool root = co_await runsAsRoot();
    if (root)
        co_return false;
    if (!self)
        co_return true;
    ElevationAuthority* authority = Platform::elevationAuthority();
    if (!authority)
        co_return true;
    const ElevationCheck answer = co_await authority->check(m_startAction);
    // Refused, or not known: pkexec may still prompt (or fail) when it asks itself.
    co_return answer != ElevationCheck::authorized;
}

// A failure is logged here, but the result goes back unchanged, because the callers read their own
// meaning from the exit status.
QCoro::Task<ProcessResult> LinuxVpnEngine::runHelper(QString verb, uint user, QByteArray standardInput)
{
    QPointer self(this);
    ProcessRunner* processRunner = runner();
    const bool root = co_await runsAsRoot();
    if (!self || !processRunner) {
        ProcessResult none;
        none.error = u"no process runner"_s;
        co_return none;
    }
    // Only copies are used after the next wait: the engine may be gone by then.
    QString program;
    QStringList arguments;
    if (root) {
        // Run by root, the helper takes the user from its arguments; under pkexec only from pkexec.
        program = m_helperLauncher.isEmpty() ? m_helperPath : m_helperLauncher;
        // With a launcher, the helper's path becomes the launcher's first argument, as in
        // "launcher helper stop --uid 1000"; without one the command is "helper stop --uid 1000".
        if (!m_helperLauncher.isEmpty())
            arguments << m_helperPath;
        arguments << verb << u"--uid"_s << QString::number(user);
    } else {
        program = m_pkexecPath;
        arguments = {m_helperPath, verb};
    }
    const ProcessResult result = co_await processRunner->run(program, arguments, standardInput);
    if (!result.started || result.crashed)
        logLine(engineName, u"could not run the helper's "_s + verb, result.error);
    else if (result.exitCode != HelperStatus::done)
        logLine(engineName, u"the helper's "_s + verb + u" exited "_s + QString::number(result.exitCode),
                reasonOf(result));
    co_return result;
}

QCoro::Task<OpenVpnEngine::StartOutcome> LinuxVpnEngine::startDaemon(OpenVpnInstall install, StartPlan plan)
{
    QPointer self(this);
    // One tunnel per user: the one that runs (the previous server's, one being reconnected, one
    // found at start) is stopped first, else the helper would refuse the start.
    co_await stopDaemon(install, plan.configName);
    if (!self)
        co_return StartOutcome{};
    // Raised before the helper runs, so that an unblock still under way finds a newer start when
    // it returns.
    ++m_startsSent;
    const ProcessResult result = co_await runHelper(startVerb, install.user, helperStartInput(plan, m_killSwitch));
    if (!self)
        co_return StartOutcome{};
    // The helper sets (or removes) the block just before OpenVPN runs: a start refused before
    // that changed nothing, and the block from before holds as it did.
    if (result.started && !result.crashed &&
        (result.exitCode == HelperStatus::done || result.exitCode == HelperStatus::openVpnRefused))
        setHoldsTrafficBlock(m_killSwitch.on);
    if (!result.started || result.crashed)
        co_return StartOutcome::failed(EngineMessage::startFailed);
    // 126 and 127 mean a refused authorisation only when pkexec was in between. For a client
    // running as root they did not come from pkexec and end as a plain startFailed. runHelper has
    // filled m_runsAsRoot by now.
    const bool throughPkexec = !m_runsAsRoot.value_or(false);
    switch (result.exitCode) {
    case HelperStatus::done:
        co_return StartOutcome::started();
    case HelperStatus::profileRefused:
        co_return StartOutcome::failed(EngineMessage::unsafeProfile);
    case HelperStatus::unsafeProgram:
        co_return StartOutcome::failed(EngineMessage::unsafeProgram);
    case HelperStatus::runDirectoryUnsafe:
        co_return StartOutcome::failed(EngineMessage::directoriesFailed);
    case HelperStatus::openVpnRefused: {
        // OpenVPN may have got as far as the server, which refused the credentials, and exited
        // before the helper saw it run: its log tells.
        StartOutcome outcome = StartOutcome::failed(EngineMessage::startFailed);
        outcome.readLog = true;
        co_return outcome;
    }
    case HelperStatus::tunnelRunning:
        co_return StartOutcome::failed(EngineMessage::startFailed,
                                       u"another tunnel of this user runs, one this client did not "
                                       "stop; nothing was started"_s);
    case pkexecNotAuthorized:
    case pkexecFailed:
        if (throughPkexec)
            co_return StartOutcome::failed(EngineMessage::notAuthorized);
        break;
    // firewallFailed has no case of its own: it ends in startFailed like any unknown status, and
    // the helper's reason is found only in the log line that runHelper wrote.
    default:
        break;
    }
    co_return StartOutcome::failed(EngineMessage::startFailed);
}

// The caller gets no verdict. startDaemon goes on even after a failed stop, and a tunnel that
// still runs then shows up as the start's tunnelRunning status. Either file alone is enough to
// call the helper.
QCoro::Task<> LinuxVpnEngine::stopDaemon(OpenVpnInstall install, QString configName)
{
    // Without root's copy of the profile or a PID file no tunnel runs: no helper, so no prompt.
    if (!QFileInfo::exists(install.pidFilePath(configName)) && !QFileInfo::exists(install.profileFilePath(configName)))
        co_return;
    const ProcessResult result = co_await runHelper(stopVerb, install.user, {});
    if (result.started && !result.crashed && result.exitCode == HelperStatus::notOurTunnel)
        logLine(engineName, u"the PID file names no tunnel of this user: nothing to stop"_s, configName);
}
