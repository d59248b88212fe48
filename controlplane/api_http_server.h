#pragma once

#include "http_message.h"

#include <QAbstractHttpServer>
#include <functional>

class QTcpServer;

namespace controlplane {

struct Reply {
    HttpResponse response;
    Delivery delivery;
};

// Qt HttpServer parses the requests; the answers are written to the socket directly, because
// 6.4's responder can neither wait before answering nor trickle a body, and it sends bodies with HEAD.
class ApiHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<Reply(const HttpRequest&)>;

    explicit ApiHttpServer(Handler handler, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void deliver(QTcpSocket* socket, const Reply& reply, bool headRequest);
    void trickle(QTcpSocket* socket, QByteArray wire, int intervalMs);

    Handler m_handler;
};

} // namespace controlplane
