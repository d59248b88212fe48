#include "backend_error.h"

#include "utilities/http_exchange.h"

#include <QJsonDocument>
#include <QJsonValue>

using namespace Qt::StringLiterals;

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
        return u"notConfigured"_s;
    case BackendErrorKind::notSignedIn:
        return u"notSignedIn"_s;
    case BackendErrorKind::network:
        return u"network"_s;
    case BackendErrorKind::timedOut:
        return u"timedOut"_s;
    case BackendErrorKind::auth:
        return u"auth"_s;
    case BackendErrorKind::api:
        return u"api"_s;
    case BackendErrorKind::function:
        return u"function"_s;
    case BackendErrorKind::relay:
        return u"relay"_s;
    case BackendErrorKind::invalidAnswer:
        return u"invalidAnswer"_s;
    }
    return {};
}

QString BackendError::toString() const
{
    return u"BackendError(%1, %2, %3)"_s.arg(::toString(kind)).arg(status).arg(message);
}

BackendError BackendError::notConfigured()
{
    return {BackendErrorKind::notConfigured, 0, u"Backend is not configured."_s, {}, {}};
}

BackendError BackendError::notSignedIn()
{
    return {BackendErrorKind::notSignedIn, 0, u"Not signed in."_s, {}, {}};
}

BackendError BackendError::invalidAnswer(QString message, int status)
{
    return {BackendErrorKind::invalidAnswer, status, std::move(message), {}, {}};
}

BackendError BackendError::unanswered(const HttpExchange& exchange)
{
    if (exchange.tooLarge)
        return invalidAnswer(u"The service's answer was too large and was not read."_s);
    if (exchange.timedOut)
        return {BackendErrorKind::timedOut, 0, u"The request timed out."_s, {}, {}};
    return {BackendErrorKind::network, 0, exchange.failureText(), {}, {}};
}

BackendError BackendError::refusal(BackendErrorKind kind, const HttpExchange& exchange)
{
    BackendError error{kind, exchange.status, {}, {}, {}};
    const QJsonDocument document = QJsonDocument::fromJson(exchange.body);
    if (document.isObject())
        error.body = document.object();
    error.code = codeOf(error.body);

    std::optional<QString> text = kind == BackendErrorKind::auth ? authErrorText(error.body) : apiErrorText(error.body);
    if (kind == BackendErrorKind::relay)
        error.message = u"The functions gateway failed with status %1"_s.arg(exchange.status) +
                        (text ? u": "_s + *text : QString());
    else
        error.message = text.value_or(u"The service answered with status %1."_s.arg(exchange.status));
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
