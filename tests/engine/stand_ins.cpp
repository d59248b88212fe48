#include "stand_ins.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {
// Single-quotes a string for sh.
QString q(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + escaped + u'\'';
}

const QString daemonFlag = QStringLiteral("--stand-in-daemon");
} // namespace

QString shellLogLine(const QString& text)
{
    return QStringLiteral("echo ") + q(QStringLiteral("2026-12-15 10:00:00 ") + text) +
           QStringLiteral(" >> \"$log\"\n");
}

void writeTextFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(text.toUtf8());
}

void writeExecutable(const QString& path, const QString& text)
{
    writeTextFile(path, text);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
}

QString readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool processRuns(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // "pid (comm) S ...": the state follows the last parenthesis.
    const QByteArray text = status.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
}

bool canOpenAs(const QString& who, const QString& path, QIODevice::OpenMode mode)
{
    const QStringList ids = who.split(u':');
    const QString open = mode & QIODevice::Append ? QStringLiteral(": >> \"$1\"") : QStringLiteral("/bin/cat < \"$1\"");
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(
        QStringLiteral("/usr/bin/setpriv"),
        {QStringLiteral("--reuid=") + ids.at(0), QStringLiteral("--regid=") + ids.at(1),
         ids.size() > 2 ? QStringLiteral("--groups=") + ids.mid(2).join(u',') : QStringLiteral("--clear-groups"),
         QStringLiteral("/bin/sh"), QStringLiteral("-c"), open, QStringLiteral("sh"), path});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

StandInLab::StandInLab()
{
    QDir().mkpath(path(QStringLiteral("run")));
}

StandInLab::~StandInLab()
{
    killDaemons();
}

QString StandInLab::home() const
{
    return path(QStringLiteral("Home Dir's"));
}

QString StandInLab::runBase() const
{
    return path(QStringLiteral("run/tolvarin-vpn"));
}

QString StandInLab::openVpnPath() const
{
    return path(QStringLiteral("bin dir/openvpn"));
}

void StandInLab::writeOpenVpn(const OpenVpnScenario& scenario)
{
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "# Stand-in openvpn for the engine tests.\n"
                       "if [ \"$1\" = ") +
        daemonFlag +
        QStringLiteral(
            " ]; then\n"
            "    log=$2\n"
            "    trap 'echo \"2026-12-15 10:00:09 SIGTERM[hard,] received, process exiting\" >> \"$log\"; exit 0' "
            "TERM\n") +
        scenario.daemonBody +
        QStringLiteral("    n=0\n"
                       "    while [ $n -lt 300 ]; do sleep 1 & wait $!; n=$((n + 1)); done\n"
                       "    exit 0\n"
                       "fi\n"
                       "printf '%s\\0' \"$@\" >> ") +
        q(path(QStringLiteral("openvpn.args"))) +
        QStringLiteral("\n"
                       "printf '\\n' >> ") +
        q(path(QStringLiteral("openvpn.args"))) +
        QStringLiteral("\n"
                       "log=; pid=; config=\n"
                       "while [ $# -gt 0 ]; do\n"
                       "    case \"$1\" in\n"
                       "        --log) log=$2; shift ;;\n"
                       "        --config) config=$2; shift ;;\n"
                       "        --writepid) pid=$2; shift ;;\n"
                       "    esac\n"
                       "    shift\n"
                       "done\n") +
        scenario.beforeDaemon + QStringLiteral("\"$0\" ") + daemonFlag +
        QStringLiteral(" \"$log\" --config \"$config\" </dev/null >/dev/null 2>&1 &\n"
                       "echo $! > \"$pid\"\n"
                       "exit 0\n");
    writeExecutable(openVpnPath(), script);
}

QList<QStringList> StandInLab::openVpnRuns() const
{
    QList<QStringList> runs;
    const QString text = readTextFile(path(QStringLiteral("openvpn.args")));
    for (const QString& run : text.split(QStringLiteral("\n"), Qt::SkipEmptyParts)) {
        QStringList arguments = run.split(QChar(0));
        if (!arguments.isEmpty() && arguments.last().isEmpty())
            arguments.removeLast();
        runs.append(arguments);
    }
    return runs;
}

QString StandInLab::writeElevator(const ElevatorBehaviour& behaviour)
{
    QString flags = QStringLiteral(" --as osascript --record ") + q(path(QStringLiteral("prompts")));
    if (behaviour.refuse)
        flags += QStringLiteral(" --refuse");
    if (behaviour.holdStarts)
        flags += QStringLiteral(" --hold-start ") + q(path(QStringLiteral("release-starts")));
    const QString wrapper = path(QStringLiteral("bin dir/osascript"));
    writeExecutable(wrapper, QStringLiteral("#!/bin/sh\nexec ") + q(QStringLiteral(TOLVARIN_FAKE_ELEVATOR)) + flags +
                                 QStringLiteral(" -- \"$@\"\n"));
    return wrapper;
}

QStringList StandInLab::prompts() const
{
    QStringList scripts = readTextFile(path(QStringLiteral("prompts"))).split(QChar(0));
    if (!scripts.isEmpty() && scripts.last().isEmpty())
        scripts.removeLast();
    return scripts;
}

void StandInLab::releaseStarts()
{
    writeTextFile(path(QStringLiteral("release-starts")), QString());
}

OpenVpnInstall StandInLab::install() const
{
    OpenVpnInstall install;
    install.binaryPath = openVpnPath();
    install.configDir = home() + QStringLiteral("/Library/Application Support/tolvarin-vpn/config");
    install.runBase = runBase();
    install.user = standInUid;
    install.runOwner = ::geteuid();
    return install;
}

std::unique_ptr<OpenVpnEngine> StandInLab::makeEngine(const ElevatorBehaviour& behaviour, OpenVpnEngineOptions options)
{
    MacOsVpnEngineOptions mac;
    mac.install.searchList = {path(QStringLiteral("missing/openvpn")), openVpnPath()};
    mac.install.home = home();
    mac.install.runBase = runBase();
    mac.install.uid = standInUid;
    mac.install.runOwner = ::geteuid();
    mac.osascriptPath = writeElevator(behaviour);
    mac.engine = std::move(options);
    return std::make_unique<MacOsVpnEngine>(std::move(mac));
}

qint64 StandInLab::startDaemon(const QString& logPath, const QString& configPath, std::optional<uint> asUser)
{
    qint64 pid = 0;
    const QStringList arguments = {daemonFlag, logPath, QStringLiteral("--config"), configPath};
    const bool started = asUser ? QProcess::startDetached(QStringLiteral("/usr/bin/setpriv"),
                                                          QStringList{QStringLiteral("--reuid=%1").arg(*asUser),
                                                                      QStringLiteral("--regid=%1").arg(*asUser),
                                                                      QStringLiteral("--clear-groups"), openVpnPath()} +
                                                              arguments,
                                                          QString(), &pid)
                                : QProcess::startDetached(openVpnPath(), arguments, QString(), &pid);
    if (!started)
        return 0;
    m_daemons.append(pid);
    // The id is known before the program is: until its exec, the process still shows this
    // test's arguments, and a stop that looks for the profile path there would pass it by.
    QElapsedTimer waited;
    waited.start();
    while (!readTextFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(configPath) && waited.elapsed() < 10000)
        QThread::msleep(5);
    return pid;
}

void StandInLab::killDaemons()
{
    QList<qint64> pids = m_daemons;
    QDirIterator it(m_dir.path(), {QStringLiteral("*.pid")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        bool ok = false;
        const qint64 pid = readTextFile(it.next()).trimmed().toLongLong(&ok);
        if (ok && pid > 0)
            pids.append(pid);
    }
    for (const qint64 pid : pids) {
        // Only stand-ins of this lab: their command line names its openvpn.
        const QString command = readTextFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (processRuns(pid) && command.contains(openVpnPath()))
            ::kill(pid_t(pid), SIGKILL);
    }
    m_daemons.clear();
}
