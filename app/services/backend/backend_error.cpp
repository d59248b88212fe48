/*
 * Turns the failures of backend calls into BackendError values with a kind, a status and a text
 * for the user. An exchange without an HTTP answer goes through unanswered, one with a refusing
 * status through refusal, which reads code and text from the JSON body. The authentication and API
 * readers share one search and differ in the keys they try and their order.
 */
#include "backend_error.h"

#include "utilities/http_exchange.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace {
// Empty and non-text values are skipped, so {"message": "", "error": "denied"} gives "denied" when
// both keys are listed.
std::optional<QString> firstText(const QJsonObject& body, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = body.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

QString codeOf(const QJsonObject& body)
{
    // A code that is not text is passed over: {"code": 400} alone gives an empty code.
    for (const char* key : {"error_code", "code"}) {
        const QJsonValue value = body.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return {};
}
} // namespace

QString toString(BackendErrorKind kind)
{
    switch (kind) {
    case BackendErrorKind::notConfigured:
        return QStringLiteral("notConfigured");
    case BackendErrorKind::notSignedIn:
        return QStringLiteral("notSignedIn");
    case BackendErrorKind::network:
        return QStringLiteral("network");
    case BackendErrorKind::timedOut:
        return QStringLiteral("timedOut");
    case BackendErrorKind::auth:
        return QStringLiteral("auth");
    case BackendErrorKind::api:
        return QStringLiteral("api");
    case BackendErrorKind::function:
        return QStringLiteral("function");
    case BackendErrorKind::relay:
        return QStringLiteral("relay");
    case BackendErrorKind::invalidAnswer:
        return QStringLiteral("invalidAnswer");
    }
    // The switch has no default, so compilers that check enum switches can point out a kind
    // without a name.
    return {};
}

QString BackendError::toString() const
{
    return QStringLiteral("BackendError(%1, %2, %3)").arg(::toString(kind)).arg(status).arg(message);
}

BackendError BackendError::notConfigured()
{
    return {BackendErrorKind::notConfigured, 0, QStringLiteral("Backend is not configured."), {}, {}};
}

BackendError BackendError::notSignedIn()
{
    return {BackendErrorKind::notSignedIn, 0, QStringLiteral("Not signed in."), {}, {}};
}

BackendError BackendError::invalidAnswer(QString message, int status)
{
    return {BackendErrorKind::invalidAnswer, status, std::move(message), {}, {}};
}

BackendError BackendError::unanswered(const HttpExchange& exchange)
{
    // Tested first, so an oversized answer is reported as unusable and not as a time-out or
    // network failure.
    if (exchange.tooLarge)
        return invalidAnswer(QStringLiteral("The service's answer was too large and was not read."));
    if (exchange.timedOut)
        return {BackendErrorKind::timedOut, 0, QStringLiteral("The request timed out."), {}, {}};
    return {BackendErrorKind::network, 0, exchange.failureText(), {}, {}};
}

BackendError BackendError::refusal(BackendErrorKind kind, const HttpExchange& exchange)
{
    BackendError error{kind, exchange.status, {}, {}, {}};
    const QJsonDocument document = QJsonDocument::fromJson(exchange.body);
    // Any other body leaves error.body empty; code is then empty too and the message falls back to
    // the status.
    if (document.isObject())
        error.body = document.object();
    error.code = codeOf(error.body);

    // Function and relay refusals are read with the API keys.
    std::optional<QString> text = kind == BackendErrorKind::auth ? authErrorText(error.body) : apiErrorText(error.body);
    // Status 502 with {"message": "down"} reads "The functions gateway failed with status 502:
    // down".
    if (kind == BackendErrorKind::relay)
        error.message = QStringLiteral("The functions gateway failed with status %1").arg(exchange.status) +
                        (text ? QStringLiteral(": ") + *text : QString());
    else
        error.message = text.value_or(QStringLiteral("The service answered with status %1.").arg(exchange.status));
    return error;
}

std::optional<QString> authErrorText(const QJsonObject& body)
{
    return firstText(body, {"msg", "message", "error_description", "error"});
}

std::optional<QString> apiErrorText(const QJsonObject& body)
{
    return firstText(body, {"message", "error"});
}
