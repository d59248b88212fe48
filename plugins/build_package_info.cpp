/*
 * Reports the version from BuildSettings as the package's version.
 */
#include "build_package_info.h"

#include "build_settings.h"

QString BuildPackageInfo::version() const
{
    return BuildSettings::appVersion();
}
