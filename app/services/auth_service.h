#pragma once

#include "services/backend_lookup.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

class BackendClient;
class DeviceIdentityResolver;

// What the sign-in screens need of authentication; tests of the screens replace it.
// Every task completes with a result record and never fails towards its caller.
class AuthApi {
public:
    // For sign-up and for a new password in the console alike.
    static constexpr int passwordMinLength = 8;

    virtual ~AuthApi() = default;
    // {"token"} or {"message"}, with "emailNotConfirmed": true when the address awaits its
    // confirmation.
    virtual QCoro::Task<QVariantMap> login(QString email, QString password) = 0;
    // {"token"}, {"needsEmailConfirmation": true, "email"} or {"message"}. ("register" is a
    // keyword of the language.)
    virtual QCoro::Task<QVariantMap> registerUser(QString email, QString name, QString password) = 0;
    // {"ok": true} or {"message"}.
    virtual QCoro::Task<QVariantMap> resendConfirmation(QString email) = 0;
    virtual QCoro::Task<QVariantMap> resetPassword(QString email) = 0;
    // The stored session is gone when this returns to the event loop; failures are swallowed.
    virtual QCoro::Task<> logout() = 0;
    virtual QCoro::Task<bool> isLoggedIn() = 0;
    virtual std::optional<QString> currentUserEmail() = 0;
    virtual std::optional<QString> currentUserName() = 0;
};

// The sign-in screens' way to the backend's authentication service.
class AuthService : public QObject, public AuthApi {
    Q_OBJECT
public:
    // `client` null: the client start-up initialised, looked up on first use. `identity` null:
    // sign-up goes without a device fingerprint.
    explicit AuthService(BackendClient* client = nullptr, DeviceIdentityResolver* identity = nullptr,
                         QObject* parent = nullptr);

    void setDeviceIdentityResolver(DeviceIdentityResolver* identity) { m_identity = identity; }

    QCoro::Task<QVariantMap> login(QString email, QString password) override;
    QCoro::Task<QVariantMap> registerUser(QString email, QString name, QString password) override;
    QCoro::Task<QVariantMap> resendConfirmation(QString email) override;
    QCoro::Task<QVariantMap> resetPassword(QString email) override;
    QCoro::Task<> logout() override;
    QCoro::Task<bool> isLoggedIn() override;
    std::optional<QString> currentUserEmail() override;
    std::optional<QString> currentUserName() override;

private:
    // The trimmed device id, or nothing when there is no resolver, no id, or resolving failed.
    QCoro::Task<std::optional<QString>> deviceFingerprint();

    BackendLookup m_backend;
    DeviceIdentityResolver* m_identity;
};
