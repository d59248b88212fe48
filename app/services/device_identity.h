#pragma once

#include <QCoroTask>
#include <QString>

// The identity sent with device registration, profile requests and sign-up.
struct DeviceIdentity {
    QString deviceId;
    QString name;
    QString type;
    QString source; // how deviceId was obtained
    // "DeviceIdentity(<type>, source=<source>, id=<short id>)"
    QString toString() const;
};

// What the services need of the device identity; tests replace it with a fake.
class DeviceIdentityResolver {
public:
    virtual ~DeviceIdentityResolver() = default;
    // Completes with this device's identity; raises only for a host failure that is neither a
    // platform error nor a missing handler.
    virtual QCoro::Task<DeviceIdentity> resolve() = 0;
};
