#pragma once

#include <QString>

class PackageInfo {
public:
    virtual ~PackageInfo() = default;
    // This build's version text; empty when it cannot be read.
    virtual QString version() const = 0;
};
