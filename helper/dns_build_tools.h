#pragma once

// The DNS tools this build's hook and helper run (build_settings.h): fixed paths in a package.

#include "build_settings.h"
#include "dns_state.h"

inline DnsTools builtDnsTools()
{
    return {BuildSettings::resolvedRunningPath().toUtf8(), BuildSettings::resolvectlPath().toUtf8(),
            BuildSettings::resolvconfPath().toUtf8()};
}
