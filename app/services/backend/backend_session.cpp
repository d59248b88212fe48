#include "backend_session.h"

#include <QJsonDocument>
#include <QJsonValue>

using namespace Qt::StringLiterals;

BackendSession::BackendSession(QJsonObject object)
    : m_object(std::move(object))
{
}

std::optional<BackendSession> BackendSession::fromObject(QJsonObject object, const QDateTime& receivedAt)
{
    const QJsonValue token = object.value(u"access_token"_s);
    if (!token.isString() || token.toString().isEmpty())
        return std::nullopt;
    // "expires_at" is on the service's clock; counted from our own receipt, a machine whose
    // clock is off still refreshes when the token really runs out, not in a loop or never.
    const QJsonValue expiresIn = object.value(u"expires_in"_s);
    if (expiresIn.isDouble())
        object.insert(u"expires_at"_s, receivedAt.toSecsSinceEpoch() + qint64(expiresIn.toDouble()));
    return BackendSession(std::move(object));
}

std::optional<BackendSession> BackendSession::fromStoredText(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (!object.value(QStringLiteral("access_token")).isString() ||
        object.value(QStringLiteral("access_token")).toString().isEmpty())
        return std::nullopt;
    return BackendSession(object);
}

QString BackendSession::accessToken() const
{
    return m_object.value(QStringLiteral("access_token")).toString();
}

QString BackendSession::refreshToken() const
{
    return m_object.value(QStringLiteral("refresh_token")).toString();
}

QDateTime BackendSession::expiresAt() const
{
    const QJsonValue value = m_object.value(QStringLiteral("expires_at"));
    if (!value.isDouble())
        return {};
    return QDateTime::fromSecsSinceEpoch(qint64(value.toDouble()), Qt::UTC);
}

QJsonObject BackendSession::user() const
{
    return m_object.value(QStringLiteral("user")).toObject();
}

QString BackendSession::userId() const
{
    return user().value(QStringLiteral("id")).toString();
}

QString BackendSession::email() const
{
    return user().value(QStringLiteral("email")).toString();
}

bool BackendSession::needsRefresh(const QDateTime& now, std::chrono::milliseconds margin) const
{
    const QDateTime expiry = expiresAt();
    if (!expiry.isValid())
        return false;
    return now.msecsTo(expiry) < margin.count();
}

void BackendSession::setUser(const QJsonObject& user)
{
    m_object.insert(QStringLiteral("user"), user);
}

QString BackendSession::toStoredText() const
{
    return QString::fromUtf8(QJsonDocument(m_object).toJson(QJsonDocument::Compact));
}
