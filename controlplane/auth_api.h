#pragma once

#include "accounts.h"
#include "control_plane_options.h"
#include "http_message.h"
#include "mailer.h"
#include "server_clock.h"
#include "sessions.h"
#include "sign_in_limiter.h"
#include "store.h"

namespace controlplane {

// /auth/v1: token grants, sign-up, resend, recovery, sign-out, the current user, and the
// confirmation links a person opens from a mail.
class AuthApi {
public:
    AuthApi(Store& store, Accounts& accounts, Sessions& sessions, Mailer& mailer, const ServerClock& clock,
            const ControlPlaneOptions& options);

    // subPath is the part after "/auth/v1".
    HttpResponse handle(const HttpRequest& request, const QString& subPath);
    // GET /auth/v1/verify: a link from a mail, opened in a browser (no key).
    HttpResponse verifyLink(const HttpRequest& request);
    // The download site's "/auth" page, where a recovery link lands, and its form.
    HttpResponse recoveryPage();
    HttpResponse recoveryForm(const HttpRequest& request);

    void setPublicOrigin(const QString& origin) { m_publicOrigin = origin; }
    // Test mode's reset: no failed sign-ins remembered.
    void forgetSignInFailures() { m_signInLimiter.clear(); }

private:
    HttpResponse token(const HttpRequest& request);
    HttpResponse passwordGrant(const HttpRequest& request, const QJsonObject& body);
    HttpResponse refreshGrant(const QJsonObject& body);
    HttpResponse signup(const HttpRequest& request);
    HttpResponse resend(const HttpRequest& request);
    HttpResponse recover(const HttpRequest& request);
    HttpResponse logout(const HttpRequest& request);
    HttpResponse currentUser(const HttpRequest& request);
    HttpResponse updateUser(const HttpRequest& request);

    // Refuses a request without a signed-in user; answers the caller otherwise.
    std::optional<Caller> requireUser(const HttpRequest& request, HttpResponse& refusal);
    // Sends a link mail unless the address had one too recently (then answers the 429 to give).
    std::optional<HttpResponse> mailLink(const QVariantMap& user, const QString& to, const QString& kind,
                                         const QString& newEmail, const QString& redirectTo);
    bool redirectAllowed(const QString& url) const;
    QString linkBase() const;

    Store& m_store;
    Accounts& m_accounts;
    Sessions& m_sessions;
    Mailer& m_mailer;
    const ServerClock& m_clock;
    const ControlPlaneOptions& m_options;
    SignInLimiter m_signInLimiter;
    QString m_publicOrigin;
};

// {"code":status,"error_code":...,"msg":...}
HttpResponse authError(int status, const QString& errorCode, const QString& message);

} // namespace controlplane
