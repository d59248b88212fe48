#include "auth_service.h"

#include "l10n/app_localizations.h"
#include "services/backend_error_text.h"
#include "services/device_identity.h"

#include <QJsonObject>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
QVariantMap messageRecord(const QString& text)
{
    return {{u"message"_s, text}};
}

QVariantMap notConfigured()
{
    return messageRecord(AppLocalizations::instance()->errorNoBackend());
}

// The refusal in the user's words, with the service's code for a screen that branches on it.
QVariantMap refusalRecord(const BackendError& error)
{
    QVariantMap record = messageRecord(backendErrorText(error, *AppLocalizations::instance(), u"AuthService"_s));
    if (!error.code.isEmpty())
        record.insert(u"code"_s, error.code);
    return record;
}

QVariantMap statusRecord(const BackendStatus& status)
{
    if (!status)
        return refusalRecord(status.error());
    return {{u"ok"_s, true}};
}
} // namespace

AuthService::AuthService(BackendClient* client, DeviceIdentityResolver* identity, QObject* parent)
    : QObject(parent)
    , m_backend(client)
    , m_identity(identity)
{
}

QCoro::Task<QVariantMap> AuthService::login(QString email, QString password)
{
    QPointer self(this);
    BackendClient* client = m_backend.get();
    if (!client)
        co_return notConfigured();
    const BackendResult<AuthAnswer> answer = co_await client->signInWithPassword(email, password);
    if (!self)
        co_return {};
    if (!answer) {
        QVariantMap failure = refusalRecord(answer.error());
        if (answer.error().code == u"email_not_confirmed"_s)
            failure.insert(u"emailNotConfirmed"_s, true);
        co_return failure;
    }
    if (!answer.value().session)
        co_return messageRecord(AppLocalizations::instance()->loginFailed());
    co_return QVariantMap{{u"token"_s, answer.value().session->accessToken()}};
}

QCoro::Task<std::optional<QString>> AuthService::deviceFingerprint()
{
    if (!m_identity)
        co_return std::nullopt;
    // An exception from the resolver would pass through co_await into registerUser() and break the
    // rule that every task completes with a record.
    try {
        const DeviceIdentity identity = co_await m_identity->resolve();
        const QString id = identity.deviceId.trimmed();
        if (!id.isEmpty())
            co_return id;
    } catch (...) {
        // Sign-up works without the fingerprint; it only helps the service spot repeat trials.
    }
    co_return std::nullopt;
}

QCoro::Task<QVariantMap> AuthService::registerUser(QString email, QString name, QString password)
{
    QPointer self(this);
    if (!m_backend.get())
        co_return notConfigured();
    const std::optional<QString> fingerprint = co_await deviceFingerprint();
    if (!self)
        co_return {};
    BackendClient* client = m_backend.get();
    if (!client)
        co_return notConfigured();

    QJsonObject data{{u"name"_s, name}};
    if (fingerprint)
        data.insert(u"device_fingerprint"_s, *fingerprint);
    const BackendResult<AuthAnswer> answer = co_await client->signUp(email, password, data);
    if (!self)
        co_return {};
    if (!answer)
        co_return refusalRecord(answer.error());
    if (answer.value().session)
        co_return QVariantMap{{u"token"_s, answer.value().session->accessToken()}};
    if (!answer.value().user.isEmpty())
        co_return QVariantMap{{u"needsEmailConfirmation"_s, true}, {u"email"_s, email}};
    co_return messageRecord(AppLocalizations::instance()->registerFailed());
}

QCoro::Task<QVariantMap> AuthService::resendConfirmation(QString email)
{
    QPointer self(this);
    BackendClient* client = m_backend.get();
    if (!client)
        co_return notConfigured();
    const BackendStatus status = co_await client->resendSignUpConfirmation(email);
    if (!self)
        co_return {};
    co_return statusRecord(status);
}

QCoro::Task<QVariantMap> AuthService::resetPassword(QString email)
{
    QPointer self(this);
    BackendClient* client = m_backend.get();
    if (!client)
        co_return notConfigured();
    const BackendStatus status = co_await client->resetPasswordForEmail(email);
    if (!self)
        co_return {};
    co_return statusRecord(status);
}

// Needs no QPointer: nothing of this object is used after the wait.
QCoro::Task<> AuthService::logout()
{
    BackendClient* client = m_backend.get();
    if (!client)
        co_return;
    // The client forgets the session before it sends anything; the answer changes nothing.
    co_await client->signOut();
}

// Having no client counts as signed out.
QCoro::Task<bool> AuthService::isLoggedIn()
{
    BackendClient* client = m_backend.get();
    co_return client && client->isSignedIn();
}

std::optional<QString> AuthService::currentUserEmail()
{
    return m_backend.userEmail();
}

std::optional<QString> AuthService::currentUserName()
{
    return m_backend.userName();
}
