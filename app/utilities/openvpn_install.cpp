#include "openvpn_install.h"

QString OpenVpnInstall::authFilePath(const QString& configName) const
{
    return configDir + u'/' + configName + QStringLiteral(".auth");
}

QString OpenVpnInstall::profileFilePath(const QString& configName) const
{
    return configDir + u'/' + configName + QStringLiteral(".ovpn");
}

QString OpenVpnInstall::logFilePath(const QString& configName) const
{
    return logDir + u'/' + configName + QStringLiteral(".log");
}

QString OpenVpnInstall::pidFilePath(const QString& configName) const
{
    return logDir + u'/' + configName + QStringLiteral(".pid");
}

namespace OpenVpnShell {

QString quote(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + escaped + u'\'';
}

QString startScript(const QString& binaryPath, const QString& profilePath, const QString& logPath,
                    const QString& pidPath)
{
    const QString p = quote(pidPath);
    return QStringLiteral("if [ -s ") + p + QStringLiteral(" ]; then p=$(cat ") + p +
           QStringLiteral("); if [ -n \"$p\" ] && ps -p \"$p\" -o comm= 2>/dev/null | grep -q openvpn; "
                          "then kill \"$p\" 2>/dev/null; sleep 1; fi; fi") +
           QStringLiteral("; ") + quote(binaryPath) + QStringLiteral(" --log ") + quote(logPath) +
           QStringLiteral(" --config ") + quote(profilePath) + QStringLiteral(" --writepid ") + p +
           QStringLiteral(" --daemon");
}

QString stopScript(const QString& pidPath)
{
    // Only a plain decimal process id is acted on: the file is writable by the user, and
    // "kill -1" or a list of ids must never reach the elevated kill.
    return QStringLiteral("p=$(cat ") + quote(pidPath) +
           QStringLiteral(" 2>/dev/null); case \"$p\" in ''|*[!0-9]*) ;; *) "
                          "if ps -p \"$p\" -o comm= 2>/dev/null | grep -q openvpn; "
                          "then kill \"$p\" 2>/dev/null; fi;; esac; exit 0");
}

} // namespace OpenVpnShell
