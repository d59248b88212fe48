#pragma once

#include <QString>

// Outcome of a platform call that either works or fails with a reason for the log.
struct PlatformStatus {
    bool ok = true;
    QString error;

    static PlatformStatus success() { return {}; }
    static PlatformStatus failure(QString message) { return {false, std::move(message)}; }
};
