#pragma once

#include "http_message.h"

#include <QAbstractHttpServer>
#include <QTcpServer>
#include <functional>

namespace controlplane {

struct Reply {
    HttpResponse response;
    Delivery delivery;
};

// What one connection may send before it is answered or closed.
struct ConnectionLimits {
    qint64 maxBodyBytes = 1024 * 1024;
    int requestTimeoutMs = 10000; // to send a whole request, from the connection or the last answer
};

// A listener (QTcpServer or QSslServer) that shows each connection to `onConnection` before
// handing it out, so a guard can watch the socket ahead of Qt's HTTP layer.
template <typename Base> class WatchedListener : public Base {
public:
    using Base::Base;
    std::function<void(QTcpSocket*)> onConnection;

    QTcpSocket* nextPendingConnection() override
    {
        QTcpSocket* socket = Base::nextPendingConnection();
        if (socket && onConnection)
            onConnection(socket);
        return socket;
    }
};

// Qt HttpServer parses the requests; the answers are written to the socket directly, because
// 6.4's responder can neither wait before answering nor trickle a body, and it sends bodies with HEAD.
class ApiHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<Reply(const HttpRequest&)>;

    ApiHttpServer(Handler handler, ConnectionLimits limits, QObject* parent = nullptr);

    // Puts a new connection under the limits; called before Qt's HTTP layer reads from it.
    void watch(QTcpSocket* socket);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void deliver(QTcpSocket* socket, const Reply& reply, bool headRequest);
    void trickle(QTcpSocket* socket, QByteArray wire, int intervalMs);

    Handler m_handler;
    ConnectionLimits m_limits;
};

} // namespace controlplane
