#pragma once

#include "backend_error.h"
#include "backend_options.h"
#include "backend_session.h"
#include "table_query.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

class QNetworkAccessManager;
class BackendRequester;
class SessionKeeper;
class SessionStore;
struct BackendCall;
struct HttpExchange;

// What the token grants and sign-up answer: a session, or (sign-up awaiting confirmation)
// only the new user.
struct AuthAnswer {
    std::optional<BackendSession> session;
    QJsonObject user; // the session's user, or the user object sign-up returned; empty if neither
};

// What a function answered with a 2xx status.
struct FunctionAnswer {
    int status = 0;
    QByteArray body;
    QJsonValue json; // undefined when the body is not JSON
};

// The one client of the hosted backend, shared by every service. Start-up creates it
// uninitialised at once and initialises it with the chosen base URL, so "no client" can
// only mean "never initialised".
//
// Calls complete later and never throw: they answer a BackendResult. Each has a deadline for
// the whole call (retries and a token refresh included): the caller's, or the default.
// A service uses it like this:
//
//   BackendClient* client = BackendClient::instance();   // nullptr: not configured
//   const BackendResult<QJsonArray> rows = co_await client->select(
//       BackendClient::from(u"servers"_s).select(u"id, name"_s).order(u"country"_s), 12s);
//   if (!rows) ... rows.error().message / .kind / .status ...
//
// Calls on behalf of the user send the session's access token (refreshed first when it is
// about to run out); without a session they go with the public key.
class BackendClient : public QObject {
    Q_OBJECT
public:
    using Deadline = std::optional<std::chrono::milliseconds>;

    explicit BackendClient(QObject* parent = nullptr);
    explicit BackendClient(BackendOptions options, QObject* parent = nullptr);
    ~BackendClient() override;

    // The client start-up created, or nullptr when none was initialised.
    static BackendClient* instance();

    // Takes the base URL and public key and restores the stored session.
    QCoro::Task<> initialize(QString baseUrl, QString publicKey);
    bool isInitialized() const { return m_initialized; }

    QString baseUrl() const { return m_baseUrl; }
    QString publicKey() const { return m_publicKey; }
    const BackendOptions& options() const { return m_options; }
    // "sb-" + the first dot-separated label of the base URL's host + "-auth-token".
    QString sessionStorageKey() const;
    QString codeVerifierStorageKey() const;
    // Where the session would be kept if the secure store stops answering.
    QString sessionFallbackPath() const;

    // --- Session -------------------------------------------------------------------------
    std::optional<BackendSession> currentSession() const;
    QJsonObject currentUser() const;
    bool isSignedIn() const;
    // Refreshes the session now (joins a refresh in flight). A failure for lack of network
    // keeps the session; a 400, 401 or 403 answer ends it.
    QCoro::Task<BackendStatus> refreshSession();

    // --- Authentication (/auth/v1) -------------------------------------------------------
    // POST /token?grant_type=password; a returned session is stored.
    QCoro::Task<BackendResult<AuthAnswer>> signInWithPassword(QString email, QString password, Deadline deadline = {});
    // POST /signup with the metadata under "data" and a PKCE challenge; a returned session is stored.
    QCoro::Task<BackendResult<AuthAnswer>> signUp(QString email, QString password, QJsonObject data,
                                                  Deadline deadline = {});
    // POST /resend for the sign-up confirmation, with a PKCE challenge.
    QCoro::Task<BackendStatus> resendSignUpConfirmation(QString email, Deadline deadline = {});
    // POST /recover?redirect_to=<the download site's /auth page>, with a PKCE challenge.
    QCoro::Task<BackendStatus> resetPasswordForEmail(QString email, Deadline deadline = {});
    // Forgets the session and the PKCE verifier at once, then POST /logout?scope=local with the
    // old access token. 401, 403 and 404 count as done; the answer is only informative.
    QCoro::Task<BackendStatus> signOut();
    // GET /user with the session's access token; the stored user is updated.
    QCoro::Task<BackendResult<QJsonObject>> fetchUser(Deadline deadline = {});
    // PUT /user with {"password"}, {"email"} (a PKCE challenge is added) or {"data"}; the
    // stored user is updated from the answer.
    QCoro::Task<BackendResult<QJsonObject>> updateUser(QJsonObject attributes, Deadline deadline = {});

    // --- Data API (/rest/v1) -------------------------------------------------------------
    static TableQuery from(QString table) { return TableQuery(std::move(table)); }
    // GET: the rows as a JSON array.
    QCoro::Task<BackendResult<QJsonArray>> select(TableQuery query, Deadline deadline = {});
    // GET, then 0 rows give nothing, 1 row gives it, more fail.
    QCoro::Task<BackendResult<std::optional<QJsonObject>>> selectSingle(TableQuery query, Deadline deadline = {});
    // HEAD with "Prefer: count=exact"; the total after "/" in Content-Range.
    QCoro::Task<BackendResult<qint64>> count(TableQuery query, Deadline deadline = {});
    // DELETE with the query's filters; done whether or not a row matched.
    QCoro::Task<BackendStatus> remove(TableQuery query, Deadline deadline = {});
    // POST /rpc/<name> with the parameters; the result (null for 204).
    QCoro::Task<BackendResult<QJsonValue>> rpc(QString name, QJsonObject params, Deadline deadline = {});

    // --- Functions (/functions/v1) -------------------------------------------------------
    // POST /<name>. A non-2xx answer is an error of kind function (the function refused) or
    // relay (the gateway failed in its place), carrying the status; no answer carries 0.
    QCoro::Task<BackendResult<FunctionAnswer>> invokeFunction(QString name, QJsonObject body, Deadline deadline = {});

signals:
    void sessionChanged();
    // The service no longer accepts the session and refused to renew it: it has ended.
    void sessionRefused();

private:
    QDeadlineTimer deadlineFor(Deadline deadline) const;
    // The bearer for calls on behalf of the user: a fresh access token, else the public key.
    QCoro::Task<std::optional<QString>> userBearer(QDeadlineTimer deadline);
    QCoro::Task<BackendResult<HttpExchange>> dataCall(BackendCall call, QDeadlineTimer deadline);
    // Sends a call made on behalf of the user. A 401 to a user's token is answered by one
    // refresh and, when that renews the session, one more send: the token may be stale, or the
    // session may have ended on the service (the refresh is then refused and ends it here too).
    QCoro::Task<HttpExchange> sendAsUser(BackendCall call, std::optional<QString> token, QDeadlineTimer deadline);
    QCoro::Task<BackendResult<AuthAnswer>> tokenGrant(BackendCall call, QDeadlineTimer deadline);
    QCoro::Task<BackendResult<QJsonObject>> userCall(BackendCall call, QDeadlineTimer deadline);
    // `body` with a fresh PKCE challenge; the verifier is kept until sign-out.
    QCoro::Task<QJsonObject> withCodeChallenge(QJsonObject body);
    QCoro::Task<BackendResult<HttpExchange>> authCall(BackendCall call, QDeadlineTimer deadline);
    QString recoveryRedirect() const;

    BackendOptions m_options;
    QNetworkAccessManager* m_network;
    BackendRequester* m_requester;
    SessionStore* m_store;
    SessionKeeper* m_sessions;
    QString m_baseUrl;
    QString m_publicKey;
    bool m_initialized = false;
};
