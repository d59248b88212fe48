#pragma once

#include "accounts.h"
#include "control_plane_options.h"
#include "http_message.h"
#include "server_clock.h"
#include "store.h"

#include <QJsonObject>

namespace controlplane {

// Who sent a request, from its Authorization header.
struct Caller {
    enum class Kind { none, anon, user, invalid };
    Kind kind = Kind::none;
    QString userId;
    QString email;
    QString sessionId;
    QString problem; // with invalid: why the token was refused

    bool isUser() const { return kind == Kind::user; }
};

class Sessions {
public:
    Sessions(Store& store, Accounts& accounts, const ServerClock& clock, const ControlPlaneOptions& options);

    // A valid public key: signed with our secret and carrying role "anon".
    bool isPublicKey(const QByteArray& token) const;
    bool hasValidApiKey(const HttpRequest& request) const;
    Caller identify(const HttpRequest& request);
    Caller identifyToken(const QByteArray& accessToken);

    // Starts a session for the user and answers the session object.
    QJsonObject startSession(const QVariantMap& user);

    enum class RefreshResult { ok, alreadyUsed, sessionEnded, notFound };
    // Spends the refresh token and answers a new session object. Within the reuse interval of
    // its rotation a spent token is accepted once more and answers the session's current
    // tokens (its answer may have been lost); spent again after that, it ends its session.
    RefreshResult refresh(const QString& refreshToken, QJsonObject& session);
    void endSession(const QString& sessionId);
    void endAllSessions(const QString& userId);
    void endOtherSessions(const QString& userId, const QString& keptSessionId);

    QByteArray publicKey() const; // a freshly signed key, for our own pages

private:
    // The refresh token that replaces `token`. Derived with the secret rather than drawn, so
    // the current token of a session can be found again from a spent one (only hashes are stored).
    QString successorOf(const QString& token) const;
    void storeRefreshToken(const QString& token, const QString& sessionId);
    // The session's newest refresh token along the chain that begins after `spent`.
    std::optional<QString> currentTokenAfter(const QString& spent);
    QJsonObject sessionObject(const QVariantMap& user, const QString& sessionId, const QString& refreshToken);

    Store& m_store;
    Accounts& m_accounts;
    const ServerClock& m_clock;
    const ControlPlaneOptions& m_options;
};

} // namespace controlplane
