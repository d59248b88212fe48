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

using namespace Qt::StringLiterals;

namespace {
// Single-quotes a string for sh.
QString q(const QString& text)
{
    // Inside single quotes sh has no escape, so each apostrophe closes the string, adds a quoted
    // one and reopens it: it's becomes 'it'\''s'.
    QString escaped = text;
    escaped.replace(u'\'', u"'\\''"_s);
    return u'\'' + escaped + u'\'';
}

const QString daemonFlag = u"--stand-in-daemon"_s;
} // namespace

QString shellLogLine(const QString& text)
{
    return u"echo "_s + q(u"2026-12-15 10:00:00 "_s + text) + u" >> \"$log\"\n"_s;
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

// An unreadable file and an empty one both give an empty string. The callers here rely on that for
// files not written yet and for /proc entries of processes that are gone.
QString readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool processRuns(qint64 pid)
{
    QFile status(u"/proc/%1/stat"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // "pid (comm) S ...": the state follows the last parenthesis.
    const QByteArray text = status.readAll();
    // The command name may itself contain a parenthesis, so the search runs from the end: in "7
    // (a) b) S 1" the state is two past the last one. Zombies (Z) and dead processes (X) count as
    // not running.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
}

// Takes who as uid:gid with optional further groups; "501:20:12:61" becomes --reuid=501 --regid=20
// --groups=12,61. At least uid and gid must be present. The open happens in a child shell because
// the identity has to change without affecting the test process. The append probe writes no bytes
// but creates the file if it doesn't exist and the directory allows it.
bool canOpenAs(const QString& who, const QString& path, QIODevice::OpenMode mode)
{
    const QStringList ids = who.split(u':');
    const QString open = mode & QIODevice::Append ? u": >> \"$1\""_s : u"/bin/cat < \"$1\""_s;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(u"/usr/bin/setpriv"_s, {u"--reuid="_s + ids.at(0), u"--regid="_s + ids.at(1),
                                          ids.size() > 2 ? u"--groups="_s + ids.mid(2).join(u',') : u"--clear-groups"_s,
                                          u"/bin/sh"_s, u"-c"_s, open, u"sh"_s, path});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

StandInLab::StandInLab()
{
    QDir().mkpath(path(u"run"_s));
}

StandInLab::~StandInLab()
{
    // Must happen in the destructor body, while m_dir and the pid files under it are still there
    // to be searched.
    killDaemons();
}

QString StandInLab::home() const
{
    // The space and the apostrophe make any path under here fall apart in a shell command that
    // doesn't quote it properly.
    return path(u"Home Dir's"_s);
}

QString StandInLab::runBase() const
{
    return path(u"run/tolvarin-vpn"_s);
}

QString StandInLab::openVpnPath() const
{
    return path(u"bin dir/openvpn"_s);
}

void StandInLab::writeOpenVpn(const OpenVpnScenario& scenario)
{
    // One script plays two roles. Called normally, it logs its arguments, picks out the log,
    // config and pid paths, starts itself again in the background with daemonFlag and writes that
    // child's pid. Called with the flag, it is the daemon and lives for about 300 seconds unless
    // stopped. It waits on a background sleep because sh would otherwise delay the TERM trap until
    // the sleep ended. Both scenario texts are spliced in raw, so each non-empty one must end in a
    // newline.
    const QString script =
        u"#!/bin/sh\n"
        "# Stand-in openvpn for the engine tests.\n"
        "if [ \"$1\" = "_s +
        daemonFlag +
        u" ]; then\n"
        "    log=$2\n"
        "    trap 'echo \"2026-12-15 10:00:09 SIGTERM[hard,] received, process exiting\" >> \"$log\"; exit 0' "
        "TERM\n"_s +
        scenario.daemonBody +
        u"    n=0\n"
        "    while [ $n -lt 300 ]; do sleep 1 & wait $!; n=$((n + 1)); done\n"
        "    exit 0\n"
        "fi\n"
        "printf '%s\\0' \"$@\" >> "_s +
        q(path(u"openvpn.args"_s)) +
        u"\n"
        "printf '\\n' >> "_s +
        q(path(u"openvpn.args"_s)) +
        u"\n"
        "log=; pid=; config=\n"
        "while [ $# -gt 0 ]; do\n"
        "    case \"$1\" in\n"
        "        --log) log=$2; shift ;;\n"
        "        --config) config=$2; shift ;;\n"
        "        --writepid) pid=$2; shift ;;\n"
        "    esac\n"
        "    shift\n"
        "done\n"_s +
        scenario.beforeDaemon + u"\"$0\" "_s + daemonFlag +
        u" \"$log\" --config \"$config\" </dev/null >/dev/null 2>&1 &\n"
        "echo $! > \"$pid\"\n"
        "exit 0\n"_s;
    writeExecutable(openVpnPath(), script);
}

QList<QStringList> StandInLab::openVpnRuns() const
{
    QList<QStringList> runs;
    const QString text = readTextFile(path(u"openvpn.args"_s));
    for (const QString& run : text.split(u"\n"_s, Qt::SkipEmptyParts)) {
        QStringList arguments = run.split(QChar(0));
        // Every argument ends in NUL, so the split leaves one empty piece at the end. Only that
        // one is dropped, which keeps a genuinely empty last argument.
        if (!arguments.isEmpty() && arguments.last().isEmpty())
            arguments.removeLast();
        runs.append(arguments);
    }
    return runs;
}

// The wrapper bakes the behaviour in as fixed flags and passes the caller's own arguments after
// --, so the fake never mistakes them for its options.
QString StandInLab::writeElevator(const ElevatorBehaviour& behaviour)
{
    QString flags = u" --as osascript --record "_s + q(path(u"prompts"_s));
    if (behaviour.refuse)
        flags += u" --refuse"_s;
    if (behaviour.holdStarts)
        flags += u" --hold-start "_s + q(path(u"release-starts"_s));
    const QString wrapper = path(u"bin dir/osascript"_s);
    writeExecutable(wrapper,
                    u"#!/bin/sh\nexec "_s + q(QStringLiteral(TOLVARIN_FAKE_ELEVATOR)) + flags + u" -- \"$@\"\n"_s);
    return wrapper;
}

QStringList StandInLab::prompts() const
{
    QStringList scripts = readTextFile(path(u"prompts"_s)).split(QChar(0));
    if (!scripts.isEmpty() && scripts.last().isEmpty())
        scripts.removeLast();
    return scripts;
}

void StandInLab::releaseStarts()
{
    // The waiting elevator tests only that the file exists, so empty content is enough.
    writeTextFile(path(u"release-starts"_s), QString());
}

// Describes the same binary, run base, user and owner that makeEngine configures; change the two
// together.
OpenVpnInstall StandInLab::install() const
{
    OpenVpnInstall install;
    install.binaryPath = openVpnPath();
    install.configDir = home() + u"/Library/Application Support/tolvarin-vpn/config"_s;
    install.runBase = runBase();
    install.user = standInUid;
    install.runOwner = ::geteuid();
    return install;
}

std::unique_ptr<OpenVpnEngine> StandInLab::makeEngine(const ElevatorBehaviour& behaviour, OpenVpnEngineOptions options)
{
    MacOsVpnEngineOptions mac;
    mac.install.searchList = {path(u"missing/openvpn"_s), openVpnPath()};
    mac.install.home = home();
    mac.install.runBase = runBase();
    mac.install.uid = standInUid;
    mac.install.runOwner = ::geteuid();
    mac.osascriptPath = writeElevator(behaviour);
    mac.engine = std::move(options);
    return std::make_unique<MacOsVpnEngine>(std::move(mac));
}

// Starts the daemon role directly, without the launcher or an elevator, and returns 0 if the start
// fails. With asUser, the number serves as both uid and gid; setpriv replaces itself with the
// program, so pid still names the daemon.
qint64 StandInLab::startDaemon(const QString& logPath, const QString& configPath, std::optional<uint> asUser)
{
    qint64 pid = 0;
    const QStringList arguments = {daemonFlag, logPath, u"--config"_s, configPath};
    const bool started =
        asUser ? QProcess::startDetached(u"/usr/bin/setpriv"_s,
                                         QStringList{u"--reuid=%1"_s.arg(*asUser), u"--regid=%1"_s.arg(*asUser),
                                                     u"--clear-groups"_s, openVpnPath()} +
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
    // After ten seconds the wait ends without an error and the pid is returned anyway.
    while (!readTextFile(u"/proc/%1/cmdline"_s.arg(pid)).contains(configPath) && waited.elapsed() < 10000)
        QThread::msleep(5);
    return pid;
}

void StandInLab::killDaemons()
{
    QList<qint64> pids = m_daemons;
    QDirIterator it(m_dir.path(), {u"*.pid"_s}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        bool ok = false;
        const qint64 pid = readTextFile(it.next()).trimmed().toLongLong(&ok);
        if (ok && pid > 0)
            pids.append(pid);
    }
    for (const qint64 pid : pids) {
        // Only stand-ins of this lab: their command line names its openvpn.
        const QString command = readTextFile(u"/proc/%1/cmdline"_s.arg(pid));
        // SIGKILL can't be trapped, so the daemon ends at once and adds no exit line to its log.
        if (processRuns(pid) && command.contains(openVpnPath()))
            ::kill(pid_t(pid), SIGKILL);
    }
    m_daemons.clear();
}
