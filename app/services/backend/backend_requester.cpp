/*
 * Runs one backend call as a loop of HTTP attempts under a single deadline. For each attempt send
 * has buildRequest make a new request, gives sendHttp the time still left and lets callsForRetry
 * judge the exchange before it sleeps and goes round again. The base URL and key set by configure
 * are read at every attempt, so configure has to come before the first send.
 */
#include "backend_requester.h"

#include "utilities/diagnostics.h"

#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"BackendClient"_s;

HttpExchange expiredBeforeSending()
{
    HttpExchange exchange;
    exchange.timedOut = true;
    exchange.errorText = u"timed out before the request could be sent"_s;
    return exchange;
}
} // namespace

BackendRequester::BackendRequester(QNetworkAccessManager* network, const BackendOptions* options, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_options(options)
{
}

void BackendRequester::configure(QString baseUrl, QString publicKey)
{
    // Call paths bring their own leading slash: a base ending in "/" joined with "/auth/v1/token"
    // would give a double one.
    while (baseUrl.endsWith(u'/'))
        baseUrl.chop(1);
    m_baseUrl = std::move(baseUrl);
    m_publicKey = std::move(publicKey);
}

bool BackendRequester::callsForRetry(const HttpExchange& exchange)
{
    // Tested first because such an exchange may count as unanswered too, and the next check would
    // then send the call again.
    if (exchange.timedOut || exchange.tooLarge)
        return false;
    if (!exchange.answered())
        return true;
    return exchange.status == 503 || exchange.status == 520;
}

QNetworkRequest BackendRequester::buildRequest(const BackendCall& call, int retry) const
{
    QUrl url(m_baseUrl + call.path);
    // An empty but non-null query would still leave a bare "?" on the URL. Strict mode rejects a
    // malformed query instead of correcting it.
    if (!call.query.isEmpty())
        url.setQuery(call.query, QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A redirect would carry the bearer to wherever it points; a 3xx is an answer like any other.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("apikey", m_publicKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + call.bearer.toUtf8());
    request.setRawHeader("Accept", "application/json");
    if (!call.body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
    for (const auto& [name, value] : call.headers)
        request.setRawHeader(name, value);
    if (retry > 0)
        request.setRawHeader("X-Retry-Count", QByteArray::number(retry));
    return request;
}

QCoro::Task<HttpExchange> BackendRequester::send(BackendCall call, QDeadlineTimer deadline)
{
    // The requester may be deleted while this coroutine is suspended, so members are touched again
    // only after checking this.
    QPointer self(this);
    const bool retried = isRetriedVerb(call.verb);
    const int retries = retried ? int(m_options->retryDelays.size()) : 0;
    HttpExchange exchange;
    for (int attempt = 0;; ++attempt) {
        // 0 means expired and -1 means no deadline; the latter becomes the largest int of
        // milliseconds below.
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            co_return expiredBeforeSending();
        exchange =
            co_await sendHttp(m_network, buildRequest(call, attempt), call.verb, call.body,
                              std::chrono::milliseconds(remaining < 0 ? std::numeric_limits<int>::max() : remaining),
                              m_options->maxAnswerBytes);
        if (!self)
            co_return exchange;
        if (attempt >= retries || !callsForRetry(exchange))
            co_return exchange;
        // attempt is below retries here, so the index is valid. With the default delays, attempts
        // 0, 1 and 2 wait 1, 2 and 4 seconds, and attempt 3 returns whatever it got: at most four
        // requests.
        const std::chrono::milliseconds delay = m_options->retryDelays.at(attempt);
        // Another attempt that cannot finish in time only hides the answer we already have.
        if (!deadline.isForever() && deadline.remainingTime() <= delay.count())
            co_return exchange;
        logLine(component, u"%1 %2 %3; retry %4 of %5 in %6 ms"_s
                               .arg(QString::fromLatin1(call.verb), call.path,
                                    exchange.answered() ? u"answered %1"_s.arg(exchange.status) : u"failed"_s)
                               .arg(attempt + 1)
                               .arg(retries)
                               .arg(delay.count()));
        co_await QCoro::sleepFor(delay);
        if (!self)
            co_return exchange;
    }
}
