#include "openvpn_install.h"

namespace {
// Absolute paths that exist on macOS and on Debian (merged /usr) alike.
const QString mkdirTool = QStringLiteral("/bin/mkdir");
const QString findTool = QStringLiteral("/usr/bin/find");
const QString headTool = QStringLiteral("/usr/bin/head");
const QString opensslTool = QStringLiteral("/usr/bin/openssl");
const QString rmTool = QStringLiteral("/bin/rm");
const QString catTool = QStringLiteral("/bin/cat");
const QString psTool = QStringLiteral("/bin/ps");
const QString sleepTool = QStringLiteral("/bin/sleep");

// Copies larger than these are cut, so a staged file that never ends cannot fill root's disk.
constexpr int maxProfileBytes = 1024 * 1024;
constexpr int maxAuthBytes = 64 * 1024;

QString fileIn(const QString& dir, const QString& configName, const QString& extension)
{
    return dir + u'/' + configName + extension;
}

// Sends the default signal to the process named in $1's file when it is a plain decimal id of
// a live OpenVPN: the id never reaches kill as "-1" or a list.
QString stopDaemonNamedIn(const QString& pidVariable)
{
    return QStringLiteral("o=$(") + catTool + QStringLiteral(" \"") + pidVariable +
           QStringLiteral("\" 2>/dev/null); case \"$o\" in ''|*[!0-9]*) ;; *) case \"$(") + psTool +
           QStringLiteral(" -p \"$o\" -o comm= 2>/dev/null)\" in *openvpn*) kill \"$o\" 2>/dev/null");
}

QString digestCheck(const QString& fileVariable, const QByteArray& digest)
{
    const QString hex = QString::fromLatin1(digest);
    // openssl prints "SHA2-256(stdin)= HEX", "(stdin)= HEX" or HEX alone, by version.
    return QStringLiteral("h=$(") + opensslTool + QStringLiteral(" dgst -sha256 < \"") + fileVariable +
           QStringLiteral("\") && case \"$h\" in *' ") + hex + QStringLiteral("'|'") + hex +
           QStringLiteral("') ;; *) false;; esac");
}
} // namespace

QString OpenVpnInstall::stagedProfilePath(const QString& configName) const
{
    return fileIn(configDir, configName, QStringLiteral(".ovpn"));
}

QString OpenVpnInstall::stagedAuthPath(const QString& configName) const
{
    return fileIn(configDir, configName, QStringLiteral(".auth"));
}

QString OpenVpnInstall::abandonedMarkPath(const QString& configName, const QString& startId) const
{
    return fileIn(configDir, configName, u'.' + startId + QStringLiteral(".abandoned"));
}

QString OpenVpnInstall::profileFilePath(const QString& configName) const
{
    return fileIn(runDir, configName, QStringLiteral(".ovpn"));
}

QString OpenVpnInstall::authFilePath(const QString& configName) const
{
    return fileIn(runDir, configName, QStringLiteral(".auth"));
}

QString OpenVpnInstall::logFilePath(const QString& configName) const
{
    return fileIn(runDir, configName, QStringLiteral(".log"));
}

QString OpenVpnInstall::pidFilePath(const QString& configName) const
{
    return fileIn(runDir, configName, QStringLiteral(".pid"));
}

namespace OpenVpnShell {

QString quote(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + escaped + u'\'';
}

QString startScript(const StartScriptInput& input)
{
    const OpenVpnInstall& in = input.install;
    const QString& n = input.configName;
    QString s;
    s += QStringLiteral("umask 077\n");
    // Root writes only into directories that are real, root's own and writable by root alone.
    s += QStringLiteral("for d in ") + quote(in.runBase) + u' ' + quote(in.runDir) + QStringLiteral("; do\n");
    s += QStringLiteral("  if [ ! -e \"$d\" ] && [ ! -L \"$d\" ]; then ") + mkdirTool +
         QStringLiteral(" -m 755 \"$d\" || exit 70; fi\n");
    s += QStringLiteral("  [ -n \"$(") + findTool + QStringLiteral(" \"$d\" -prune -type d -user ") +
         QString::number(in.runOwner) +
         QStringLiteral(" -perm 755)\" ] || { echo 'tolvarin-vpn: the run directory is not safe' >&2; exit 70; }\n");
    s += QStringLiteral("done\n");
    s += QStringLiteral("c=") + quote(in.profileFilePath(n)) + QStringLiteral("; a=") + quote(in.authFilePath(n)) +
         QStringLiteral("; l=") + quote(in.logFilePath(n)) + QStringLiteral("; p=") + quote(in.pidFilePath(n)) + u'\n';
    s += rmTool + QStringLiteral(" -f \"$c\" \"$a\" || exit 71\n");
    // The copies are checked, not the staged files, so nothing can change between check and use.
    s += headTool + QStringLiteral(" -c ") + QString::number(maxProfileBytes) + u' ' + quote(in.stagedProfilePath(n)) +
         QStringLiteral(" > \"$c\" && ") + headTool + QStringLiteral(" -c ") + QString::number(maxAuthBytes) + u' ' +
         quote(in.stagedAuthPath(n)) + QStringLiteral(" > \"$a\" && ") +
         digestCheck(QStringLiteral("$c"), input.profileDigest) + QStringLiteral(" && ") +
         digestCheck(QStringLiteral("$a"), input.authDigest) + QStringLiteral(" || { ") + rmTool +
         QStringLiteral(" -f \"$c\" \"$a\"; echo '") + QLatin1StringView(mismatchMarker) +
         QStringLiteral("' >&2; exit 72; }\n");
    s += QStringLiteral("if [ -s \"$p\" ]; then ") + stopDaemonNamedIn(QStringLiteral("$p")) + QStringLiteral("; ") +
         sleepTool + QStringLiteral(" 1;; esac;; esac; fi\n");
    const QString mark = quote(in.abandonedMarkPath(n, input.startId));
    s += QStringLiteral("if [ -e ") + mark + QStringLiteral(" ] || [ -L ") + mark + QStringLiteral(" ]; then ") +
         rmTool + QStringLiteral(" -f \"$c\" \"$a\"; echo '") + QLatin1StringView(abandonedMarker) +
         QStringLiteral("'; exit 0; fi\n");
    // The log and PID file are root's and readable by everyone: the client watches them.
    s += QStringLiteral("umask 022\n");
    s += rmTool + QStringLiteral(" -f \"$l\" \"$p\" && : > \"$l\" && : > \"$p\" || exit 73\n");
    // Later options win: a script directive that slipped through still cannot run a program.
    s += quote(in.binaryPath) +
         QStringLiteral(" --log \"$l\" --config \"$c\" --script-security 1 --verb 3 --writepid \"$p\" --daemon"
                        " || { s=$?; ") +
         rmTool + QStringLiteral(" -f \"$a\"; exit $s; }\n");
    return s;
}

QString stopScript(const OpenVpnInstall& install, const QString& configName)
{
    return QStringLiteral("p=") + quote(install.pidFilePath(configName)) + QStringLiteral("; ") +
           stopDaemonNamedIn(QStringLiteral("$p")) + QStringLiteral(";; esac;; esac; ") + rmTool +
           QStringLiteral(" -f ") + quote(install.authFilePath(configName)) + u' ' +
           quote(install.profileFilePath(configName)) + QStringLiteral("; exit 0");
}

} // namespace OpenVpnShell
