/*
 * Keeps an ordered list of scripted faults and picks the one that applies to a request. A JSON
 * description is checked and turned into a Fault, which waits in the list until take() finds it
 * for a request, counts the hit and hands out a copy. That copy can build a replacement answer,
 * but its delivery settings are only carried along here; applying them, and asking
 * replacesAnswer() first, is up to the caller.
 */
#include "fault_injector.h"

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

bool routeMatches(const QString& pattern, const QString& path)
{
    if (pattern.endsWith(u'*'))
        return path.startsWith(pattern.chopped(1));
    return path == pattern;
}

} // namespace

// When several kinds are set, the first in the chain supplies the body: explicit body, HTML page,
// cut-off JSON, relay error, then a generic message.
HttpResponse Fault::response() const
{
    HttpResponse response;
    // An explicit status wins. Without one, a relay error answers 502 and the other kinds 200, the
    // HTML error page included.
    response.status = status.value_or(relayError ? 502 : 200);
    if (body) {
        response.body = *body;
        response.contentType = contentType.isEmpty() ? QByteArray("application/json") : contentType;
    } else if (html) {
        response.body = "<!DOCTYPE html>\n<html><head><title>Bad Gateway</title></head>"
                        "<body><h1>Bad Gateway</h1><p>The upstream server did not answer.</p></body></html>\n";
        response.contentType = "text/html; charset=utf-8";
    } else if (malformed) {
        response.body = R"({"endpoints":[{"url":"http://127.0.0.1/api"},{"url")";
        response.contentType = "application/json";
    } else if (relayError) {
        response.body = R"({"code":"RELAY_ERROR","message":"The function did not answer in time"})";
        // A 204 answer must not carry content, so it skips the generic body.
        response.contentType = "application/json";
    } else if (response.status != 204) {
        response.body =
            uR"json({"code":"injected_fault","message":"Injected fault (%1)"})json"_s.arg(response.status).toUtf8();
        response.contentType = "application/json";
    }
    // Outside the chain on purpose: a relay error combined with an explicit body or HTML page
    // still carries its header.
    if (relayError)
        response.headers.append(qMakePair(QByteArray("x-relay-error"), QByteArray("true")));
    response.headers.append(headers);
    return response;
}

// The method and the path must both match; an empty method accepts any.
bool Fault::matches(const HttpRequest& request) const
{
    if (!method.isEmpty() && method.compare(request.method, Qt::CaseInsensitive) != 0)
        return false;
    // The pattern may be written against either form of the path.
    return routeMatches(route, request.rawPath) || routeMatches(route, request.route);
}

// A report on the current state, with unset options left out. It can't be fed back to fromJson(),
// which refuses the "hits" field.
QJsonObject Fault::toJson() const
{
    QJsonObject object{{u"route"_s, route}, {u"times"_s, times}, {u"hits"_s, hits}};
    if (!method.isEmpty())
        object.insert(u"method"_s, QString::fromLatin1(method));
    if (status)
        object.insert(u"status"_s, *status);
    if (body)
        object.insert(u"body"_s, QString::fromUtf8(*body));
    if (malformed)
        object.insert(u"malformed"_s, true);
    if (html)
        object.insert(u"html"_s, true);
    if (relayError)
        object.insert(u"relayError"_s, true);
    if (delivery.delayMs > 0)
        object.insert(u"delayMs"_s, delivery.delayMs);
    if (delivery.trickle) {
        object.insert(u"trickle"_s, true);
        object.insert(u"trickleIntervalMs"_s, delivery.trickleIntervalMs);
    }
    if (delivery.drop)
        object.insert(u"drop"_s, true);
    if (delivery.hang)
        object.insert(u"hang"_s, true);
    return object;
}

// Returns nothing and sets error when a description is refused. Unknown fields are refused too, so
// a misspelt option is reported instead of being silently ignored.
std::optional<Fault> Fault::fromJson(const QJsonObject& description, QString& error)
{
    static const QStringList known{u"route"_s,       u"method"_s,  u"status"_s,    u"body"_s,
                                   u"contentType"_s, u"headers"_s, u"malformed"_s, u"html"_s,
                                   u"relayError"_s,  u"delayMs"_s, u"trickle"_s,   u"trickleIntervalMs"_s,
                                   u"drop"_s,        u"hang"_s,    u"times"_s};
    for (auto it = description.begin(); it != description.end(); ++it) {
        if (!known.contains(it.key())) {
            error = u"unknown fault field \"%1\""_s.arg(it.key());
            return std::nullopt;
        }
    }
    Fault fault;
    fault.route = description.value(u"route").toString();
    if (!fault.route.startsWith(u'/')) {
        error = u"\"route\" must be a path beginning with /"_s;
        return std::nullopt;
    }
    fault.method = description.value(u"method").toString().toUpper().toLatin1();
    if (description.contains(u"status")) {
        // A value that is not a whole number becomes -1 and fails the range test, so "500" as a
        // string is refused.
        const int status = description.value(u"status").toInt(-1);
        if (status < 100 || status > 599) {
            error = u"\"status\" must be an HTTP status"_s;
            return std::nullopt;
        }
        fault.status = status;
    }
    // Presence decides, not content: an empty string is still an explicit body and replaces the
    // answer.
    if (description.contains(u"body")) {
        const QJsonValue body = description.value(u"body");
        // A JSON value is sent as JSON; a string is sent as it stands.
        if (body.isString())
            fault.body = body.toString().toUtf8();
        else if (body.isObject())
            fault.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        else if (body.isArray())
            fault.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
        else {
            error = u"\"body\" must be a string, an object or an array"_s;
            return std::nullopt;
        }
    }
    fault.contentType = description.value(u"contentType").toString().toLatin1();
    const QJsonObject headers = description.value(u"headers").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        fault.headers.append(qMakePair(it.key().toLatin1(), it.value().toString().toLatin1()));
    fault.malformed = description.value(u"malformed").toBool();
    fault.html = description.value(u"html").toBool();
    fault.relayError = description.value(u"relayError").toBool();
    // Negative delays become 0, and the trickle interval is at least 1 ms, with 50 when it is
    // absent.
    fault.delivery.delayMs = qMax(0, description.value(u"delayMs").toInt());
    fault.delivery.trickle = description.value(u"trickle").toBool();
    fault.delivery.trickleIntervalMs = qMax(1, description.value(u"trickleIntervalMs").toInt(50));
    fault.delivery.drop = description.value(u"drop").toBool();
    fault.delivery.hang = description.value(u"hang").toBool();
    // A missing count becomes -1, which means no limit. Zero is refused because such a fault could
    // never hit.
    fault.times = description.value(u"times").toInt(-1);
    if (fault.times == 0 || fault.times < -1) {
        error = u"\"times\" must be positive"_s;
        return std::nullopt;
    }
    return fault;
}

// Faults are tried in the order they were added, so an earlier wide pattern hides a later narrow
// one until it is used up.
std::optional<Fault> FaultInjector::take(const HttpRequest& request)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        Fault& fault = m_faults[i];
        if (!fault.matches(request))
            continue;
        ++fault.hits;
        // Copied before removal, because removeAt() would leave the reference dangling. With times
        // 2, the first hit leaves the fault in the list and the second removes it.
        const Fault hit = fault;
        if (fault.times > 0 && fault.hits >= fault.times)
            m_faults.removeAt(i);
        return hit;
    }
    return std::nullopt;
}

// Shows only faults still in force; those that are used up have already left the list.
QJsonArray FaultInjector::list() const
{
    QJsonArray faults;
    for (const Fault& fault : m_faults)
        faults.append(fault.toJson());
    return faults;
}

} // namespace controlplane
