/*
 * Turns requests parsed by Qt into HttpRequest values, passes them to the handler and writes the
 * Reply to the socket itself. The reply's Delivery decides how it goes out: dropped, left hanging,
 * at once, after a delay or byte by byte. watch() has to see a socket first, because deliver()
 * looks up the ConnectionGuard made there to report an answer. Delayed answers outlive the call
 * that started them, so their callbacks check that the socket still exists.
 */
#include "api_http_server.h"

#include "request_guard.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

// Values without a name here become "UNKNOWN", so the handler gets a method string in every case.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

HttpRequest toHttpRequest(const QHttpServerRequest& request)
{
    HttpRequest converted;
    converted.method = methodName(request.method());
    converted.rawPath = request.url().path();
    // Routes are the same with and without the /api prefix: "/api" becomes "/", "/api/user"
    // becomes "/user", and "/apiary" stays as it is. rawPath keeps the path as it was sent.
    converted.route = converted.rawPath;
    if (converted.route == u"/api")
        converted.route = u"/"_s;
    else if (converted.route.startsWith(u"/api/"))
        converted.route = converted.route.mid(4);
    converted.query = request.query();
    // Header names arrive in any case, so they are stored in lower case and must be looked up that
    // way.
    for (const auto& [name, value] : request.headers())
        converted.headers.insert(name.toLower(), value);
    converted.body = request.body();
    converted.remoteAddress = request.remoteAddress();
    return converted;
}

} // namespace

ApiHttpServer::ApiHttpServer(Handler handler, ConnectionLimits limits, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_handler(std::move(handler))
    , m_limits(limits)
{
}

// The guard is not kept in a member; deliver() finds it again through ConnectionGuard::of().
void ApiHttpServer::watch(QTcpSocket* socket)
{
    new ConnectionGuard(socket, m_limits.maxBodyBytes, m_limits.requestTimeoutMs);
}

// Returns true whatever the status, since a 404 from the handler is an answer too; false would
// tell Qt that the request was not handled.
bool ApiHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const HttpRequest converted = toHttpRequest(request);
    deliver(socket, m_handler(converted), converted.isHead());
    return true;
}

void ApiHttpServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket)
{
    socket->write(
        serializeResponse(HttpResponse::json(404, QJsonObject{{u"message"_s, u"Not found"_s}}), false, false));
    if (ConnectionGuard* guard = ConnectionGuard::of(socket))
        guard->answered();
}

// The order of the checks sets the precedence: drop wins over hang, and hang over any delay or
// trickle.
void ApiHttpServer::deliver(QTcpSocket* socket, const Reply& reply, bool headRequest)
{
    const Delivery& how = reply.delivery;
    if (how.drop) {
        socket->abort();
        return;
    }
    if (how.hang)
        return;
    // A late answer ends by closing the connection, while one sent at once leaves that open;
    // serializeResponse() is told which of the two it is.
    const bool late = how.delayMs > 0 || how.trickle;
    const QByteArray wire = serializeResponse(reply.response, headRequest, late);
    if (!late) {
        socket->write(wire);
        if (ConnectionGuard* guard = ConnectionGuard::of(socket))
            guard->answered();
        return;
    }
    // The client may leave during the wait; the QPointer then turns null and the answer is
    // discarded.
    QPointer<QTcpSocket> guard(socket);
    // An interval of 0 would make the timer fire without pause, so 1 ms is the least.
    const int intervalMs = qMax(1, how.trickleIntervalMs);
    const bool trickled = how.trickle;
    QTimer::singleShot(how.delayMs, this, [this, guard, wire, intervalMs, trickled] {
        if (!guard)
            return;
        if (trickled) {
            trickle(guard, wire, intervalMs);
            return;
        }
        guard->write(wire);
        guard->disconnectFromHost();
    });
}

void ApiHttpServer::trickle(QTcpSocket* socket, QByteArray wire, int intervalMs)
{
    // The head goes out at once so the client sees an answer begin; then one body byte per tick.
    const qsizetype headEnd = wire.indexOf("\r\n\r\n") + 4;
    socket->write(wire.left(headEnd));
    // Shared, because the callback is not mutable and has to shorten the same buffer on each tick.
    auto remaining = std::make_shared<QByteArray>(wire.mid(headEnd));
    // As a child of the socket the timer goes away with it.
    auto* timer = new QTimer(socket);
    QPointer<QTcpSocket> guard(socket);
    connect(timer, &QTimer::timeout, socket, [guard, timer, remaining] {
        if (!guard)
            return;
        // Closing takes a tick of its own: 3 body bytes at 100 ms go out at about 100, 200 and 300
        // ms, and the connection closes at about 400.
        if (remaining->isEmpty()) {
            timer->stop();
            timer->deleteLater();
            guard->disconnectFromHost();
            return;
        }
        guard->write(remaining->left(1));
        remaining->remove(0, 1);
    });
    timer->start(intervalMs);
}

} // namespace controlplane
