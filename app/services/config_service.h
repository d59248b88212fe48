#pragma once

#include "config_failure.h"
#include "registration_outcome.h"
#include "services/backend/backend_client.h"
#include "services/device_identity.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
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

// Registers this device and asks the backend for an OpenVPN profile; every refusal becomes a
// ConfigFailure. A call reads nothing of the service after its first wait, so the service may
// go while a request is under way.
class ConfigService {
public:
    struct Options {
        // The backend client; empty: the one start-up initialised (none before that).
        std::function<BackendClient*()> client;
        // Of each backend call; none: the client's default.
        BackendClient::Deadline deadline;
    };

    explicit ConfigService(DeviceIdentityResolver* identity, Options options = {});
    virtual ~ConfigService();

    // Raises only ConfigFailure.
    virtual QCoro::Task<IssuedConfig> issue(QString serverId);
    // Tells the backend that this device is about to connect. Never fails; nobody waits for it.
    virtual QCoro::Task<> markConnected();

    // The classification of a refusal; `body` is the decoded JSON object, if there was one.
    static ConfigFailure failureFor(int status, const std::optional<QJsonObject>& body);

private:
    BackendClient* _resolveClient() const;
    static QCoro::Task<RegistrationOutcome> _registerDevice(QPointer<BackendClient> client, DeviceIdentity identity,
                                                            BackendClient::Deadline deadline);
    static IssuedConfig _parse(const QJsonObject& body);
    static std::optional<QString> _str(const QJsonValue& value);
    static std::optional<QJsonObject> _asMap(const QJsonValue& value);

    DeviceIdentityResolver* m_identity;
    Options m_options;
};
