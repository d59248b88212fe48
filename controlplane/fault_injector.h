#pragma once

#include "api_http_server.h"
#include "http_message.h"

#include <QJsonArray>
#include <QJsonObject>
#include <optional>

namespace controlplane {

// A scripted misbehaviour of one route, set up by tests through /__test/faults.
struct Fault {
    QString route;     // "/rest/v1/servers", or a prefix ending in '*'
    QByteArray method; // empty: every method
    std::optional<int> status;
    std::optional<QByteArray> body;
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool malformed = false;  // a JSON body cut off in the middle
    bool html = false;       // an HTML error page instead of JSON
    bool relayError = false; // the gateway failed in place of the function
    Delivery delivery;
    int times = -1; // how many requests it hits; -1: until cleared
    int hits = 0;

    // A fault that only delays, trickles, drops or hangs keeps the real answer.
    bool replacesAnswer() const { return status || body || malformed || html || relayError; }
    HttpResponse response() const;
    bool matches(const HttpRequest& request) const;
    QJsonObject toJson() const;
    static std::optional<Fault> fromJson(const QJsonObject& description, QString& error);
};

class FaultInjector {
public:
    void add(const Fault& fault) { m_faults.append(fault); }
    void clear() { m_faults.clear(); }
    // The first fault that matches, counted as hit (and forgotten once its times are used up).
    std::optional<Fault> take(const HttpRequest& request);
    QJsonArray list() const;

private:
    QList<Fault> m_faults;
};

} // namespace controlplane
