/*
 * Answers the sign-in API: password and refresh grants, sign-up, mailed links, logout and changes
 * to the signed-in user. handle() picks the method for a path, while verifyLink(), recoveryPage()
 * and recoveryForm() are separate entry points that answer a browser with HTML or a redirect.
 * Account rows come from Accounts, tokens from Sessions. Anything confirmed by mail runs through
 * mailLink(), which stores a hashed token, and verifyLink(), which uses it up. Helpers that can
 * refuse hand back a finished response, and the caller must return it.
 */
#include "auth_api.h"

#include "console.h"
#include "passwords.h"

#include <QJsonDocument>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

// Counted in UTF-16 units by QString::size(). The number also stands in the text of
// weakPassword(), in the form of recoveryPage() and in the message of recoveryForm(); change them
// together.
constexpr int minimumPasswordLength = 6;
constexpr int linkValidityHours = 24;

HttpResponse invalidCredentials()
{
    return authError(400, u"invalid_credentials"_s, u"Invalid login credentials"_s);
}

HttpResponse weakPassword()
{
    return authError(422, u"weak_password"_s, u"Password should be at least 6 characters."_s);
}

HttpResponse validationFailed(const QString& message)
{
    return authError(400, u"validation_failed"_s, message);
}

// The neutral answer of resend() and recover(), given both when a mail went out and when no
// account matched.
HttpResponse emptyObject()
{
    return HttpResponse::json(200, QJsonObject());
}

// Reduces a URL to scheme, host and port for comparison; path, query and user info are dropped. A
// port counts only when it is written out, so an https URL naming port 443 differs from the same
// one without it.
QString originOf(const QUrl& url)
{
    return url.scheme().toLower() + u"://"_s + url.host().toLower() +
           (url.port() >= 0 ? u":%1"_s.arg(url.port()) : QString());
}

} // namespace

// The status goes out twice, as the HTTP status and as "code" in the body, so that the two cannot
// disagree.
HttpResponse authError(int status, const QString& errorCode, const QString& message)
{
    return HttpResponse::json(status,
                              QJsonObject{{u"code"_s, status}, {u"error_code"_s, errorCode}, {u"msg"_s, message}});
}

AuthApi::AuthApi(Store& store, Accounts& accounts, Sessions& sessions, Mailer& mailer, const ServerClock& clock,
                 const ControlPlaneOptions& options)
    : m_store(store)
    , m_accounts(accounts)
    , m_sessions(sessions)
    , m_mailer(mailer)
    , m_clock(clock)
    , m_options(options)
    , m_signInLimiter(clock, options.signInFailuresPerAccount, options.signInFailuresPerClient,
                      options.signInFailureWindowSeconds)
{
}

// The paths here are relative to the API's prefix, which the caller has already cut off. HEAD on
// /user runs the same code as GET.
HttpResponse AuthApi::handle(const HttpRequest& request, const QString& subPath)
{
    const QByteArray& method = request.method;
    if (subPath == u"/token" && method == "POST")
        return token(request);
    if (subPath == u"/signup" && method == "POST")
        return signup(request);
    if (subPath == u"/resend" && method == "POST")
        return resend(request);
    if (subPath == u"/recover" && method == "POST")
        return recover(request);
    if (subPath == u"/logout" && method == "POST")
        return logout(request);
    if (subPath == u"/user" && (method == "GET" || method == "HEAD"))
        return currentUser(request);
    if (subPath == u"/user" && method == "PUT")
        return updateUser(request);
    // Separates a wrong method (405) from an unknown path (404). A new route must be added to this
    // list as well as above, or a wrong method on it is answered with 404.
    const bool known =
        QStringList{u"/token"_s, u"/signup"_s, u"/resend"_s, u"/recover"_s, u"/logout"_s, u"/user"_s}.contains(subPath);
    if (known)
        return authError(405, u"method_not_allowed"_s, u"Method not allowed"_s);
    return authError(404, u"not_found"_s, u"Not found"_s);
}

HttpResponse AuthApi::token(const HttpRequest& request)
{
    bool isObject = false;
    const QJsonObject body = request.jsonBody(&isObject);
    if (!isObject)
        return validationFailed(u"Could not parse request body as JSON"_s);
    // The grant type comes from the query string, while the credentials or the refresh token come
    // from the JSON body.
    const QString grant = request.query.queryItemValue(u"grant_type"_s, QUrl::FullyDecoded);
    if (grant == u"password")
        return passwordGrant(request, body);
    if (grant == u"refresh_token")
        return refreshGrant(body);
    return validationFailed(u"Unsupported grant type"_s);
}

// The steps run from cheap to costly: required fields, the failure limit, the account lookup, then
// the hash. The state of the account is looked at last, after the password has proved right.
HttpResponse AuthApi::passwordGrant(const HttpRequest& request, const QJsonObject& body)
{
    const QString email = body.value(u"email").toString();
    const QString password = body.value(u"password").toString();
    if (email.trimmed().isEmpty() || password.isEmpty())
        return validationFailed(u"Email and password are required."_s);
    // Checked before any hashing: a flood of guesses must not hold the one thread in PBKDF2.
    const QString account = Accounts::normalizedEmail(email);
    const QString client = request.remoteAddress.toString();
    // An empty result means the attempt may go on. Otherwise the wait in seconds is given both in
    // the message and in the Retry-After header.
    if (const std::optional<qint64> wait = m_signInLimiter.retryAfter(account, client))
        return authError(429, u"over_request_rate_limit"_s,
                         u"Too many failed sign-in attempts. Try again in %1 seconds."_s.arg(*wait))
            .withHeader("Retry-After", QByteArray::number(*wait));
    const auto user = m_accounts.userByEmail(email);
    // The same answer for an unknown address and a wrong password.
    if (!user || !passwords::matches(password, user->value(u"password_hash"_s).toString())) {
        // Unknown addresses are recorded too, so being limited does not reveal whether an account
        // exists. The failure goes down against both the account and the client address.
        m_signInLimiter.recordFailure(account, client);
        return invalidCredentials();
    }
    // Recorded as soon as the password matches, even if the account is then refused as unconfirmed
    // or banned, since neither is a wrong guess.
    m_signInLimiter.recordSuccess(account);
    // These two answers reveal the state of an account, so they come only after the right password
    // was given.
    if (user->value(u"email_confirmed_at"_s).isNull())
        return authError(400, u"email_not_confirmed"_s, u"Email not confirmed"_s);
    if (user->value(u"disabled"_s).toInt() != 0)
        return authError(400, u"user_banned"_s, u"User is banned"_s);
    return HttpResponse::json(200, m_sessions.startSession(*user));
}

HttpResponse AuthApi::refreshGrant(const QJsonObject& body)
{
    const QString refreshToken = body.value(u"refresh_token").toString();
    if (refreshToken.isEmpty())
        return validationFailed(u"A refresh_token is required."_s);
    QJsonObject session;
    // notFound leaves the switch and takes the return below, which also gives the function an
    // answer for a value without a case. Only ok fills in a session to send.
    switch (m_sessions.refresh(refreshToken, session)) {
    case Sessions::RefreshResult::ok:
        return HttpResponse::json(200, session);
    case Sessions::RefreshResult::alreadyUsed:
        return authError(400, u"refresh_token_already_used"_s, u"Invalid Refresh Token: Already Used"_s);
    case Sessions::RefreshResult::sessionEnded:
        return authError(400, u"session_expired"_s, u"Invalid Refresh Token: Session Expired"_s);
    case Sessions::RefreshResult::notFound:
        break;
    }
    return authError(400, u"refresh_token_not_found"_s, u"Invalid Refresh Token: Refresh Token Not Found"_s);
}

// A new address gets an account. With confirmSignups off the user is signed in at once; with it
// on, a link is mailed and the answer is the user object without any tokens.
HttpResponse AuthApi::signup(const HttpRequest& request)
{
    bool isObject = false;
    const QJsonObject body = request.jsonBody(&isObject);
    if (!isObject)
        return validationFailed(u"Could not parse request body as JSON"_s);
    const QString email = Accounts::normalizedEmail(body.value(u"email").toString());
    const QString password = body.value(u"password").toString();
    if (!Accounts::plausibleEmail(email))
        return validationFailed(u"Unable to validate email address: invalid format"_s);
    if (password.size() < minimumPasswordLength)
        return weakPassword();

    if (const auto existing = m_accounts.userByEmail(email)) {
        // The address is taken if its owner confirmed it, or if sign-ups need no confirmation,
        // because then no link is ever due.
        if (!existing->value(u"email_confirmed_at"_s).isNull() || !m_options.confirmSignups)
            return authError(422, u"user_already_exists"_s, u"User already registered"_s);
        // Still unconfirmed: send the link again, and leave the account (and its password) as it is.
        if (auto refusal = mailLink(*existing, email, u"signup"_s, {}, {}))
            return *refusal;
        return HttpResponse::json(200,
                                  m_accounts.userObject(*m_accounts.userById(existing->value(u"id"_s).toString())));
    }

    NewAccount account;
    account.email = email;
    account.password = password;
    account.metadata = body.value(u"data").toObject();
    // Without confirmation by mail the account counts as confirmed from the start; otherwise
    // passwordGrant() would refuse it for good.
    account.confirmed = !m_options.confirmSignups;
    // With 0 hours freeSeconds stays unset, which means no free time rather than free time that is
    // already over. 48 hours give 172800 seconds; the cast comes before the multiplication so that
    // it is done in 64 bits.
    if (m_options.signupFreeHours > 0)
        account.freeSeconds = qint64(m_options.signupFreeHours) * 3600;
    QString error;
    const QString id = m_accounts.create(account, error);
    if (id.isEmpty())
        return authError(500, u"unexpected_failure"_s, error);
    const QVariantMap user = *m_accounts.userById(id);
    if (!m_options.confirmSignups)
        return HttpResponse::json(200, m_sessions.startSession(user));
    if (auto refusal = mailLink(user, email, u"signup"_s, {}, {}))
        return *refusal;
    return HttpResponse::json(200, m_accounts.userObject(*m_accounts.userById(id)));
}

// Sends a link again for a sign-up or a pending address change. For email_change the body names
// the new address, not the one the account still uses.
HttpResponse AuthApi::resend(const HttpRequest& request)
{
    bool isObject = false;
    const QJsonObject body = request.jsonBody(&isObject);
    const QString type = body.value(u"type").toString();
    const QString email = body.value(u"email").toString();
    if (!isObject || email.trimmed().isEmpty())
        return validationFailed(u"An email is required."_s);
    if (type != u"signup" && type != u"email_change")
        return validationFailed(u"Unsupported type: use signup or email_change."_s);
    if (type == u"signup") {
        const auto user = m_accounts.userByEmail(email);
        // Unknown and confirmed addresses get the same answer, so nobody learns which exist.
        if (!user || !user->value(u"email_confirmed_at"_s).isNull())
            return emptyObject();
        if (auto refusal = mailLink(*user, user->value(u"email"_s).toString(), type, {}, {}))
            return *refusal;
        return emptyObject();
    }
    // Looks in new_email, where updateUser() left the address that waits for its link. No match
    // gives the same answer as a sent mail.
    const SqlResult pending = m_store.run(u"SELECT * FROM users WHERE new_email = :email"_s,
                                          {{u":email"_s, Accounts::normalizedEmail(email)}});
    if (pending.ok && !pending.empty()) {
        const QVariantMap user = pending.first();
        if (auto refusal =
                mailLink(user, user.value(u"new_email"_s).toString(), type, user.value(u"new_email"_s).toString(), {}))
            return *refusal;
    }
    return emptyObject();
}

HttpResponse AuthApi::recover(const HttpRequest& request)
{
    bool isObject = false;
    const QJsonObject body = request.jsonBody(&isObject);
    const QString email = body.value(u"email").toString();
    if (!isObject || email.trimmed().isEmpty())
        return validationFailed(u"An email is required."_s);
    // Stored with the token just as it was given; verifyLink() checks it with redirectAllowed()
    // when the link is opened.
    const QString redirectTo = request.query.queryItemValue(u"redirect_to"_s, QUrl::FullyDecoded);
    const auto user = m_accounts.userByEmail(email);
    if (!user)
        return emptyObject();
    if (auto refusal = mailLink(*user, user->value(u"email"_s).toString(), u"recovery"_s, {}, redirectTo))
        return *refusal;
    return emptyObject();
}

// Scope "global" ends every session of the user and "others" all but this one. A missing or
// unknown scope ends this session alone.
HttpResponse AuthApi::logout(const HttpRequest& request)
{
    HttpResponse refusal;
    const auto caller = requireUser(request, refusal);
    if (!caller)
        return refusal;
    const QString scope = request.query.queryItemValue(u"scope"_s);
    if (scope == u"global") {
        m_sessions.endAllSessions(caller->userId);
    } else if (scope == u"others") {
        m_sessions.endOtherSessions(caller->userId, caller->sessionId);
    } else {
        m_sessions.endSession(caller->sessionId);
    }
    return HttpResponse::empty(204);
}

HttpResponse AuthApi::currentUser(const HttpRequest& request)
{
    HttpResponse refusal;
    const auto caller = requireUser(request, refusal);
    if (!caller)
        return refusal;
    // A token can still be good after its account is gone, so the row may be missing here.
    const auto user = m_accounts.userById(caller->userId);
    if (!user)
        return authError(404, u"user_not_found"_s, u"User not found"_s);
    return HttpResponse::json(200, m_accounts.userObject(*user));
}

// Changes any mix of password, address and metadata, depending on which keys the body has. The
// checks come first and the writes after them; the answer is the row as it stands in the end.
HttpResponse AuthApi::updateUser(const HttpRequest& request)
{
    HttpResponse refusal;
    const auto caller = requireUser(request, refusal);
    if (!caller)
        return refusal;
    bool isObject = false;
    const QJsonObject body = request.jsonBody(&isObject);
    if (!isObject)
        return validationFailed(u"Could not parse request body as JSON"_s);
    auto user = m_accounts.userById(caller->userId);
    if (!user)
        return authError(404, u"user_not_found"_s, u"User not found"_s);

    // Check everything first, so a refused request changes nothing.
    const bool changesPassword = body.contains(u"password");
    const QString password = body.value(u"password").toString();
    if (changesPassword) {
        if (password.size() < minimumPasswordLength)
            return weakPassword();
        // Only the hash is stored, so the old and new passwords are compared by checking the new
        // one against that hash.
        if (passwords::matches(password, user->value(u"password_hash"_s).toString()))
            return authError(422, u"same_password"_s, u"New password should be different from the old password."_s);
    }
    const bool changesEmail = body.contains(u"email");
    const QString newEmail = Accounts::normalizedEmail(body.value(u"email").toString());
    if (changesEmail) {
        if (!Accounts::plausibleEmail(newEmail))
            return validationFailed(u"Unable to validate email address: invalid format"_s);
        // This also finds the caller's own row, so asking for the address already in use is
        // answered with email_exists.
        if (m_accounts.userByEmail(newEmail))
            return authError(422, u"email_exists"_s, u"A user with this email address has already been registered"_s);
    }
    const bool changesData = body.contains(u"data");
    // A null for the whole of data is refused too; null has a meaning only for single keys inside
    // it.
    if (changesData && !body.value(u"data").isObject())
        return validationFailed(u"data must be an object"_s);

    // The address goes first because mailLink() can still refuse when mails follow too closely. At
    // that point neither the password nor the metadata has been written.
    if (changesEmail) {
        // The address changes only when the link sent to the new one is opened.
        if (auto limited = mailLink(*user, newEmail, u"email_change"_s, newEmail, {}))
            return *limited;
        m_store.run(u"UPDATE users SET new_email = :email WHERE id = :id"_s,
                    {{u":email"_s, newEmail}, {u":id"_s, caller->userId}});
    }
    if (changesPassword) {
        m_accounts.setPassword(caller->userId, password);
        // Whoever else held a session may have known the old password.
        m_sessions.endOtherSessions(caller->userId, caller->sessionId);
    }
    if (changesData) {
        QJsonObject metadata = QJsonDocument::fromJson(user->value(u"user_metadata"_s).toByteArray()).object();
        const QJsonObject data = body.value(u"data").toObject();
        // Merges the top level only: {"a":1,"b":2} with {"a":null,"c":3} becomes {"b":2,"c":3}. A
        // nested object replaces the old one whole.
        for (auto it = data.begin(); it != data.end(); ++it) {
            if (it.value().isNull())
                metadata.remove(it.key());
            else
                metadata.insert(it.key(), it.value());
        }
        m_store.run(u"UPDATE users SET user_metadata = :metadata, updated_at = :now WHERE id = :id"_s,
                    {{u":metadata"_s, QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact))},
                     {u":now"_s, m_clock.nowText()},
                     {u":id"_s, caller->userId}});
    }
    // Read again, because the row in user dates from before the writes.
    return HttpResponse::json(200, m_accounts.userObject(*m_accounts.userById(caller->userId)));
}

// Gives the signed-in caller, or nullopt with refusal filled in. Callers must test the result and
// not refusal, which is left untouched on success.
std::optional<Caller> AuthApi::requireUser(const HttpRequest& request, HttpResponse& refusal)
{
    const Caller caller = m_sessions.identify(request);
    if (caller.isUser())
        return caller;
    // A token that was sent but is not valid gets its own error with the reason; having no user
    // token at all gets the general one.
    if (caller.kind == Caller::Kind::invalid)
        refusal = authError(401, u"bad_jwt"_s, u"invalid JWT: "_s + caller.problem);
    else
        refusal = authError(401, u"no_authorization"_s, u"This endpoint requires a Bearer token of a signed-in user"_s);
    return std::nullopt;
}

// Makes a one-time link and mails it; nullopt means it was handed to the mailer. The waiting time
// belongs to the account and not to the kind of mail, so a recovery mail also holds back the next
// sign-up link.
std::optional<HttpResponse> AuthApi::mailLink(const QVariantMap& user, const QString& to, const QString& kind,
                                              const QString& newEmail, const QString& redirectTo)
{
    const QDateTime now = m_clock.now();
    const QString lastMail = user.value(u"last_mail_at"_s).toString();
    if (!lastMail.isEmpty()) {
        const qint64 since = ServerClock::parse(lastMail).secsTo(now);
        // With an interval of 60 seconds and the last mail 45 seconds ago, the answer names a wait
        // of 15. At exactly 60 the mail goes out.
        if (since < m_options.emailIntervalSeconds) {
            const qint64 wait = m_options.emailIntervalSeconds - since;
            return authError(429, u"over_email_send_rate_limit"_s,
                             u"For security purposes, you can only request this after %1 seconds."_s.arg(wait));
        }
    }
    // The plain token exists only in the mailed link. The table gets its hash, so reading the
    // table does not yield links that work.
    const QString token = Store::randomToken(24);
    m_store.run(u"INSERT INTO mail_tokens (token_hash, user_id, kind, new_email, redirect_to, expires_at)"
                " VALUES (:hash, :uid, :kind, :new, :redirect, :expires)"_s,
                {{u":hash"_s, Store::sha256Hex(token)},
                 {u":uid"_s, user.value(u"id"_s)},
                 {u":kind"_s, kind},
                 {u":new"_s, newEmail.isEmpty() ? QVariant() : QVariant(newEmail)},
                 {u":redirect"_s, redirectTo.isEmpty() ? QVariant() : QVariant(redirectTo)},
                 {u":expires"_s, ServerClock::isoText(now.addSecs(linkValidityHours * 3600))}});
    // Starts the waiting time for the next mail, using the same now that the check above and the
    // expiry were reckoned from.
    m_store.run(u"UPDATE users SET last_mail_at = :now WHERE id = :id"_s,
                {{u":now"_s, ServerClock::isoText(now)}, {u":id"_s, user.value(u"id"_s)}});
    QUrlQuery query;
    query.addQueryItem(u"token"_s, token);
    query.addQueryItem(u"type"_s, kind);
    m_mailer.send(to, kind, linkBase() + u"/auth/v1/verify?"_s + query.toString(QUrl::FullyEncoded));
    return std::nullopt;
}

// Opened from a mail, so there is no signed-in caller: the token alone says which account is meant
// and what to do. Kinds other than signup and email_change end in the recovery part.
HttpResponse AuthApi::verifyLink(const HttpRequest& request)
{
    const QString token = request.query.queryItemValue(u"token"_s, QUrl::FullyDecoded);
    const QString tokenHash = Store::sha256Hex(token);
    // The token is hashed the way mailLink() stored it. Unknown, used and expired links all miss
    // this query and share one answer.
    const SqlResult found =
        m_store.run(u"SELECT * FROM mail_tokens WHERE token_hash = :hash AND used = 0 AND expires_at > :now"_s,
                    {{u":hash"_s, tokenHash}, {u":now"_s, m_clock.nowText()}});
    if (token.isEmpty() || !found.ok || found.empty())
        return HttpResponse::html(400,
                                  htmlPage(u"Link not valid"_s, u"<p>This link is invalid, was used already or has "
                                                                "expired. Ask for a new one in the app.</p>"_s));
    const QVariantMap link = found.first();
    // Marked as used before anything is done with it, so a link works once even when a later step
    // turns it down, such as the address being taken.
    m_store.run(u"UPDATE mail_tokens SET used = 1 WHERE token_hash = :hash"_s, {{u":hash"_s, tokenHash}});
    const QString userId = link.value(u"user_id"_s).toString();
    const QString kind = link.value(u"kind"_s).toString();
    const QString now = m_clock.nowText();

    if (kind == u"signup") {
        // COALESCE keeps the first confirmation time if a second sign-up link is opened later.
        m_store.run(u"UPDATE users SET email_confirmed_at = COALESCE(email_confirmed_at, :now),"
                    " updated_at = :now WHERE id = :id"_s,
                    {{u":now"_s, now}, {u":id"_s, userId}});
        console::line(u"auth: e-mail confirmed for user %1"_s.arg(userId));
        return HttpResponse::html(
            200, htmlPage(u"E-mail confirmed"_s,
                          u"<p>Your e-mail address is confirmed. You can sign in in the app now.</p>"_s));
    }
    if (kind == u"email_change") {
        const QString newEmail = link.value(u"new_email"_s).toString();
        // Checked again, since another account may have taken the address between the mail and the
        // click.
        if (m_accounts.userByEmail(newEmail))
            return HttpResponse::html(409,
                                      htmlPage(u"Address taken"_s, u"<p>Another account uses this address now.</p>"_s));
        m_store.run(u"UPDATE users SET email = :email, new_email = NULL, updated_at = :now"
                    " WHERE id = :id AND new_email = :email"_s,
                    {{u":email"_s, newEmail}, {u":now"_s, now}, {u":id"_s, userId}});
        // Escaped because the address came from a user, and plausibleEmail() lets characters such
        // as < and & through.
        return HttpResponse::html(
            200, htmlPage(u"E-mail changed"_s, u"<p>Your account now uses %1.</p>"_s.arg(htmlEscape(newEmail))));
    }
    // Recovery: a session travels to the redirect target in the fragment, where only the page can read it.
    const auto user = m_accounts.userById(userId);
    if (!user)
        return HttpResponse::html(400, htmlPage(u"Link not valid"_s, u"<p>No account.</p>"_s));
    const QJsonObject session = m_sessions.startSession(*user);
    QString target = link.value(u"redirect_to"_s).toString();
    // The fragment carries session tokens, so a target outside the allowed origins must not get
    // them. Such a target is replaced by the /auth page under linkBase().
    if (target.isEmpty() || !redirectAllowed(target))
        target = linkBase() + u"/auth"_s;
    QUrlQuery fragment;
    fragment.addQueryItem(u"access_token"_s, session.value(u"access_token").toString());
    fragment.addQueryItem(u"refresh_token"_s, session.value(u"refresh_token").toString());
    fragment.addQueryItem(u"expires_in"_s, QString::number(session.value(u"expires_in").toInt()));
    // JSON numbers are doubles. Going through qint64 prints plain digits and also holds values too
    // large for an int, such as 4000000000, for which toInt() would give 0.
    fragment.addQueryItem(u"expires_at"_s,
                          QString::number(static_cast<qint64>(session.value(u"expires_at").toDouble())));
    fragment.addQueryItem(u"token_type"_s, u"bearer"_s);
    fragment.addQueryItem(u"type"_s, u"recovery"_s);
    QUrl url(target);
    // The text is already percent-encoded, and strict mode takes it as it stands instead of trying
    // to repair it.
    url.setFragment(fragment.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    return HttpResponse::redirect(url.toString(QUrl::FullyEncoded));
}

HttpResponse AuthApi::recoveryPage()
{
    // The fragment never reaches the server: a line of script copies the token into the form.
    return HttpResponse::html(
        200, htmlPage(u"Choose a new password"_s,
                      u"<form method=\"post\" action=\"auth\" id=\"reset\">"
                      "<input type=\"hidden\" name=\"access_token\" id=\"token\">"
                      "<p><label>New password <input type=\"password\" name=\"password\" minlength=\"6\" "
                      "required></label></p><p><button type=\"submit\">Save password</button></p></form>"
                      "<script>var p=new URLSearchParams(location.hash.slice(1));"
                      "document.getElementById('token').value=p.get('access_token')||'';</script>"_s));
}

// Takes the token from the form field that the script of recoveryPage() filled in, as a plain form
// post has no Authorization header. The old password is not asked for; the session from the mailed
// link stands in for it.
HttpResponse AuthApi::recoveryForm(const HttpRequest& request)
{
    const QUrlQuery form = request.formBody();
    const QString token = form.queryItemValue(u"access_token"_s, QUrl::FullyDecoded);
    const QString password = form.queryItemValue(u"password"_s, QUrl::FullyDecoded);
    const Caller caller = m_sessions.identifyToken(token.toUtf8());
    if (!caller.isUser())
        return HttpResponse::html(401, htmlPage(u"Link not valid"_s, u"<p>Open the link from the mail again.</p>"_s));
    // Repeats the form's minlength, which only the browser enforces.
    if (password.size() < minimumPasswordLength)
        return HttpResponse::html(422, htmlPage(u"Password too short"_s, u"<p>Use at least 6 characters.</p>"_s));
    m_accounts.setPassword(caller.userId, password);
    // Signs out whoever used the old password; the session behind this token is the one kept.
    m_sessions.endOtherSessions(caller.userId, caller.sessionId);
    return HttpResponse::html(200, htmlPage(u"Password saved"_s, u"<p>Sign in with your new password.</p>"_s));
}

// Allows web URLs whose origin is our own or on the list; the path plays no part, so one entry
// covers a whole site. Any other scheme, or a URL without one, is refused before origins are
// compared.
bool AuthApi::redirectAllowed(const QString& url) const
{
    const QUrl parsed(url);
    if (!parsed.isValid() || (parsed.scheme() != u"http" && parsed.scheme() != u"https"))
        return false;
    const QString origin = originOf(parsed);
    if (origin == originOf(QUrl(m_publicOrigin)))
        return true;
    for (const QString& allowed : m_options.redirectAllowList) {
        if (origin == originOf(QUrl(allowed)))
            return true;
    }
    return false;
}

// The one base for mailed links and for the fallback target of a recovery, which keeps both on the
// origin that redirectAllowed() accepts as our own.
QString AuthApi::linkBase() const
{
    return m_publicOrigin;
}

} // namespace controlplane
