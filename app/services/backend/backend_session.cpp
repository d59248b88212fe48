#include "backend_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// A lifetime beyond this is taken as this: the token is renewed early, which costs nothing.
constexpr qint64 longestLifetime = 10LL * 365 * 24 * 3600;
constexpr qint64 latestExpiry = 253402300799; // 9999-12-31T23:59:59Z

// A JSON number of seconds checked before it becomes an integer (a double out of range does
// not convert): above `highest` it is taken as `highest`; below `lowest`, or not a number at
// all, it is refused.
std::optional<qint64> boundedSeconds(const QJsonValue& value, qint64 lowest, qint64 highest)
{
    if (!value.isDouble())
        return std::nullopt;
    const double seconds = value.toDouble();
    if (std::isnan(seconds) || seconds < double(lowest))
        return std::nullopt;
    return qint64(std::min(seconds, double(highest)));
}

bool holdsNul(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().contains(QChar(0));
    if (value.isArray())
        return std::ranges::any_of(value.toArray(), holdsNul);
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key().contains(QChar(0)) || holdsNul(it.value()))
                return true;
        }
    }
    return false;
}
} // namespace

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
    if (const std::optional<qint64> lifetime = boundedSeconds(object.value(u"expires_in"_s), 0, longestLifetime))
        object.insert(u"expires_at"_s, receivedAt.toSecsSinceEpoch() + *lifetime);
    return BackendSession(std::move(object));
}

std::optional<BackendSession> BackendSession::fromStoredText(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // Qt reads a NUL inside a string, raw or escaped, but no token or header holds one: such
    // a session could only fail later, as an invalid token.
    if (holdsNul(object))
        return std::nullopt;
    if (!object.value(u"access_token"_s).isString() || object.value(u"access_token"_s).toString().isEmpty())
        return std::nullopt;
    return BackendSession(object);
}

QString BackendSession::accessToken() const
{
    return m_object.value(u"access_token"_s).toString();
}

QString BackendSession::refreshToken() const
{
    return m_object.value(u"refresh_token"_s).toString();
}

QDateTime BackendSession::expiresAt() const
{
    const std::optional<qint64> seconds = boundedSeconds(m_object.value(u"expires_at"_s), 0, latestExpiry);
    if (!seconds)
        return {};
    return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
}

QJsonObject BackendSession::user() const
{
    return m_object.value(u"user"_s).toObject();
}

QString BackendSession::userId() const
{
    return user().value(u"id"_s).toString();
}

QString BackendSession::email() const
{
    return user().value(u"email"_s).toString();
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
    m_object.insert(u"user"_s, user);
}

QString BackendSession::toStoredText() const
{
    return QString::fromUtf8(QJsonDocument(m_object).toJson(QJsonDocument::Compact));
}
