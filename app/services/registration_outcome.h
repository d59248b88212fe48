#pragma once

#include "vpn/config_failure.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// The backend's verdict on this device's registration.
struct RegistrationOutcome {
    std::optional<QString> registeredDeviceId; // only with status "ok"
    std::optional<ConfigFailure> failure;      // only with status "failed"
    QString status;                            // "ok" or "failed"

    static RegistrationOutcome ok(QString registeredDeviceId);
    static RegistrationOutcome failed(ConfigFailure failure);
};

// The first row of a list that is not empty, or the object itself; none for anything else
// (also when the first element is not an object).
std::optional<QJsonObject> firstRow(const QJsonValue& answer);

// Reads the answer of "register_device". Its codes and texts are its own: it knows
// "device_limit" but not "device_limit_reached".
RegistrationOutcome parseRegistrationResponse(const QJsonValue& answer);
