#include "endpoint_resolver.h"

#include "build_settings.h"
#include "endpoint_list.h"
#include "utilities/diagnostics.h"
#include "utilities/http_exchange.h"

#include <QNetworkAccessManager>

namespace {
const QString component = QStringLiteral("EndpointResolver");

QNetworkRequest plainGet(const QString& url)
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}
} // namespace

QString toString(EndpointSource source)
{
    switch (source) {
    case EndpointSource::probed:
        return QStringLiteral("probed");
    case EndpointSource::noneAnswered:
        return QStringLiteral("noneAnswered");
    }
    return {};
}

QString EndpointChoice::toString() const
{
    return url + QStringLiteral(" (") + ::toString(source) + u')';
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
    return url.endsWith(QStringLiteral("/api")) ? QStringLiteral("/__health") : QStringLiteral("/healthz");
}

QStringList EndpointResolver::builtInCandidates() const
{
    return {m_options.downloadOrigin + QStringLiteral("/api"), m_options.fallbackOrigin};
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
            logLine(component, url + QStringLiteral(" did not answer, trying the next"));
        }
        const QString first = candidates.isEmpty() ? builtInCandidates().first() : candidates.first();
        logLine(component, QStringLiteral("no endpoint answered; falling back to ") + first);
        co_return EndpointChoice{first, EndpointSource::noneAnswered};
    } catch (const std::exception& e) {
        logLine(component,
                QStringLiteral("resolve failed (%1); using the built-in list").arg(QString::fromUtf8(e.what())));
        co_return EndpointChoice{builtInCandidates().first(), EndpointSource::noneAnswered};
    }
}

QCoro::Task<QStringList> EndpointResolver::_loadCandidates(QNetworkAccessManager* client)
{
    const HttpExchange reply =
        co_await sendHttp(client, plainGet(m_options.downloadOrigin + QStringLiteral("/endpoints.json")), "GET", {},
                          m_options.listDeadline, m_options.maxAnswerBytes);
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
        logLine(component, QStringLiteral("could not read the published list (%1)").arg(failure));
    co_return builtInCandidates();
}

QCoro::Task<bool> EndpointResolver::_healthy(QNetworkAccessManager* client, QString url)
{
    const HttpExchange reply = co_await sendHttp(client, plainGet(url + healthPathFor(url)), "GET", {},
                                                 m_options.probeDeadline, m_options.maxAnswerBytes);
    if (!reply.answered()) {
        logLine(component, url + QStringLiteral(" probe failed: ") + reply.failureText());
        co_return false;
    }
    if (reply.status != 200)
        co_return false;
    if (reply.body.trimmed().startsWith('{'))
        co_return true;
    // One arg() call: a "%2" inside the URL must not be taken for the status.
    logLine(component, QStringLiteral("%1 answered %2 with something that is not JSON — treating it as unhealthy")
                           .arg(url, QString::number(reply.status)));
    co_return false;
}
