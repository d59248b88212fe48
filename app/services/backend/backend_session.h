#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <optional>

// The signed-in session as the authentication service answered it (access token, refresh
// token, expiry, user). It is stored as that JSON object.
class BackendSession {
public:
    // A session object: it needs a non-empty "access_token". "expires_at" is set from
    // "expires_in" and `receivedAt` (our clock), so the stored copy knows its own expiry; a
    // lifetime absurdly long is clamped, a negative one or one that is not a number ignored.
    static std::optional<BackendSession> fromObject(QJsonObject object, const QDateTime& receivedAt);
    // A stored session; nothing when the text is not a session object or holds a NUL anywhere.
    static std::optional<BackendSession> fromStoredText(const QString& text);

    QString accessToken() const;
    QString refreshToken() const;
    // Invalid when the service gave neither "expires_at" nor "expires_in" as a number.
    QDateTime expiresAt() const;
    QJsonObject user() const;
    QString userId() const;
    QString email() const;

    // The access token has less than `margin` left (or no known expiry and no token).
    bool needsRefresh(const QDateTime& now, std::chrono::milliseconds margin) const;
    void setUser(const QJsonObject& user);

    QJsonObject object() const { return m_object; }
    QString toStoredText() const;

private:
    explicit BackendSession(QJsonObject object);
    QJsonObject m_object;
};
