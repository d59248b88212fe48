/*
 * Turns the body of the published list into an ordered list of base URLs. parsePublishedList walks
 * the JSON and hands each cleaned text to isAcceptableEndpoint, which alone decides on scheme and
 * host. Neither keeps state, and a bad element costs only itself.
 */
#include "endpoint_list.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace Qt::StringLiterals;

bool isAcceptableEndpoint(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    // Plain http would hand the tokens to anyone on the path; only this machine is exempt.
    const QString host = parsed.host().toLower();
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

PublishedList parsePublishedList(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {{}, u"malformed JSON: "_s + parseError.errorString()};
    // Valid JSON of the wrong shape leaves failure empty, so the resolver moves to its built-in
    // list without a log line.
    if (!document.isObject() || !document.object().value(u"endpoints"_s).isArray())
        return {};

    PublishedList list;
    for (const QJsonValue& element : document.object().value(u"endpoints"_s).toArray()) {
        const QJsonValue url = element.toObject().value(u"url"_s);
        if (!element.isObject() || !url.isString())
            continue;
        QString candidate = url.toString().trimmed();
        if (candidate.isEmpty())
            continue;
        // "/api/" has to become "/api", because EndpointResolver picks the health path by that
        // ending.
        if (candidate.endsWith(u'/'))
            candidate.chop(1);
        if (!isAcceptableEndpoint(candidate))
            continue;
        list.candidates.append(candidate);
    }
    return list;
}
