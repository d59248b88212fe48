/*
 * Declares a PackageInfo whose version comes from the build settings.
 */
#pragma once

#include "platform/package_info.h"

class BuildPackageInfo final : public PackageInfo {
public:
    QString version() const override;
};
