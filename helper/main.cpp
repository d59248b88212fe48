// tolvarin-vpn-helper: see helper.h. main() clears what the caller could set before anything,
// Qt included, reads it.

#include "build_settings.h"
#include "dns_build_tools.h"
#include "helper.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Copied into a string of its own, because getenv's pointer leads into the environment that
    // clearenv is about to drop.
    std::optional<std::string> pkexecUid;
    if (const char* uid = getenv("PKEXEC_UID"))
        pkexecUid = uid;
    clearenv();
    setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    // Whatever is created from here on starts closed to group and others; RunDirectory has to
    // widen its folders and the caller-readable files explicitly.
    umask(077);
    if (chdir("/") != 0)
        return int(HelperStatus::unsafeRunFiles);

    QByteArrayList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    HelperSettings settings;
    settings.runBase = BuildSettings::runBase().toUtf8();
    settings.openVpnSearchList = BuildSettings::openVpnSearchList();
    settings.dnsHook = TOLVARIN_DNS_HOOK;
    settings.dnsTools = builtDnsTools();
    const HelperOutcome outcome = runHelper(
        arguments, pkexecUid ? std::optional<QByteArray>(QByteArray::fromStdString(*pkexecUid)) : std::nullopt,
        geteuid(), STDIN_FILENO, settings);
    if (outcome.failed())
        std::fprintf(stderr, "tolvarin-vpn-helper: %s\n", outcome.message.toUtf8().constData());
    // The enum's numbers are the exit codes, so changing one changes what the client sees.
    return int(outcome.status);
}
