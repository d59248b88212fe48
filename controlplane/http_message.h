#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace controlplane {

// One request as the handlers see it.
struct HttpRequest {
    QByteArray method; // upper case: GET, HEAD, POST, PUT, DELETE, ...
    QString rawPath;   // decoded path as sent
    QString route;     // rawPath without a leading "/api" (the API is served under both)
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHostAddress remoteAddress;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    bool isHead() const { return method == "HEAD"; }
    // The body as a JSON object; nullopt-like empty object with ok=false when it is not one.
    QJsonObject jsonBody(bool* ok = nullptr) const;
    // application/x-www-form-urlencoded fields of a browser form.
    QUrlQuery formBody() const;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static HttpResponse json(int status, const QJsonValue& value);
    static HttpResponse empty(int status);
    static HttpResponse html(int status, const QString& page);
    static HttpResponse redirect(const QString& location);
    HttpResponse& withHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
};

// How a response travels: at once, late, a byte at a time, or not at all.
struct Delivery {
    int delayMs = 0;
    bool trickle = false;
    int trickleIntervalMs = 50;
    bool drop = false; // close the connection without answering
    bool hang = false; // keep the connection open and never answer
};

QByteArray reasonPhrase(int status);
// The whole response as it goes on the wire; HEAD answers carry no body.
QByteArray serializeResponse(const HttpResponse& response, bool headRequest, bool closeAfter);

// Escapes text for HTML pages.
QString htmlEscape(const QString& text);
// A small self-contained HTML page; body is markup the caller has already escaped.
QString htmlPage(const QString& title, const QString& body);

} // namespace controlplane
