// tolvarin-vpn-dns-hook: see dns_hook.h. Reads the few variables it knows from OpenVPN's
// environment, then drops the environment before anything else runs.

#include "build_settings.h"
#include "dns_build_tools.h"
#include "dns_hook.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv)
{
    QMap<QByteArray, QByteArray> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals == nullptr)
            continue;
        const QByteArray name(*entry, equals - *entry);
        if (isDnsHookVariable(name))
            environment.insert(name, QByteArray(equals + 1));
    }
    clearenv();
    setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    umask(077);
    if (chdir("/") != 0 || geteuid() != 0)
        return 1;

    QByteArrayList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    const DnsHookSettings settings{BuildSettings::runBase().toUtf8(), builtDnsTools()};
    QStringList log;
    const int status = runDnsHook(arguments, environment, settings, &log);
    openlog("tolvarin-vpn-dns-hook", LOG_PID, LOG_DAEMON);
    for (const QString& line : log) {
        // OpenVPN's log (the hook's standard error) shows the caller what happened to its DNS too.
        syslog(LOG_NOTICE | LOG_DAEMON, "%s", line.toUtf8().constData());
        std::fprintf(stderr, "tolvarin-vpn-dns-hook: %s\n", line.toUtf8().constData());
    }
    closelog();
    return status;
}
