/*
 * Starts and stops OpenVPN by handing shell scripts to osascript, which runs them with
 * administrator rights. A start has two halves that share m_prepared: prepareStart builds the
 * script and stages the credentials and profile, then startDaemon runs the script, removes the
 * staged credentials and turns marker texts in the output into an outcome. prepareStart must
 * therefore come first. While the start is pending, abandonStart can leave a mark file for the
 * script to find. A random id keeps overlapping starts apart, so an older one that returns late
 * does not disturb the newer one's state.
 */
#include "vpn/engine/vpn_engine_macos.h"

#include "platform/process_runner.h"
#include "utilities/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QString engineName = u"MacOsVpnEngine"_s;
const QString workingDirectory = u"/Library/Application Support/tolvarin-vpn"_s;
// osascript's answer when the user cancels the password prompt.
const QString userCanceled = u"(-128)"_s;

// Owner-only from the moment the file exists: an existing file would keep its old mode when
// opened, so it is removed and created anew with 0600 (and never through a planted link).
std::optional<QString> writeOwnerOnly(const QString& path, const QByteArray& content)
{
    // The returned text is an error description; none means the content was written in full.
    QFile::remove(path);
    QFile file(path);
    // NewOnly makes the open fail if something has appeared at the path since the removal, instead
    // of writing into it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return path + u": "_s + file.errorString();
    // write() may only fill Qt's buffer, so the flush is what brings out an error such as a full
    // disk.
    if (file.write(content) != content.size() || !file.flush())
        return path + u": "_s + file.errorString();
    file.close();
    if (file.error() != QFileDevice::NoError)
        return path + u": "_s + file.errorString();
    return std::nullopt;
}
} // namespace

QStringList defaultMacOpenVpnSearchList()
{
    // The order decides between several installations, since find() takes the first file that
    // exists: sbin comes before bin, and within each /opt/homebrew before /usr/local.
    return {
        u"/opt/homebrew/sbin/openvpn"_s,
        u"/usr/local/sbin/openvpn"_s,
        u"/opt/homebrew/bin/openvpn"_s,
        u"/usr/local/bin/openvpn"_s,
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
    // The environment is read only when the options give no home; an unset HOME reads as empty and
    // ends in none.
    const QString home = options.home ? *options.home : qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return std::nullopt;
    OpenVpnMacInstall install;
    install.binaryPath = *binary;
    install.configDir = home + workingDirectory + u"/config"_s;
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

// This adds the AppleScript layer of quoting only. Values inside the script must already be quoted
// for the shell, as the two are undone one after the other.
QString OpenVpnMacInstall::statementFor(const QString& script)
{
    return u"do shell script \""_s + _appleScript(script) + u"\" with administrator privileges"_s;
}

QString OpenVpnMacInstall::_q(const QString& text)
{
    return OpenVpnShell::quote(text);
}

QString OpenVpnMacInstall::_appleScript(const QString& text)
{
    // Backslashes first, so the ones added for the quotes are not doubled again.
    QString escaped = text;
    // For example, say "a\b" becomes say \"a\\b\". In the other order each quote would end up as
    // \\", which closes the AppleScript string early.
    escaped.replace(u'\\', u"\\\\"_s);
    escaped.replace(u'"', u"\\\""_s);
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
    // The cast to the base drops nothing, because OpenVpnMacInstall adds functions and no data.
    if (std::optional<OpenVpnMacInstall> found = OpenVpnMacInstall::find(m_installOptions))
        return static_cast<OpenVpnInstall>(*found);
    return std::nullopt;
}

QString MacOsVpnEngine::installHint() const
{
    return u"engineInstallMacos"_s;
}

std::optional<QString> MacOsVpnEngine::prepareStart(const OpenVpnInstall& install, const StartPlan& plan)
{
    const QString startId = QString::number(QRandomGenerator::system()->generate64(), 16);
    // The script and the texts to be staged come from one call and belong together: the start is
    // refused when the staged files no longer match.
    m_prepared = scriptedStart(install, plan, startId);
    if (!QDir().mkpath(install.configDir)) {
        logLine(engineName, u"could not create directories"_s, u"cannot create "_s + install.configDir);
        return EngineMessage::directoriesFailed;
    }
    const QString stagedAuth = install.stagedAuthPath(plan.configName);
    std::optional<QString> writeError = writeOwnerOnly(stagedAuth, m_prepared.authText);
    if (!writeError)
        writeError = writeOwnerOnly(install.stagedProfilePath(plan.configName), m_prepared.profileText);
    if (writeError) {
        // The credentials are written first, so they may already be on disk when the profile
        // fails; they must not stay behind for a start that will not happen.
        QFile::remove(stagedAuth);
        logLine(engineName, u"could not write the config"_s, *writeError);
        return EngineMessage::writeFailed;
    }
    // Set only once both files are written, so a preparation that failed never becomes the pending
    // start.
    m_pendingStart = PendingStart{startId, install.abandonedMarkPath(plan.configName, startId)};
    m_latestStartId = startId;
    return std::nullopt;
}

bool MacOsVpnEngine::abandonStart()
{
    // False tells the caller that no start was waiting, so there was nothing to abandon.
    if (!m_pendingStart)
        return false;
    // The start script looks for this mark right before it would launch OpenVPN.
    QFile mark(m_pendingStart->abandonedMark);
    // Opening for writing creates the file; it stays empty, as nothing is written to it.
    if (!mark.open(QIODevice::WriteOnly))
        logLine(engineName, u"could not mark a start as abandoned"_s, mark.errorString());
    m_pendingStart.reset();
    return true;
}

QCoro::Task<OpenVpnEngine::StartOutcome> MacOsVpnEngine::startDaemon(OpenVpnInstall install, StartPlan plan)
{
    QPointer self(this);
    // Copied before the wait, because another prepareStart may replace m_prepared while the
    // password prompt is open.
    const QString startId = m_prepared.startId;
    const QString stagedAuth = install.stagedAuthPath(plan.configName);
    const QString mark = install.abandonedMarkPath(plan.configName, startId);
    const ElevatedOutcome outcome = co_await runElevated(m_prepared.script);
    // Root has its own copy by now, or never will: the user's folder keeps no credentials.
    if (!self || m_latestStartId == startId)
        QFile::remove(stagedAuth);
    QFile::remove(mark);
    if (!self)
        co_return StartOutcome{};
    // If start A returns after start B was prepared, the ids differ and B stays pending, so it can
    // still be abandoned.
    if (m_pendingStart && m_pendingStart->startId == startId)
        m_pendingStart.reset();
    // Success alone is not enough: the output is also searched for the abandoned marker, and a
    // start that carries it is not reported as started.
    if (outcome.succeeded && !outcome.output.contains(QLatin1StringView(OpenVpnShell::abandonedMarker))) {
        if (outcome.output.contains(QLatin1StringView(OpenVpnShell::groupReadableMarker)))
            co_return StartOutcome::started(u"no private group and no ACL for this user: the tunnel's "
                                            "log and PID file are readable by its primary group"_s);
        co_return StartOutcome::started();
    }
    // ElevatedOutcome carries no exit status, so the script's refusals are recognised by marker
    // texts within standard error.
    if (outcome.errors.contains(QLatin1StringView(OpenVpnShell::mismatchMarker))) {
        co_return StartOutcome::failed(EngineMessage::changedBeforeStart,
                                       u"the staged files changed before the start; nothing was started"_s);
    }
    if (outcome.errors.contains(QLatin1StringView(OpenVpnShell::unsafeProgramMarker))) {
        co_return StartOutcome::failed(EngineMessage::unsafeProgram,
                                       u"others could change the OpenVPN program or a folder on the "
                                       "way to it; nothing was started"_s,
                                       install.binaryPath);
    }
    // All other failures share this message, whether the prompt was cancelled or the script
    // failed; readLog is what tells them apart.
    StartOutcome failed = StartOutcome::failed(EngineMessage::notAuthorized);
    // Not refused at the prompt: OpenVPN itself may have refused the profile, and its log says.
    failed.readLog = !outcome.refused;
    co_return failed;
}

// The outcome is dropped: a failed or cancelled stop is logged by runElevated, but the caller is
// not told.
QCoro::Task<> MacOsVpnEngine::stopDaemon(OpenVpnInstall install, QString configName)
{
    co_await runElevated(OpenVpnShell::stopScript(install, configName));
}

QCoro::Task<MacOsVpnEngine::ElevatedOutcome> MacOsVpnEngine::runElevated(QString script)
{
    // Only copies are used after the wait: the engine may be gone by then.
    ProcessRunner* processRunner = runner();
    const QString osascript = m_osascriptPath;
    if (!processRunner) {
        logLine(engineName, u"could not run osascript"_s, u"no process runner"_s);
        co_return ElevatedOutcome{};
    }
    const QStringList arguments = {u"-e"_s, OpenVpnMacInstall::statementFor(script)};
    const ProcessResult result = co_await processRunner->run(osascript, arguments);
    if (!result.started || result.crashed) {
        logLine(engineName, u"could not run osascript"_s, result.error);
        co_return ElevatedOutcome{};
    }
    const QString output = QString::fromUtf8(result.standardOutput);
    const QString standardError = QString::fromUtf8(result.standardError).trimmed();
    if (result.exitCode == 0)
        co_return ElevatedOutcome{true, false, output, standardError};
    logLine(engineName, u"osascript exited "_s + QString::number(result.exitCode), standardError);
    // Only the error number is matched, not the wording around it. Any other failure leaves
    // refused false, which makes startDaemon ask for the log to be read.
    co_return ElevatedOutcome{false, standardError.contains(userCanceled), output, standardError};
}
