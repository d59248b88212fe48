#include "vpn/engine/openvpn_install.h"

using namespace Qt::StringLiterals;

namespace {
// Absolute paths that exist on macOS and on Debian (merged /usr) alike.
const QString mkdirTool = u"/bin/mkdir"_s;
const QString findTool = u"/usr/bin/find"_s;
const QString headTool = u"/usr/bin/head"_s;
const QString opensslTool = u"/usr/bin/openssl"_s;
const QString rmTool = u"/bin/rm"_s;
const QString catTool = u"/bin/cat"_s;
const QString psTool = u"/bin/ps"_s;
const QString sleepTool = u"/bin/sleep"_s;
const QString readlinkTool = u"/usr/bin/readlink"_s;
const QString idTool = u"/usr/bin/id"_s;
const QString awkTool = u"/usr/bin/awk"_s;
const QString chgrpTool = u"/usr/bin/chgrp"_s;
const QString chmodTool = u"/bin/chmod"_s;
// Debian's alone: used only when present.
const QString getentTool = u"/usr/bin/getent"_s;
const QString setfaclTool = u"/usr/bin/setfacl"_s;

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
    return u"o=$("_s + catTool + u" \"$p\" 2>/dev/null); case \"$o\" in ''|*[!0-9]*) ;; *) r=$("_s + psTool +
           u" -ww -o uid= -o args= -p \"$o\" 2>/dev/null); r=${r#\"${r%%[! ]*}\"}; case \"$r\" in "
           "\"0 \"*\" --config $c \"*|\"0 \"*\" --config $c\") kill \"$o\" 2>/dev/null"_s;
}

QString digestCheck(const QString& fileVariable, const QByteArray& digest)
{
    const QString hex = QString::fromLatin1(digest);
    // openssl prints "SHA2-256(stdin)= HEX", "(stdin)= HEX" or HEX alone, by version.
    return u"h=$("_s + opensslTool + u" dgst -sha256 < \""_s + fileVariable + u"\") && case \"$h\" in *' "_s + hex +
           u"'|'"_s + hex + u"') ;; *) false;; esac"_s;
}

// Sets $n and $g to the user's name and primary group, from the system's own databases.
QString userLookup(uint user)
{
    const QString uid = QString::number(user);
    return u"n=$("_s + idTool + u" -un "_s + uid + u") && g=$("_s + idTool + u" -g "_s + uid +
           u") || { echo 'tolvarin-vpn: uid "_s + uid + u" is not a user of this system' >&2; exit 75; }\n"_s;
}

// Sets $b to the program with every link on the way resolved, walking down from / one name at a
// time, when no one but root and the user can change the program or any folder or link met on
// the way (a sticky folder of root's, like /tmp, lets nobody move what others put in it).
QString programCheck(const OpenVpnInstall& in)
{
    const QString owners = u"\\( -user 0 -o -user "_s + QString::number(in.user) + u" \\)"_s;
    QString s;
    s += u"b=$(cd / || exit 1\n"_s;
    s += u"  safe() { [ -n \"$("_s + findTool + u" \"$1\" -prune "_s + owners +
         u" \\( ! -perm -0020 ! -perm -0002 -o -type d -perm -1000 -user 0 \\))\" ]; }\n"_s;
    s += u"  s="_s + OpenVpnShell::quote(in.binaryPath) + u"; k=0; safe . || exit 1\n"_s;
    s += u"  while [ -n \"$s\" ]; do\n"_s;
    s += u"    e=${s%%/*}; case \"$s\" in */*) s=${s#*/};; *) s=;; esac\n"_s;
    s += u"    case \"$e\" in ''|.) continue;; esac\n"_s;
    s += u"    if [ -L \"./$e\" ]; then\n"_s;
    s += u"      k=$((k + 1)); [ \"$k\" -le "_s + QString::number(maxLinks) + u" ] || exit 1\n"_s;
    // The x keeps a final line feed of the target, which $(...) would drop.
    s += u"      t=$("_s + readlinkTool + u" \"./$e\" && echo x) || exit 1; t=${t%?x}\n"_s;
    s += u"      case \"$t\" in /*) cd / || exit 1;; esac; s=$t${s:+/$s}\n"_s;
    s += u"    elif [ -n \"$s\" ]; then cd -P \"./$e\" && safe . || exit 1\n"_s;
    s += u"    else [ -f \"./$e\" ] && safe \"./$e\" && printf '%sx' \"${PWD%/}/$e\"; exit; fi\n"_s;
    s += u"  done; exit 1) || { echo '"_s + QLatin1StringView(OpenVpnShell::unsafeProgramMarker) +
         u"' >&2; exit 74; }\n"_s;
    s += u"b=${b%x}\n"_s;
    return s;
}

// Lets the user, and no other, read the root-owned 0600 $l and $p: through its private group (its
// primary group, of its own name, nobody else's), else an ACL (setfacl, or macOS's chmod +a),
// else, as the best that is left, through its primary group, and says so.
QString readAccessForUser(uint user)
{
    const QString uid = QString::number(user);
    const QString byGroup = chgrpTool + u" \"$g\" \"$l\" \"$p\" && "_s + chmodTool + u" 640 \"$l\" \"$p\" || exit 73"_s;
    QString s;
    s += u"if [ -x "_s + getentTool + u" ] && "_s + getentTool + u" group | "_s + awkTool +
         u" -F: -v g=\"$g\" -v n=\"$n\" '$3 == g { k++; if ($1 != n || ($4 != \"\" && $4 != n)) o = 1 }"
         " END { exit !(k == 1 && !o) }' && "_s +
         getentTool + u" passwd | "_s + awkTool + u" -F: -v g=\"$g\" -v u="_s + uid +
         u" '$4 == g && $3 != u { o = 1 } END { exit o }'; then\n  "_s + byGroup + u'\n';
    s += u"elif [ -x "_s + setfaclTool + u" ] && "_s + setfaclTool + u" -m u:"_s + uid +
         u":r \"$l\" \"$p\" 2>/dev/null; then :\n"_s;
    s += u"elif "_s + chmodTool + u" +a \"user:$n allow read\" \"$l\" \"$p\" 2>/dev/null; then :\n"_s;
    s += u"else\n  "_s + byGroup + u"; echo '"_s + QLatin1StringView(OpenVpnShell::groupReadableMarker) + u"'\nfi\n"_s;
    return s;
}
} // namespace

QString OpenVpnInstall::runDir() const
{
    return runBase + u'/' + QString::number(user);
}

QString OpenVpnInstall::stagedProfilePath(const QString& configName) const
{
    return fileIn(configDir, configName, u".ovpn"_s);
}

QString OpenVpnInstall::stagedAuthPath(const QString& configName) const
{
    return fileIn(configDir, configName, u".auth"_s);
}

QString OpenVpnInstall::abandonedMarkPath(const QString& configName, const QString& startId) const
{
    return fileIn(configDir, configName, u'.' + startId + u".abandoned"_s);
}

QString OpenVpnInstall::profileFilePath(const QString& configName) const
{
    return fileIn(runDir(), configName, u".ovpn"_s);
}

QString OpenVpnInstall::authFilePath(const QString& configName) const
{
    return fileIn(runDir(), configName, u".auth"_s);
}

QString OpenVpnInstall::logFilePath(const QString& configName) const
{
    return fileIn(runDir(), configName, u".log"_s);
}

QString OpenVpnInstall::pidFilePath(const QString& configName) const
{
    return fileIn(runDir(), configName, u".pid"_s);
}

namespace OpenVpnShell {

QString quote(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\'', u"'\\''"_s);
    return u'\'' + escaped + u'\'';
}

QString startScript(const StartScriptInput& input)
{
    const OpenVpnInstall& in = input.install;
    const QString& n = input.configName;
    QString s;
    // Everything root creates is its own alone until it says otherwise, the daemon's files too.
    s += u"umask 077\n"_s;
    s += userLookup(in.user);
    s += programCheck(in);
    // Root writes only into directories that are real, root's own and writable by root alone.
    s += u"for d in "_s + quote(in.runBase) + u' ' + quote(in.runDir()) + u"; do\n"_s;
    s += u"  if [ ! -e \"$d\" ] && [ ! -L \"$d\" ]; then "_s + mkdirTool + u" -m 755 \"$d\" || exit 70; fi\n"_s;
    s += u"  [ -n \"$("_s + findTool + u" \"$d\" -prune -type d -user "_s + QString::number(in.runOwner) +
         u" -perm 755)\" ] || { echo 'tolvarin-vpn: the run directory is not safe' >&2; exit 70; }\n"_s;
    s += u"done\n"_s;
    s += u"c="_s + quote(in.profileFilePath(n)) + u"; a="_s + quote(in.authFilePath(n)) + u"; l="_s +
         quote(in.logFilePath(n)) + u"; p="_s + quote(in.pidFilePath(n)) + u'\n';
    s += rmTool + u" -f \"$c\" \"$a\" || exit 71\n"_s;
    // The copies are checked, not the staged files, so nothing can change between check and use.
    s += headTool + u" -c "_s + QString::number(maxProfileBytes) + u' ' + quote(in.stagedProfilePath(n)) +
         u" > \"$c\" && "_s + headTool + u" -c "_s + QString::number(maxAuthBytes) + u' ' +
         quote(in.stagedAuthPath(n)) + u" > \"$a\" && "_s + digestCheck(u"$c"_s, input.profileDigest) + u" && "_s +
         digestCheck(u"$a"_s, input.authDigest) + u" || { "_s + rmTool + u" -f \"$c\" \"$a\"; echo '"_s +
         QLatin1StringView(mismatchMarker) + u"' >&2; exit 72; }\n"_s;
    s += u"if [ -s \"$p\" ]; then "_s + stopOurDaemon() + u"; "_s + sleepTool + u" 1;; esac;; esac; fi\n"_s;
    const QString mark = quote(in.abandonedMarkPath(n, input.startId));
    s += u"if [ -e "_s + mark + u" ] || [ -L "_s + mark + u" ]; then "_s + rmTool + u" -f \"$c\" \"$a\"; echo '"_s +
         QLatin1StringView(abandonedMarker) + u"'; exit 0; fi\n"_s;
    // OpenVPN opens both files as they are (truncated, mode and owner kept): made here, they are
    // root's to write, and readable by the user who follows the tunnel through them.
    s += rmTool + u" -f \"$l\" \"$p\" && : > \"$l\" && : > \"$p\" || exit 73\n"_s;
    s += readAccessForUser(in.user);
    // Later options win: a script directive that slipped through still cannot run a program.
    s += u"\"$b\" --log \"$l\" --config \"$c\" --script-security 1 --verb 3 --writepid \"$p\" --daemon"
         " || { s=$?; "_s +
         rmTool + u" -f \"$a\"; exit $s; }\n"_s;
    return s;
}

QString stopScript(const OpenVpnInstall& install, const QString& configName)
{
    return u"p="_s + quote(install.pidFilePath(configName)) + u"; c="_s + quote(install.profileFilePath(configName)) +
           u"; "_s + stopOurDaemon() + u";; esac;; esac; "_s + rmTool + u" -f "_s +
           quote(install.authFilePath(configName)) + u" \"$c\" \"$p\"; exit 0"_s;
}

} // namespace OpenVpnShell
