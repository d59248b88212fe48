// The authentication calls of BackendClient (/auth/v1).
#include "backend_client.h"
#include "backend_requester.h"
#include "pkce.h"
#include "platform/platform.h"
#include "session_keeper.h"
#include "session_store.h"
#include "utilities/diagnostics.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"BackendClient"_s;

QByteArray jsonText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// `path` is relative to "/auth/v1" and `query` comes without a question mark. The calls built here
// pass the public key as the bearer, because they work without a signed-in user.
BackendCall authPost(const QString& path, const QString& query, const QJsonObject& body, const QString& bearer)
{
    BackendCall call;
    call.verb = "POST";
    call.path = u"/auth/v1"_s + path;
    call.query = query;
    call.body = jsonText(body);
    call.bearer = bearer;
    return call;
}

QJsonObject credentials(const QString& email, const QString& password)
{
    return {{u"email"_s, email}, {u"password"_s, password}};
}

bool isSuccess(const HttpExchange& exchange)
{
    return exchange.status >= 200 && exchange.status < 300;
}
} // namespace

// Sorts one exchange into three results: unanswered, refused (a status outside 200 to 299), or the
// exchange itself for the caller to parse. A client destroyed during the wait is reported as
// notConfigured, as elsewhere in these calls.
QCoro::Task<BackendResult<HttpExchange>> BackendClient::authCall(BackendCall call, QDeadlineTimer deadline)
{
    QPointer self(this);
    const HttpExchange exchange = co_await m_requester->send(call, deadline);
    if (!self)
        co_return BackendError::notConfigured();
    if (!exchange.answered())
        co_return BackendError::unanswered(exchange);
    if (!isSuccess(exchange))
        co_return BackendError::refusal(BackendErrorKind::auth, exchange);
    co_return exchange;
}

// The PKCE step: the verifier stays in the local store and only the challenge derived from it is
// sent, so a code issued for this request can be redeemed only by whoever holds the verifier. It
// is stored before the body is handed back, hence before the request leaves. signOut() removes it
// under the same key.
QCoro::Task<QJsonObject> BackendClient::withCodeChallenge(QJsonObject body)
{
    QPointer self(this);
    const PkcePair pkce = generatePkcePair();
    co_await m_store->write(codeVerifierStorageKey(), pkce.verifier);
    // The body goes back without a challenge here. Callers must test their own `self` before
    // sending it, and they do.
    if (!self)
        co_return body;
    body.insert(u"code_challenge"_s, pkce.challenge);
    body.insert(u"code_challenge_method"_s, u"s256"_s);
    co_return body;
}

// The common end of sign-in and sign-up. The answer may be a session, a bare user or an object
// that wraps a user, and the session is tried first.
QCoro::Task<BackendResult<AuthAnswer>> BackendClient::tokenGrant(BackendCall call, QDeadlineTimer deadline)
{
    QPointer self(this);
    const BackendResult<HttpExchange> answer = co_await authCall(call, deadline);
    if (!self)
        co_return BackendError::notConfigured();
    if (!answer)
        co_return answer.error();
    const QJsonDocument document = QJsonDocument::fromJson(answer.value().body);
    if (!document.isObject())
        co_return BackendError::invalidAnswer(u"The authentication service answered with something that is not JSON."_s,
                                              answer.value().status);
    AuthAnswer result;
    result.session = BackendSession::fromObject(document.object(), Platform::clock().now());
    if (result.session) {
        result.user = result.session->user();
        // Awaited before returning, so that the session keeper has taken the session by the time
        // the caller sees success.
        co_await m_sessions->adopt(*result.session);
        if (!self)
            co_return BackendError::notConfigured();
    } else if (document.object().value(u"id"_s).isString()) {
        // The answer is the user itself, such as {"id": "u1"}. AuthService::registerUser() reads a
        // user without a session as an e-mail confirmation that is still due.
        result.user = document.object();
    } else if (document.object().value(u"user"_s).isObject()) {
        result.user = document.object().value(u"user"_s).toObject();
    }
    // An object of none of these shapes still returns as an answer, with no session and an empty
    // user; AuthService turns that into a failure message.
    co_return result;
}

QCoro::Task<BackendResult<AuthAnswer>> BackendClient::signInWithPassword(QString email, QString password,
                                                                         Deadline deadline)
{
    if (!m_initialized)
        co_return BackendError::notConfigured();
    const QDeadlineTimer timer = deadlineFor(deadline);
    const BackendCall call = authPost(u"/token"_s, u"grant_type=password"_s, credentials(email, password), m_publicKey);
    co_return co_await tokenGrant(call, timer);
}

QCoro::Task<BackendResult<AuthAnswer>> BackendClient::signUp(QString email, QString password, QJsonObject data,
                                                             Deadline deadline)
{
    QPointer self(this);
    if (!m_initialized)
        co_return BackendError::notConfigured();
    // A QDeadlineTimer is a fixed point in time. Created before the verifier is stored, it makes
    // storage and request share one time limit instead of granting each a full one.
    const QDeadlineTimer timer = deadlineFor(deadline);
    QJsonObject fields = credentials(email, password);
    // The caller's extra fields travel nested under "data", apart from the credentials;
    // AuthService puts the name and the device fingerprint there.
    fields.insert(u"data"_s, data);
    const QJsonObject body = co_await withCodeChallenge(fields);
    if (!self)
        co_return BackendError::notConfigured();
    co_return co_await tokenGrant(authPost(u"/signup"_s, {}, body, m_publicKey), timer);
}

QCoro::Task<BackendStatus> BackendClient::resendSignUpConfirmation(QString email, Deadline deadline)
{
    QPointer self(this);
    if (!m_initialized)
        co_return BackendError::notConfigured();
    const QDeadlineTimer timer = deadlineFor(deadline);
    QJsonObject fields;
    fields.insert(u"email"_s, email);
    fields.insert(u"type"_s, u"signup"_s);
    const QJsonObject body = co_await withCodeChallenge(fields);
    if (!self)
        co_return BackendError::notConfigured();
    const BackendResult<HttpExchange> answer = co_await authCall(authPost(u"/resend"_s, {}, body, m_publicKey), timer);
    // Only the local answer is read from here on, so a destroyed client needs no test.
    if (!answer)
        co_return answer.error();
    co_return BackendDone{};
}

QCoro::Task<BackendStatus> BackendClient::resetPasswordForEmail(QString email, Deadline deadline)
{
    QPointer self(this);
    if (!m_initialized)
        co_return BackendError::notConfigured();
    const QDeadlineTimer timer = deadlineFor(deadline);
    QJsonObject fields;
    fields.insert(u"email"_s, email);
    const QJsonObject body = co_await withCodeChallenge(fields);
    if (!self)
        co_return BackendError::notConfigured();
    // The redirect is itself an address, so it is encoded: ":" and "/" become "%3A" and "%2F", and
    // an "&" in it cannot start another parameter.
    const QString query = u"redirect_to="_s + QString::fromLatin1(QUrl::toPercentEncoding(recoveryRedirect()));
    const BackendResult<HttpExchange> answer =
        co_await authCall(authPost(u"/recover"_s, query, body, m_publicKey), timer);
    if (!answer)
        co_return answer.error();
    co_return BackendDone{};
}

// Forgets the session locally first and tells the service afterwards, so a slow or failed request
// cannot leave the user signed in on this device. An error result therefore concerns the request
// only.
QCoro::Task<BackendStatus> BackendClient::signOut()
{
    QPointer self(this);
    if (!m_initialized)
        co_return BackendError::notConfigured();
    const QDeadlineTimer timer(m_options.signOutDeadline);
    // Has to be a copy: clear() drops the stored session, and the request below still needs its
    // access token.
    const std::optional<BackendSession> session = m_sessions->current();
    co_await m_sessions->clear();
    if (!self)
        co_return BackendError::notConfigured();
    co_await m_store->remove(codeVerifierStorageKey());
    if (!self)
        co_return BackendError::notConfigured();
    // Without a session there is no token to revoke, and the local clean-up is already done.
    if (!session)
        co_return BackendDone{};

    BackendCall call;
    call.verb = "POST";
    call.path = u"/auth/v1/logout"_s;
    call.query = u"scope=local"_s;
    call.bearer = session->accessToken();
    // Sent directly instead of through authCall(), which would turn the 401, 403 and 404 accepted
    // below into errors.
    const HttpExchange exchange = co_await m_requester->send(call, timer);
    if (!self)
        co_return BackendError::notConfigured();
    if (!exchange.answered()) {
        logLine(component, u"the sign-out request did not complete; the session is forgotten anyway"_s,
                exchange.failureText());
        co_return BackendError::unanswered(exchange);
    }
    // The token is already unknown or expired there: the session is over either way.
    if (isSuccess(exchange) || exchange.status == 401 || exchange.status == 403 || exchange.status == 404)
        co_return BackendDone{};
    co_return BackendError::refusal(BackendErrorKind::auth, exchange);
}

// Sends a call in the signed-in user's name and expects that user's record back. It fills in the
// bearer itself, so callers leave that field empty.
QCoro::Task<BackendResult<QJsonObject>> BackendClient::userCall(BackendCall call, QDeadlineTimer deadline)
{
    QPointer self(this);
    if (!m_initialized)
        co_return BackendError::notConfigured();
    const std::optional<QString> token = co_await userBearer(deadline);
    if (!self)
        co_return BackendError::notConfigured();
    if (!token)
        co_return BackendError::notSignedIn();
    // Getting the token may have used up the time that is left; the request is not sent then.
    if (deadline.hasExpired())
        co_return BackendError{BackendErrorKind::timedOut, 0, u"The request timed out."_s, {}, {}};
    call.bearer = *token;
    const BackendResult<HttpExchange> answer = co_await authCall(call, deadline);
    if (!self)
        co_return BackendError::notConfigured();
    if (!answer)
        co_return answer.error();
    const QJsonDocument document = QJsonDocument::fromJson(answer.value().body);
    if (!document.isObject())
        co_return BackendError::invalidAnswer(
            u"The authentication service answered with something that is not a user."_s, answer.value().status);
    const QJsonObject user = document.object();
    // Only the signed-in user's own record may replace the stored one (a sign-in may have
    // replaced the session while this call was out).
    const std::optional<BackendSession>& session = m_sessions->current();
    // If A's request returns after B has signed in, the ids differ and B's stored record stays as
    // it is. A's record still goes back to the caller.
    if (session && session->userId() == user.value(u"id"_s).toString())
        co_await m_sessions->updateUser(user);
    co_return user;
}

// Sets only the path: userCall() adds the bearer, and the verb keeps BackendCall's default.
QCoro::Task<BackendResult<QJsonObject>> BackendClient::fetchUser(Deadline deadline)
{
    BackendCall call;
    call.path = u"/auth/v1/user"_s;
    co_return co_await userCall(call, deadlineFor(deadline));
}

QCoro::Task<BackendResult<QJsonObject>> BackendClient::updateUser(QJsonObject attributes, Deadline deadline)
{
    QPointer self(this);
    const QDeadlineTimer timer = deadlineFor(deadline);
    if (!m_initialized)
        co_return BackendError::notConfigured();
    // Tested here although userCall() looks for a token as well: otherwise an e-mail change
    // without a session would still store a new verifier.
    if (!m_sessions->current())
        co_return BackendError::notSignedIn();
    // A new address is confirmed through a code like a sign-up, so only this change needs a
    // challenge; other attributes go out as given.
    if (attributes.contains(u"email"_s)) {
        attributes = co_await withCodeChallenge(attributes);
        if (!self)
            co_return BackendError::notConfigured();
    }
    BackendCall call;
    call.verb = "PUT";
    call.path = u"/auth/v1/user"_s;
    call.body = jsonText(attributes);
    co_return co_await userCall(call, timer);
}
