#include "endpoint_resolver.h"

#include "build_settings.h"
#include "endpoint_list.h"
#include "utilities/diagnostics.h"
#include "utilities/http_exchange.h"

#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"EndpointResolver"_s;

QNetworkRequest plainGet(const QString& url)
{
    QNetworkRequest request{QUrl(url)};
    // A cached reply would make a dead endpoint look healthy or bring back an outdated list.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}
} // namespace

QString toString(EndpointSource source)
{
    switch (source) {
    case EndpointSource::probed:
        return u"probed"_s;
    case EndpointSource::noneAnswered:
        return u"noneAnswered"_s;
    }
    return {};
}

QString EndpointChoice::toString() const
{
    return url + u" ("_s + ::toString(source) + u')';
}

EndpointResolver::Options EndpointResolver::Options::fromBuildSettings()
{
    Options options;
    options.downloadOrigin = BuildSettings::downloadOrigin();
    options.fallbackOrigin = BuildSettings::fallbackOrigin();
    return options;
}

EndpointResolver::EndpointResolver(Options options)
    : m_options(std::move(options))
{
}

QString EndpointResolver::healthPathFor(const QString& url)
{
    return url.endsWith(u"/api"_s) ? u"/__health"_s : u"/healthz"_s;
}

QStringList EndpointResolver::builtInCandidates() const
{
    return {m_options.downloadOrigin + u"/api"_s, m_options.fallbackOrigin};
}

QCoro::Task<EndpointChoice> EndpointResolver::resolve()
{
    // One client for the whole resolution; leaving this scope closes it and its connections.
    QNetworkAccessManager client;
    try {
        const QStringList candidates = co_await _loadCandidates(&client);
        for (const QString& url : candidates) {
            if (co_await _healthy(&client, url))
                co_return EndpointChoice{url, EndpointSource::probed};
            logLine(component, url + u" did not answer, trying the next"_s);
        }
        const QString first = candidates.isEmpty() ? builtInCandidates().first() : candidates.first();
        logLine(component, u"no endpoint answered; falling back to "_s + first);
        co_return EndpointChoice{first, EndpointSource::noneAnswered};
    } catch (const std::exception& e) {
        logLine(component, u"resolve failed (%1); using the built-in list"_s.arg(QString::fromUtf8(e.what())));
        co_return EndpointChoice{builtInCandidates().first(), EndpointSource::noneAnswered};
    }
}

QCoro::Task<QStringList> EndpointResolver::_loadCandidates(QNetworkAccessManager* client)
{
    const HttpExchange reply = co_await sendHttp(client, plainGet(m_options.downloadOrigin + u"/endpoints.json"_s),
                                                 "GET", {}, m_options.listDeadline, m_options.maxAnswerBytes);
    QString failure;
    if (!reply.answered())
        failure = reply.failureText();
    else if (reply.status == 200) {
        const PublishedList list = parsePublishedList(reply.body);
        if (!list.candidates.isEmpty())
            co_return list.candidates;
        failure = list.failure;
    }
    if (!failure.isEmpty())
        logLine(component, u"could not read the published list (%1)"_s.arg(failure));
    co_return builtInCandidates();
}

QCoro::Task<bool> EndpointResolver::_healthy(QNetworkAccessManager* client, QString url)
{
    const HttpExchange reply = co_await sendHttp(client, plainGet(url + healthPathFor(url)), "GET", {},
                                                 m_options.probeDeadline, m_options.maxAnswerBytes);
    if (!reply.answered()) {
        logLine(component, url + u" probe failed: "_s + reply.failureText());
        co_return false;
    }
    if (reply.status != 200)
        co_return false;
    if (reply.body.trimmed().startsWith('{'))
        co_return true;
    // One arg() call: a "%2" inside the URL must not be taken for the status.
    logLine(component, u"%1 answered %2 with something that is not JSON — treating it as unhealthy"_s.arg(
                           url, QString::number(reply.status)));
    co_return false;
}
