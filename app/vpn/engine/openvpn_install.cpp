#include "vpn/engine/openvpn_install.h"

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
const QString readlinkTool = QStringLiteral("/usr/bin/readlink");
const QString idTool = QStringLiteral("/usr/bin/id");
const QString awkTool = QStringLiteral("/usr/bin/awk");
const QString chgrpTool = QStringLiteral("/usr/bin/chgrp");
const QString chmodTool = QStringLiteral("/bin/chmod");
// Debian's alone: used only when present.
const QString getentTool = QStringLiteral("/usr/bin/getent");
const QString setfaclTool = QStringLiteral("/usr/bin/setfacl");

// Copies larger than these are cut, so a staged file that never ends cannot fill root's disk.
constexpr int maxProfileBytes = 1024 * 1024;
constexpr int maxAuthBytes = 64 * 1024;
// More links than this on the way to the program is a loop.
constexpr int maxLinks = 40;

QString fileIn(const QString& dir, const QString& configName, const QString& extension)
{
    return dir + u'/' + configName + extension;
}

// Sends the default signal to the process named in $p's file when it is a plain decimal id of
// a process of root's whose arguments name the profile $c: the id never reaches kill as "-1" or
// a list, and another configuration's OpenVPN or a user's program is left alone. ps shows the
// arguments as they are: run directories and configuration names are ASCII.
QString stopOurDaemon()
{
    return QStringLiteral("o=$(") + catTool +
           QStringLiteral(" \"$p\" 2>/dev/null); case \"$o\" in ''|*[!0-9]*) ;; *) r=$(") + psTool +
           QStringLiteral(" -ww -o uid= -o args= -p \"$o\" 2>/dev/null); r=${r#\"${r%%[! ]*}\"}; case \"$r\" in "
                          "\"0 \"*\" --config $c \"*|\"0 \"*\" --config $c\") kill \"$o\" 2>/dev/null");
}

QString digestCheck(const QString& fileVariable, const QByteArray& digest)
{
    const QString hex = QString::fromLatin1(digest);
    // openssl prints "SHA2-256(stdin)= HEX", "(stdin)= HEX" or HEX alone, by version.
    return QStringLiteral("h=$(") + opensslTool + QStringLiteral(" dgst -sha256 < \"") + fileVariable +
           QStringLiteral("\") && case \"$h\" in *' ") + hex + QStringLiteral("'|'") + hex +
           QStringLiteral("') ;; *) false;; esac");
}

// Sets $n and $g to the user's name and primary group, from the system's own databases.
QString userLookup(uint user)
{
    const QString uid = QString::number(user);
    return QStringLiteral("n=$(") + idTool + QStringLiteral(" -un ") + uid + QStringLiteral(") && g=$(") + idTool +
           QStringLiteral(" -g ") + uid + QStringLiteral(") || { echo 'tolvarin-vpn: uid ") + uid +
           QStringLiteral(" is not a user of this system' >&2; exit 75; }\n");
}

// Sets $b to the program with every link on the way resolved, walking down from / one name at a
// time, when no one but root and the user can change the program or any folder or link met on
// the way (a sticky folder of root's, like /tmp, lets nobody move what others put in it).
QString programCheck(const OpenVpnInstall& in)
{
    const QString owners = QStringLiteral("\\( -user 0 -o -user ") + QString::number(in.user) + QStringLiteral(" \\)");
    QString s;
    s += QStringLiteral("b=$(cd / || exit 1\n");
    s += QStringLiteral("  safe() { [ -n \"$(") + findTool + QStringLiteral(" \"$1\" -prune ") + owners +
         QStringLiteral(" \\( ! -perm -0020 ! -perm -0002 -o -type d -perm -1000 -user 0 \\))\" ]; }\n");
    s += QStringLiteral("  s=") + OpenVpnShell::quote(in.binaryPath) + QStringLiteral("; k=0; safe . || exit 1\n");
    s += QStringLiteral("  while [ -n \"$s\" ]; do\n");
    s += QStringLiteral("    e=${s%%/*}; case \"$s\" in */*) s=${s#*/};; *) s=;; esac\n");
    s += QStringLiteral("    case \"$e\" in ''|.) continue;; esac\n");
    s += QStringLiteral("    if [ -L \"./$e\" ]; then\n");
    s += QStringLiteral("      k=$((k + 1)); [ \"$k\" -le ") + QString::number(maxLinks) +
         QStringLiteral(" ] || exit 1\n");
    // The x keeps a final line feed of the target, which $(...) would drop.
    s += QStringLiteral("      t=$(") + readlinkTool + QStringLiteral(" \"./$e\" && echo x) || exit 1; t=${t%?x}\n");
    s += QStringLiteral("      case \"$t\" in /*) cd / || exit 1;; esac; s=$t${s:+/$s}\n");
    s += QStringLiteral("    elif [ -n \"$s\" ]; then cd -P \"./$e\" && safe . || exit 1\n");
    s += QStringLiteral("    else [ -f \"./$e\" ] && safe \"./$e\" && printf '%sx' \"${PWD%/}/$e\"; exit; fi\n");
    s += QStringLiteral("  done; exit 1) || { echo '") + QLatin1StringView(OpenVpnShell::unsafeProgramMarker) +
         QStringLiteral("' >&2; exit 74; }\n");
    s += QStringLiteral("b=${b%x}\n");
    return s;
}

// Lets the user, and no other, read the root-owned 0600 $l and $p: through its private group (its
// primary group, of its own name, nobody else's), else an ACL (setfacl, or macOS's chmod +a),
// else, as the best that is left, through its primary group, and says so.
QString readAccessForUser(uint user)
{
    const QString uid = QString::number(user);
    const QString byGroup = chgrpTool + QStringLiteral(" \"$g\" \"$l\" \"$p\" && ") + chmodTool +
                            QStringLiteral(" 640 \"$l\" \"$p\" || exit 73");
    QString s;
    s += QStringLiteral("if [ -x ") + getentTool + QStringLiteral(" ] && ") + getentTool + QStringLiteral(" group | ") +
         awkTool +
         QStringLiteral(" -F: -v g=\"$g\" -v n=\"$n\" '$3 == g { k++; if ($1 != n || ($4 != \"\" && $4 != n)) o = 1 }"
                        " END { exit !(k == 1 && !o) }' && ") +
         getentTool + QStringLiteral(" passwd | ") + awkTool + QStringLiteral(" -F: -v g=\"$g\" -v u=") + uid +
         QStringLiteral(" '$4 == g && $3 != u { o = 1 } END { exit o }'; then\n  ") + byGroup + u'\n';
    s += QStringLiteral("elif [ -x ") + setfaclTool + QStringLiteral(" ] && ") + setfaclTool +
         QStringLiteral(" -m u:") + uid + QStringLiteral(":r \"$l\" \"$p\" 2>/dev/null; then :\n");
    s += QStringLiteral("elif ") + chmodTool +
         QStringLiteral(" +a \"user:$n allow read\" \"$l\" \"$p\" 2>/dev/null; then :\n");
    s += QStringLiteral("else\n  ") + byGroup + QStringLiteral("; echo '") +
         QLatin1StringView(OpenVpnShell::groupReadableMarker) + QStringLiteral("'\nfi\n");
    return s;
}
} // namespace

QString OpenVpnInstall::runDir() const
{
    return runBase + u'/' + QString::number(user);
}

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
    return fileIn(runDir(), configName, QStringLiteral(".ovpn"));
}

QString OpenVpnInstall::authFilePath(const QString& configName) const
{
    return fileIn(runDir(), configName, QStringLiteral(".auth"));
}

QString OpenVpnInstall::logFilePath(const QString& configName) const
{
    return fileIn(runDir(), configName, QStringLiteral(".log"));
}

QString OpenVpnInstall::pidFilePath(const QString& configName) const
{
    return fileIn(runDir(), configName, QStringLiteral(".pid"));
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
    // Everything root creates is its own alone until it says otherwise, the daemon's files too.
    s += QStringLiteral("umask 077\n");
    s += userLookup(in.user);
    s += programCheck(in);
    // Root writes only into directories that are real, root's own and writable by root alone.
    s += QStringLiteral("for d in ") + quote(in.runBase) + u' ' + quote(in.runDir()) + QStringLiteral("; do\n");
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
    s += QStringLiteral("if [ -s \"$p\" ]; then ") + stopOurDaemon() + QStringLiteral("; ") + sleepTool +
         QStringLiteral(" 1;; esac;; esac; fi\n");
    const QString mark = quote(in.abandonedMarkPath(n, input.startId));
    s += QStringLiteral("if [ -e ") + mark + QStringLiteral(" ] || [ -L ") + mark + QStringLiteral(" ]; then ") +
         rmTool + QStringLiteral(" -f \"$c\" \"$a\"; echo '") + QLatin1StringView(abandonedMarker) +
         QStringLiteral("'; exit 0; fi\n");
    // OpenVPN opens both files as they are (truncated, mode and owner kept): made here, they are
    // root's to write, and readable by the user who follows the tunnel through them.
    s += rmTool + QStringLiteral(" -f \"$l\" \"$p\" && : > \"$l\" && : > \"$p\" || exit 73\n");
    s += readAccessForUser(in.user);
    // Later options win: a script directive that slipped through still cannot run a program.
    s += QStringLiteral("\"$b\" --log \"$l\" --config \"$c\" --script-security 1 --verb 3 --writepid \"$p\" --daemon"
                        " || { s=$?; ") +
         rmTool + QStringLiteral(" -f \"$a\"; exit $s; }\n");
    return s;
}

QString stopScript(const OpenVpnInstall& install, const QString& configName)
{
    return QStringLiteral("p=") + quote(install.pidFilePath(configName)) + QStringLiteral("; c=") +
           quote(install.profileFilePath(configName)) + QStringLiteral("; ") + stopOurDaemon() +
           QStringLiteral(";; esac;; esac; ") + rmTool + QStringLiteral(" -f ") +
           quote(install.authFilePath(configName)) + QStringLiteral(" \"$c\" \"$p\"; exit 0");
}

} // namespace OpenVpnShell
