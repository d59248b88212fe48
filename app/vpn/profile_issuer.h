#pragma once

#include "vpn/config_failure.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

// A profile issued for one server.
struct IssuedConfig {
    QString serverId;
    QString serverName;
    QString protocol = QStringLiteral("openvpn");
    QString configText; // exactly as sent
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QDateTime> expiresAt;
    bool certRequired = true;
};

// Where the VPN service gets its profiles; start-up hands it the backend's issuer.
class ProfileIssuer {
public:
    virtual ~ProfileIssuer() = default;

    // Raises only ConfigFailure.
    virtual QCoro::Task<IssuedConfig> issue(QString serverId) = 0;
    // Tells the backend that this device is about to connect. Never fails; nobody waits for it.
    virtual QCoro::Task<> markConnected() = 0;
};
