/*
 * Decides who sent a request and manages sessions with their access and refresh tokens. Access
 * tokens are signed claims, yet a user's token is accepted only while its session row exists and
 * is not revoked, so ending a session takes effect on the next request. Refresh tokens are stored
 * as hashes and form a chain: each one's successor is computed from it and the secret. refresh
 * moves along that chain in a transaction, answers one retry whose reply may have been lost, and
 * otherwise treats a spent token as grounds to end the session. Signing and checking share one
 * clock, so an offset on it shifts both.
 */
#include "sessions.h"

#include "jwt.h"

#include <QMessageAuthenticationCode>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

// Seven is the length of "bearer " with its space; the scheme may be in either case. A missing
// header, another scheme and a scheme without a token all give an empty result, which identify
// then tells apart.
QByteArray bearerToken(const HttpRequest& request)
{
    const QByteArray value = request.header("authorization").trimmed();
    if (value.size() > 7 && value.left(7).compare("bearer ", Qt::CaseInsensitive) == 0)
        return value.mid(7).trimmed();
    return {};
}

} // namespace

Sessions::Sessions(Store& store, Accounts& accounts, const ServerClock& clock, const ControlPlaneOptions& options)
    : m_store(store)
    , m_accounts(accounts)
    , m_clock(clock)
    , m_options(options)
{
}

// The role test matters because users' access tokens are signed with the same secret and would
// otherwise pass as public keys.
bool Sessions::isPublicKey(const QByteArray& token) const
{
    const jwt::Verified verified = jwt::verify(token, m_options.secret, m_clock.nowSeconds());
    return verified.valid && verified.claims.value(u"role").toString() == u"anon";
}

bool Sessions::hasValidApiKey(const HttpRequest& request) const
{
    return isPublicKey(request.header("apikey"));
}

Caller Sessions::identify(const HttpRequest& request)
{
    const QByteArray token = bearerToken(request);
    if (token.isEmpty()) {
        Caller caller;
        // An Authorization header that holds no bearer token is refused; only its absence or an
        // empty value makes a caller of kind none.
        if (!request.header("authorization").isEmpty()) {
            caller.kind = Caller::Kind::invalid;
            caller.problem = u"token is malformed"_s;
        }
        return caller;
    }
    return identifyToken(token);
}

Caller Sessions::identifyToken(const QByteArray& accessToken)
{
    Caller caller;
    const jwt::Verified verified = jwt::verify(accessToken, m_options.secret, m_clock.nowSeconds());
    if (!verified.valid) {
        caller.kind = Caller::Kind::invalid;
        caller.problem = verified.problem;
        return caller;
    }
    const QString role = verified.claims.value(u"role").toString();
    // Returns before the session lookup, since a public key carries no session_id or sub.
    if (role == u"anon") {
        caller.kind = Caller::Kind::anon;
        return caller;
    }
    const QString sessionId = verified.claims.value(u"session_id").toString();
    const QString userId = verified.claims.value(u"sub").toString();
    // A signed-out session's access tokens stop working at once, not only when they expire.
    const SqlResult session = m_store.run(u"SELECT s.id FROM sessions s JOIN users u ON u.id = s.user_id"
                                          " WHERE s.id = :sid AND s.user_id = :uid AND s.revoked = 0"_s,
                                          {{u":sid"_s, sessionId}, {u":uid"_s, userId}});
    // An empty result covers an unknown or revoked session, one of another user, and one whose
    // user row is gone. A failed query is refused as well.
    if (role != u"authenticated" || !session.ok || session.empty()) {
        caller.kind = Caller::Kind::invalid;
        caller.problem = u"session not found"_s;
        return caller;
    }
    caller.kind = Caller::Kind::user;
    caller.userId = userId;
    // Taken from the claims, not from the account, so a changed address shows only once a new
    // access token is issued.
    caller.email = verified.claims.value(u"email").toString();
    caller.sessionId = sessionId;
    return caller;
}

// The first refresh token of a session is random; the later ones follow from it through
// successorOf. The plain token leaves in the answer and only its hash is kept.
QJsonObject Sessions::startSession(const QVariantMap& user)
{
    const QString sessionId = Store::newUuid();
    m_store.run(u"INSERT INTO sessions (id, user_id, created_at) VALUES (:id, :uid, :now)"_s,
                {{u":id"_s, sessionId}, {u":uid"_s, user.value(u"id"_s)}, {u":now"_s, m_clock.nowText()}});
    const QString refreshToken = Store::randomToken(24);
    storeRefreshToken(refreshToken, sessionId);
    return sessionObject(user, sessionId, refreshToken);
}

// HMAC-SHA256 gives 32 bytes; the first 24 make 32 base64url characters, so there is no padding to
// omit. The same token must give the same successor: with another prefix, length or secret,
// currentTokenAfter would no longer find the tokens already handed out.
QString Sessions::successorOf(const QString& token) const
{
    const QByteArray mac = QMessageAuthenticationCode::hash("refresh-successor:" + token.toUtf8(), m_options.secret,
                                                            QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.left(24).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Lookups hash the presented token the same way, so the hash here and in refresh must stay the
// same.
void Sessions::storeRefreshToken(const QString& token, const QString& sessionId)
{
    m_store.run(u"INSERT INTO refresh_tokens (token_hash, session_id, created_at)"
                " VALUES (:hash, :sid, :now)"_s,
                {{u":hash"_s, Store::sha256Hex(token)}, {u":sid"_s, sessionId}, {u":now"_s, m_clock.nowText()}});
}

// Recomputes tokens until it meets one not yet used. If T0 is spent, T1 used and T2 unused, it
// answers T2 on the second step. A link without a row, a failed query or 64 used links give
// nullopt.
std::optional<QString> Sessions::currentTokenAfter(const QString& spent)
{
    QString token = successorOf(spent);
    // The chain is short in practice (one rotation per interval); the bound keeps a loop finite.
    for (int step = 0; step < 64; ++step) {
        const SqlResult found = m_store.run(u"SELECT used FROM refresh_tokens WHERE token_hash = :hash"_s,
                                            {{u":hash"_s, Store::sha256Hex(token)}});
        if (!found.ok || found.empty())
            return std::nullopt;
        if (found.first().value(u"used"_s).toInt() == 0)
            return token;
        token = successorOf(token);
    }
    return std::nullopt;
}

Sessions::RefreshResult Sessions::refresh(const QString& refreshToken, QJsonObject& session)
{
    const QString tokenHash = Store::sha256Hex(refreshToken);
    // Marking a token spent and storing its successor must land together, or the holder could be
    // left without a working token. Each return below therefore commits or rolls back first.
    m_store.transaction();
    const SqlResult found =
        m_store.run(u"SELECT r.session_id, r.used, r.used_at_ms, r.reused, s.revoked, s.user_id FROM refresh_tokens r"
                    " JOIN sessions s ON s.id = r.session_id WHERE r.token_hash = :hash"_s,
                    {{u":hash"_s, tokenHash}});
    if (!found.ok || found.empty()) {
        m_store.rollback();
        return RefreshResult::notFound;
    }
    const QVariantMap row = found.first();
    const QString sessionId = row.value(u"session_id"_s).toString();
    const bool revoked = row.value(u"revoked"_s).toInt() != 0;
    const qint64 nowMs = m_clock.now().toMSecsSinceEpoch();
    // Only an unused token reports sessionEnded. A spent token of a revoked session goes on to the
    // next branch and ends as alreadyUsed.
    if (row.value(u"used"_s).toInt() == 0 && revoked) {
        m_store.rollback();
        return RefreshResult::sessionEnded;
    }
    if (row.value(u"used"_s).toInt() != 0) {
        const qint64 sinceRotation = nowMs - row.value(u"used_at_ms"_s).toLongLong();
        // With a reuse time of 10 seconds, 9,999 ms after rotation still counts and 10,000 ms does
        // not. A negative difference, after the clock went back, does not count either.
        const bool inInterval = !row.value(u"used_at_ms"_s).isNull() && sinceRotation >= 0 &&
                                sinceRotation < qint64(m_options.refreshReuseSeconds) * 1000;
        // The reused flag belongs to the spent token, so each token gets one such retry; the next
        // one ends the session.
        if (inInterval && !revoked && row.value(u"reused"_s).toInt() == 0) {
            // The same holder asking again because the answer went missing: give it what it missed.
            const std::optional<QString> current = currentTokenAfter(refreshToken);
            const auto user = m_accounts.userById(row.value(u"user_id"_s).toString());
            // If the chain or the user cannot be found, control falls through and the session is
            // ended.
            if (current && user) {
                m_store.run(u"UPDATE refresh_tokens SET reused = 1 WHERE token_hash = :hash"_s,
                            {{u":hash"_s, tokenHash}});
                // The retry gets a newly signed access token but the existing refresh token, so
                // the chain does not grow.
                session = sessionObject(*user, sessionId, *current);
                m_store.commit();
                return RefreshResult::ok;
            }
        }
        // A spent token coming back means two holders: end the session for both.
        m_store.run(u"UPDATE sessions SET revoked = 1 WHERE id = :sid"_s, {{u":sid"_s, sessionId}});
        // Commits although the request is refused, since a rollback would undo the revocation.
        m_store.commit();
        return RefreshResult::alreadyUsed;
    }
    // used_at_ms starts the reuse interval that a later retry is measured against.
    m_store.run(u"UPDATE refresh_tokens SET used = 1, used_at_ms = :at WHERE token_hash = :hash"_s,
                {{u":hash"_s, tokenHash}, {u":at"_s, nowMs}});
    const auto user = m_accounts.userById(row.value(u"user_id"_s).toString());
    if (!user) {
        // The commit keeps the token spent even though no new one is issued.
        m_store.commit();
        return RefreshResult::notFound;
    }
    const QString successor = successorOf(refreshToken);
    storeRefreshToken(successor, sessionId);
    session = sessionObject(*user, sessionId, successor);
    m_store.commit();
    return RefreshResult::ok;
}

void Sessions::endSession(const QString& sessionId)
{
    m_store.run(u"UPDATE sessions SET revoked = 1 WHERE id = :sid"_s, {{u":sid"_s, sessionId}});
}

void Sessions::endAllSessions(const QString& userId)
{
    m_store.run(u"UPDATE sessions SET revoked = 1 WHERE user_id = :uid"_s, {{u":uid"_s, userId}});
}

// Used with an id that is not among the user's sessions, this ends all of them.
void Sessions::endOtherSessions(const QString& userId, const QString& keptSessionId)
{
    m_store.run(u"UPDATE sessions SET revoked = 1 WHERE user_id = :uid AND id <> :sid"_s,
                {{u":uid"_s, userId}, {u":sid"_s, keptSessionId}});
}

// Carries the role that isPublicKey looks for and lasts 3,600 seconds, so a page kept open longer
// needs a new one.
QByteArray Sessions::publicKey() const
{
    const qint64 now = m_clock.nowSeconds();
    return jwt::sign(
        {{u"iss"_s, u"tolvarin-controlplane"_s}, {u"role"_s, u"anon"_s}, {u"iat"_s, now}, {u"exp"_s, now + 3600}},
        m_options.secret);
}

QJsonObject Sessions::sessionObject(const QVariantMap& user, const QString& sessionId, const QString& refreshToken)
{
    const qint64 now = m_clock.nowSeconds();
    // At time 1,000 with a lifetime of 3,600 seconds, exp and expires_at are both 4,600, while
    // expires_in stays 3,600.
    const qint64 expiresAt = now + m_options.accessTokenTtlSeconds;
    // identifyToken reads sub, email, role and session_id back by these names, so a change to one
    // must be made in both places.
    const QJsonObject claims{
        {u"sub"_s, user.value(u"id"_s).toString()},
        {u"email"_s, user.value(u"email"_s).toString()},
        {u"role"_s, u"authenticated"_s},
        {u"aud"_s, u"authenticated"_s},
        {u"iat"_s, now},
        {u"exp"_s, expiresAt},
        {u"session_id"_s, sessionId},
    };
    return QJsonObject{
        {u"access_token"_s, QString::fromLatin1(jwt::sign(claims, m_options.secret))},
        {u"token_type"_s, u"bearer"_s},
        {u"expires_in"_s, m_options.accessTokenTtlSeconds},
        {u"expires_at"_s, expiresAt},
        {u"refresh_token"_s, refreshToken},
        {u"user"_s, m_accounts.userObject(user)},
    };
}

} // namespace controlplane
