#pragma once

// A device identity that is always the same one, for tests whose subject is not the identity.

#include "services/device_identity.h"

#include <QString>

class FixedIdentity final : public DeviceIdentityResolver {
public:
    explicit FixedIdentity(QString deviceId)
        : m_deviceId(std::move(deviceId))
    {
    }
    QCoro::Task<DeviceIdentity> resolve() override
    {
        co_return DeviceIdentity{m_deviceId, QStringLiteral("Test desktop"), QStringLiteral("linux"),
                                 QStringLiteral("test")};
    }

private:
    QString m_deviceId;
};
