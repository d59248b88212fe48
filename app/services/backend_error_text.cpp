/*
 * Turns a backend error into one translated sentence for the user. The error's code is looked up
 * first, and its kind decides only when the code is not in the table.
 */
#include "backend_error_text.h"

#include "l10n/app_localizations.h"
#include "utilities/diagnostics.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {
// Error code -> catalogue key.
const QHash<QString, QString>& keyByCode()
{
    // Built once, on the first call. Several codes may share a text: the four token failures and
    // session_expired all read as an ended session.
    static const QHash<QString, QString> keys{
        {u"invalid_credentials"_s, u"authInvalidCredentials"_s},
        {u"email_not_confirmed"_s, u"authEmailNotConfirmed"_s},
        {u"user_banned"_s, u"authUserBanned"_s},
        {u"over_request_rate_limit"_s, u"authTooManyAttempts"_s},
        {u"over_email_send_rate_limit"_s, u"authTooManyAttempts"_s},
        {u"user_already_exists"_s, u"authUserExists"_s},
        {u"weak_password"_s, u"authWeakPassword"_s},
        {u"email_exists"_s, u"authEmailExists"_s},
        {u"same_password"_s, u"consolePasswordUnchanged"_s},
        {u"session_expired"_s, u"authSessionEnded"_s},
        {u"refresh_token_not_found"_s, u"authSessionEnded"_s},
        {u"refresh_token_already_used"_s, u"authSessionEnded"_s},
        {u"bad_jwt"_s, u"authSessionEnded"_s},
        {u"no_authorization"_s, u"authSessionEnded"_s},
    };
    return keys;
}

// Any kind without a case of its own gets the generic text, so a result is never empty.
QString keyByKind(BackendErrorKind kind)
{
    switch (kind) {
    case BackendErrorKind::notConfigured:
        return u"errorNoBackend"_s;
    case BackendErrorKind::notSignedIn:
        return u"errorNotSignedIn"_s;
    case BackendErrorKind::network:
    case BackendErrorKind::timedOut:
        return u"errorNetwork"_s;
    default:
        return u"errorGeneric"_s;
    }
}
} // namespace

QString backendErrorText(const BackendError& error, const AppLocalizations& texts, const QString& component)
{
    logLine(component, u"backend refused"_s, error.toString());
    // An unlisted code with kind timedOut gives errorNetwork, while bad_jwt gives authSessionEnded
    // whatever its kind.
    return texts.text(keyByCode().value(error.code, keyByKind(error.kind)));
}
