#include "http_message.h"

#include <QJsonArray>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace controlplane {

// An array, a bare value, an empty body and broken JSON all give an empty object, so a caller must
// pass ok to tell them from a real empty object.
QJsonObject HttpRequest::jsonBody(bool* ok) const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    const bool isObject = error.error == QJsonParseError::NoError && document.isObject();
    if (ok)
        *ok = isObject;
    return isObject ? document.object() : QJsonObject();
}

QUrlQuery HttpRequest::formBody() const
{
    // Forms encode blanks as '+', which QUrlQuery leaves alone.
    QByteArray text = body;
    // The swap comes before any percent decoding, so an encoded plus survives: a+b%2Bc becomes a
    // b%2Bc.
    text.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(text));
}

// QJsonDocument holds only an object or an array at its top level, so other values take the detour
// in the last branch.
HttpResponse HttpResponse::json(int status, const QJsonValue& value)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "application/json";
    if (value.isObject())
        response.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        response.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        // A bare JSON value: wrap it in an array and cut the brackets off.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // For null the wrapped text is [null], six bytes; taking four bytes from index 1 leaves
        // null.
        response.body = wrapped.mid(1, wrapped.size() - 2);
    }
    return response;
}

HttpResponse HttpResponse::empty(int status)
{
    HttpResponse response;
    response.status = status;
    return response;
}

HttpResponse HttpResponse::html(int status, const QString& page)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = page.toUtf8();
    return response;
}

// 303 makes a browser fetch the location with GET, so reloading the target does not post the form
// again.
HttpResponse HttpResponse::redirect(const QString& location)
{
    HttpResponse response;
    response.status = 303;
    response.headers.append({"Location", location.toUtf8()});
    return response;
}

// Appends without replacing: a name added twice is sent twice, while header() returns the first
// value.
HttpResponse& HttpResponse::withHeader(const QByteArray& name, const QByteArray& value)
{
    headers.append({name, value});
    return *this;
}

// The content type lives in its own field and is not found here unless it was also added as a
// header.
QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 418:
        return "I'm a teapot";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 520:
        return "Unknown Error";
    // Keeps the status line complete for codes without an entry above.
    default:
        return "Status";
    }
}

QByteArray serializeResponse(const HttpResponse& response, bool headRequest, bool closeAfter)
{
    QByteArray wire = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        wire += "Content-Type: " + response.contentType + "\r\n";
    for (const auto& [name, value] : response.headers)
        wire += name + ": " + value + "\r\n";
    // The same flag decides the declared length and whether the body is appended, so the count
    // matches the bytes that follow the blank line.
    const bool bodiless = headRequest || response.status == 204 || response.status == 304;
    wire += "Content-Length: " + QByteArray::number(bodiless ? 0 : response.body.size()) + "\r\n";
    if (closeAfter)
        wire += "Connection: close\r\n";
    wire += "\r\n";
    if (!bodiless)
        wire += response.body;
    return wire;
}

QString htmlEscape(const QString& text)
{
    return text.toHtmlEscaped();
}

QString htmlPage(const QString& title, const QString& body)
{
    return u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<style>body{font-family:sans-serif;max-width:32em;margin:3em auto;padding:0 1em;color:#1b2340}"
           "button{font-size:1.1em;padding:.5em 1.5em;margin:.3em}"
           "table{border-collapse:collapse}td{padding:.2em .8em}</style></head>"
           "<body><h1>%1</h1>%2</body></html>\n"_s.arg(htmlEscape(title), body);
}

} // namespace controlplane
