#include "vpn/engine/vpn_engine_linux.h"

#include "platform/platform.h"
#include "utilities/diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <unistd.h>

namespace {
const QString engineName = QStringLiteral("LinuxVpnEngine");
const QString workingDirectory = QStringLiteral("/tolvarin-vpn");
// pkexec's statuses for a refused or failed authorisation (and no agent to ask).
constexpr int pkexecNotAuthorized = 126;
constexpr int pkexecFailed = 127;

QCoro::Task<bool> askRunsAsRoot(ProcessRunner* runner, QString idPath)
{
    if (!runner)
        co_return false;
    const QStringList arguments = {QStringLiteral("-u")};
    const ProcessResult result = co_await runner->run(idPath, arguments);
    co_return result.started && !result.crashed && result.exitCode == 0 && result.standardOutput.trimmed() == "0";
}
} // namespace

std::optional<QString> OpenVpnLinuxInstall::dataHomeFrom(const QString& xdgDataHome, const QString& home)
{
    if (!xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome))
        return xdgDataHome;
    if (home.isEmpty())
        return std::nullopt;
    return home + QStringLiteral("/.local/share");
}

std::optional<OpenVpnLinuxInstall> OpenVpnLinuxInstall::find(const OpenVpnLinuxInstallOptions& options)
{
    std::optional<QString> binary;
    for (const QString& candidate : options.searchList) {
        if (QFileInfo(candidate).isFile()) {
            binary = candidate;
            break;
        }
    }
    if (!binary)
        return std::nullopt;
    const std::optional<QString> dataHome =
        options.dataHome ? options.dataHome
                         : dataHomeFrom(qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("HOME"));
    if (!dataHome || dataHome->isEmpty())
        return std::nullopt;
    OpenVpnLinuxInstall install;
    install.binaryPath = *binary;
    install.configDir = *dataHome + workingDirectory + QStringLiteral("/config");
    install.runBase = options.runBase;
    install.user = options.uid.value_or(::getuid());
    install.runOwner = options.runOwner;
    return install;
}

QString OpenVpnLinuxInstall::disconnectScript(const QString& configName) const
{
    return OpenVpnShell::stopScript(*this, configName);
}

LinuxVpnEngine::LinuxVpnEngine(LinuxVpnEngineOptions options, QObject* parent)
    : OpenVpnEngine(engineName, options.engine, parent)
    , m_installOptions(std::move(options.install))
    , m_pkexecPath(std::move(options.pkexecPath))
    , m_shellPath(std::move(options.shellPath))
    , m_idPath(std::move(options.idPath))
    , m_runsAsRoot(options.runsAsRoot)
    , m_elevationAction(std::move(options.elevationAction))
{
}

std::optional<OpenVpnInstall> LinuxVpnEngine::findInstall() const
{
    if (std::optional<OpenVpnLinuxInstall> found = OpenVpnLinuxInstall::find(m_installOptions))
        return static_cast<OpenVpnInstall>(*found);
    return std::nullopt;
}

QString LinuxVpnEngine::installHint() const
{
    return QStringLiteral("engineInstallLinux");
}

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
    const ElevationCheck answer = co_await authority->check(m_elevationAction);
    // Refused, or not known: pkexec may still prompt (or fail) when it asks itself.
    co_return answer != ElevationCheck::authorized;
}

QCoro::Task<OpenVpnEngine::ElevatedOutcome> LinuxVpnEngine::runElevated(QString script)
{
    QPointer self(this);
    ProcessRunner* processRunner = runner();
    const bool root = co_await runsAsRoot();
    if (!self)
        co_return ElevatedOutcome{};
    // Only copies are used after the next wait: the engine may be gone by then.
    const QString program = root ? m_shellPath : m_pkexecPath;
    const QString name = root ? QStringLiteral("sh") : QStringLiteral("pkexec");
    const QStringList arguments =
        root ? QStringList{QStringLiteral("-c"), script} : QStringList{m_shellPath, QStringLiteral("-c"), script};
    if (!processRunner) {
        logLine(engineName, QStringLiteral("could not run ") + name, QStringLiteral("no process runner"));
        co_return ElevatedOutcome{};
    }
    const ProcessResult result = co_await processRunner->run(program, arguments);
    if (!result.started || result.crashed) {
        logLine(engineName, QStringLiteral("could not run ") + name, result.error);
        co_return ElevatedOutcome{};
    }
    const QString output = QString::fromUtf8(result.standardOutput);
    const QString standardError = QString::fromUtf8(result.standardError).trimmed();
    if (result.exitCode == 0)
        co_return ElevatedOutcome{true, false, output, standardError};
    logLine(engineName, name + QStringLiteral(" exited ") + QString::number(result.exitCode), standardError);
    const bool refused = !root && (result.exitCode == pkexecNotAuthorized || result.exitCode == pkexecFailed);
    co_return ElevatedOutcome{false, refused, output, standardError};
}
