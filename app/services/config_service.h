#pragma once

#include "registration_outcome.h"
#include "services/backend/backend_client.h"
#include "services/device_identity.h"
#include "vpn/profile_issuer.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

// Registers this device and asks the backend for an OpenVPN profile; every refusal becomes a
// ConfigFailure. A call reads nothing of the service after its first wait, so the service may
// go while a request is under way.
class ConfigService : public ProfileIssuer {
public:
    struct Options {
        // The backend client; empty: the one start-up initialised (none before that).
        std::function<BackendClient*()> client;
        // Of each backend call; none: the client's default.
        BackendClient::Deadline deadline;
    };

    explicit ConfigService(DeviceIdentityResolver* identity, Options options = {});
    ~ConfigService() override;

    QCoro::Task<IssuedConfig> issue(QString serverId) override;
    QCoro::Task<> markConnected() override;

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
