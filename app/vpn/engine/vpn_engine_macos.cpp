#include "vpn/engine/vpn_engine_macos.h"

#include "platform/process_runner.h"
#include "utilities/diagnostics.h"

#include <QFileInfo>
#include <unistd.h>

namespace {
const QString engineName = QStringLiteral("MacOsVpnEngine");
const QString workingDirectory = QStringLiteral("/Library/Application Support/tolvarin-vpn");
// osascript's answer when the user cancels the password prompt.
const QString userCanceled = QStringLiteral("(-128)");
} // namespace

QStringList defaultMacOpenVpnSearchList()
{
    return {
        QStringLiteral("/opt/homebrew/sbin/openvpn"),
        QStringLiteral("/usr/local/sbin/openvpn"),
        QStringLiteral("/opt/homebrew/bin/openvpn"),
        QStringLiteral("/usr/local/bin/openvpn"),
    };
}

std::optional<OpenVpnMacInstall> OpenVpnMacInstall::find(const OpenVpnMacInstallOptions& options)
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
    const QString home = options.home ? *options.home : qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return std::nullopt;
    OpenVpnMacInstall install;
    install.binaryPath = *binary;
    install.configDir = home + workingDirectory + QStringLiteral("/config");
    install.runBase = options.runBase;
    install.user = options.uid.value_or(::getuid());
    install.runOwner = options.runOwner;
    return install;
}

QString OpenVpnMacInstall::connectCommand(const StartScriptInput& input)
{
    return statementFor(OpenVpnShell::startScript(input));
}

QString OpenVpnMacInstall::disconnectCommand(const QString& configName) const
{
    return statementFor(OpenVpnShell::stopScript(*this, configName));
}

QString OpenVpnMacInstall::statementFor(const QString& script)
{
    return QStringLiteral("do shell script \"") + _appleScript(script) +
           QStringLiteral("\" with administrator privileges");
}

QString OpenVpnMacInstall::_q(const QString& text)
{
    return OpenVpnShell::quote(text);
}

QString OpenVpnMacInstall::_appleScript(const QString& text)
{
    // Backslashes first, so the ones added for the quotes are not doubled again.
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return escaped;
}

MacOsVpnEngine::MacOsVpnEngine(MacOsVpnEngineOptions options, QObject* parent)
    : OpenVpnEngine(engineName, options.engine, parent)
    , m_installOptions(std::move(options.install))
    , m_osascriptPath(std::move(options.osascriptPath))
{
}

std::optional<OpenVpnInstall> MacOsVpnEngine::findInstall() const
{
    if (std::optional<OpenVpnMacInstall> found = OpenVpnMacInstall::find(m_installOptions))
        return static_cast<OpenVpnInstall>(*found);
    return std::nullopt;
}

QString MacOsVpnEngine::installHint() const
{
    return QStringLiteral("engineInstallMacos");
}

QCoro::Task<OpenVpnEngine::ElevatedOutcome> MacOsVpnEngine::runElevated(QString script)
{
    // Only copies are used after the wait: the engine may be gone by then.
    ProcessRunner* processRunner = runner();
    const QString osascript = m_osascriptPath;
    if (!processRunner) {
        logLine(engineName, QStringLiteral("could not run osascript"), QStringLiteral("no process runner"));
        co_return ElevatedOutcome{};
    }
    const QStringList arguments = {QStringLiteral("-e"), OpenVpnMacInstall::statementFor(script)};
    const ProcessResult result = co_await processRunner->run(osascript, arguments);
    if (!result.started || result.crashed) {
        logLine(engineName, QStringLiteral("could not run osascript"), result.error);
        co_return ElevatedOutcome{};
    }
    const QString output = QString::fromUtf8(result.standardOutput);
    const QString standardError = QString::fromUtf8(result.standardError).trimmed();
    if (result.exitCode == 0)
        co_return ElevatedOutcome{true, false, output, standardError};
    logLine(engineName, QStringLiteral("osascript exited ") + QString::number(result.exitCode), standardError);
    co_return ElevatedOutcome{false, standardError.contains(userCanceled), output, standardError};
}
