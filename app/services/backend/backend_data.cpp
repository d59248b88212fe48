// The data API (/rest/v1) and function calls of BackendClient.
#include "backend_client.h"
#include "backend_requester.h"
#include "session_keeper.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
bool isSuccess(const HttpExchange& exchange)
{
    return exchange.status >= 200 && exchange.status < 300;
}

// The same kind, status and text that a time-out during the exchange gives, so callers need not
// tell the two apart.
BackendError timedOutBeforeSending()
{
    return {BackendErrorKind::timedOut, 0, u"The request timed out."_s, {}, {}};
}

// The path is joined directly, so it comes without a leading slash: "servers" gives
// "/rest/v1/servers".
BackendCall restCall(QByteArray verb, const QString& path, QString query)
{
    BackendCall call;
    call.verb = std::move(verb);
    call.path = u"/rest/v1/"_s + path;
    call.query = std::move(query);
    return call;
}

// The value of a JSON answer; an empty body is null.
std::optional<QJsonValue> jsonValueOf(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    // Wrapping accepts scalar answers too ("42", "true"), which a bare document does not.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    // The wrapping would also let "1, 2" parse, as an array of two, so exactly one element is
    // required.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}
} // namespace

QCoro::Task<BackendResult<HttpExchange>> BackendClient::dataCall(BackendCall call, QDeadlineTimer deadline)
{
    QPointer self(this);
    if (!m_initialized)
        co_return BackendError::notConfigured();
    const std::optional<QString> token = co_await userBearer(deadline);
    if (!self)
        co_return BackendError::notConfigured();
    if (deadline.hasExpired())
        co_return timedOutBeforeSending();
    const HttpExchange exchange = co_await sendAsUser(std::move(call), token, deadline);
    if (!self)
        co_return BackendError::notConfigured();
    if (!exchange.answered())
        co_return BackendError::unanswered(exchange);
    if (!isSuccess(exchange))
        co_return BackendError::refusal(BackendErrorKind::api, exchange);
    co_return exchange;
}

QCoro::Task<HttpExchange> BackendClient::sendAsUser(BackendCall call, std::optional<QString> token,
                                                    QDeadlineTimer deadline)
{
    QPointer self(this);
    call.bearer = token.value_or(m_publicKey);
    HttpExchange exchange = co_await m_requester->send(call, deadline);
    if (!self || !token || !exchange.answered() || exchange.status != 401)
        co_return exchange;
    const BackendStatus renewed = co_await m_sessions->refresh();
    if (!self || !renewed || deadline.hasExpired())
        co_return exchange;
    const std::optional<BackendSession>& session = m_sessions->current();
    if (!session)
        co_return exchange;
    call.bearer = session->accessToken();
    co_return co_await m_requester->send(call, deadline);
}

QCoro::Task<BackendResult<QJsonArray>> BackendClient::select(TableQuery query, Deadline deadline)
{
    // The clock starts here, when the deadline is made, and not when the request leaves.
    const BackendResult<HttpExchange> answer =
        co_await dataCall(restCall("GET", query.table(), query.queryString()), deadlineFor(deadline));
    if (!answer)
        co_return answer.error();
    const QJsonDocument document = QJsonDocument::fromJson(answer.value().body);
    // A body that is not JSON parses to a null document, which is no array either, so this check
    // covers both cases.
    if (!document.isArray())
        co_return BackendError::invalidAnswer(u"The service answered with something that is not a list of rows."_s,
                                              answer.value().status);
    co_return document.array();
}

QCoro::Task<BackendResult<std::optional<QJsonObject>>> BackendClient::selectSingle(TableQuery query, Deadline deadline)
{
    // The caller's deadline is handed on as a duration; select turns it into the running timer.
    const BackendResult<QJsonArray> rows = co_await select(std::move(query), deadline);
    if (!rows)
        co_return rows.error();
    // No row is a success holding an empty optional, so callers have to check both the result and
    // the optional inside it.
    if (rows.value().isEmpty())
        co_return std::optional<QJsonObject>();
    if (rows.value().size() > 1)
        co_return BackendError::invalidAnswer(
            u"The query returned %1 rows where at most one was expected."_s.arg(rows.value().size()));
    if (!rows.value().first().isObject())
        co_return BackendError::invalidAnswer(u"The service answered with a row that is not an object."_s);
    co_return std::optional<QJsonObject>(rows.value().first().toObject());
}

QCoro::Task<BackendResult<qint64>> BackendClient::count(TableQuery query, Deadline deadline)
{
    // HEAD brings no rows back; the total is read from the answer's headers alone.
    BackendCall call = restCall("HEAD", query.table(), query.queryString());
    call.headers.append(qMakePair(QByteArray("Prefer"), QByteArray("count=exact")));
    const BackendResult<HttpExchange> answer = co_await dataCall(call, deadlineFor(deadline));
    if (!answer)
        co_return answer.error();
    // "0-19/57": rows in range / total; "*/0" when there are none.
    const QByteArray range = answer.value().header("Content-Range");
    const int slash = range.lastIndexOf('/');
    bool isNumber = false;
    const qint64 total = slash < 0 ? 0 : range.mid(slash + 1).trimmed().toLongLong(&isNumber);
    if (!isNumber)
        co_return BackendError::invalidAnswer(u"The service gave no total count."_s, answer.value().status);
    co_return total;
}

QCoro::Task<BackendStatus> BackendClient::remove(TableQuery query, Deadline deadline)
{
    // DELETE is not a retried verb, so a transport failure is returned after the first attempt and
    // leaves open whether the rows were deleted.
    const BackendResult<HttpExchange> answer =
        co_await dataCall(restCall("DELETE", query.table(), query.queryString()), deadlineFor(deadline));
    if (!answer)
        co_return answer.error();
    co_return BackendDone{};
}

QCoro::Task<BackendResult<QJsonValue>> BackendClient::rpc(QString name, QJsonObject params, Deadline deadline)
{
    BackendCall call = restCall("POST", u"rpc/"_s + name, {});
    // Empty parameters still give the body "{}", so the request has a JSON content type.
    call.body = QJsonDocument(params).toJson(QJsonDocument::Compact);
    const BackendResult<HttpExchange> answer = co_await dataCall(call, deadlineFor(deadline));
    if (!answer)
        co_return answer.error();
    // No value means the text was not JSON; an empty body is a valid JSON null and counts as
    // success.
    const std::optional<QJsonValue> value = jsonValueOf(answer.value().body);
    if (!value)
        co_return BackendError::invalidAnswer(u"The procedure answered with something that is not JSON."_s,
                                              answer.value().status);
    co_return *value;
}

QCoro::Task<BackendResult<FunctionAnswer>> BackendClient::invokeFunction(QString name, QJsonObject body,
                                                                         Deadline deadline)
{
    QPointer self(this);
    if (!m_initialized)
        co_return BackendError::notConfigured();
    const QDeadlineTimer timer = deadlineFor(deadline);
    const std::optional<QString> token = co_await userBearer(timer);
    if (!self)
        co_return BackendError::notConfigured();
    if (timer.hasExpired())
        co_return timedOutBeforeSending();

    BackendCall call;
    call.verb = "POST";
    call.path = u"/functions/v1/"_s + name;
    call.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpExchange exchange = co_await sendAsUser(std::move(call), token, timer);
    if (!self)
        co_return BackendError::notConfigured();
    if (!exchange.answered()) {
        BackendError error = BackendError::unanswered(exchange);
        co_return error;
    }
    if (!isSuccess(exchange)) {
        const bool relay = exchange.header("x-relay-error").trimmed().compare("true", Qt::CaseInsensitive) == 0;
        co_return BackendError::refusal(relay ? BackendErrorKind::relay : BackendErrorKind::function, exchange);
    }
    FunctionAnswer answer;
    answer.status = exchange.status;
    answer.body = exchange.body;
    answer.json = jsonValueOf(exchange.body).value_or(QJsonValue(QJsonValue::Undefined));
    co_return answer;
}
