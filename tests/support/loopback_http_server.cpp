/*
 * Answers HTTP requests from a table of scripted replies keyed by path. accept() takes over new
 * sockets and routes their readyRead to serve(), which gathers a request head, records the path,
 * looks up the answer and writes it, paced by a timer for a trickle or by the socket's own drain
 * for a flood. listen() has to succeed before origin() names a usable port. The work is driven by
 * signals, so the thread's event loop must keep turning while a client waits.
 */
#include "loopback_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    for (QTcpSocket* socket : std::as_const(m_sockets))
        socket->abort();
}

bool LoopbackHttpServer::listen()
{
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString LoopbackHttpServer::origin() const
{
    return u"http://127.0.0.1:%1"_s.arg(port());
}

int LoopbackHttpServer::openConnections() const
{
    int open = 0;
    for (QTcpSocket* socket : m_sockets) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    }
    return open;
}

void LoopbackHttpServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    }
}

void LoopbackHttpServer::serve(QTcpSocket* socket)
{
    // Requests of these tests are bodiless GETs: the head ends the request.
    QByteArray head = socket->property("pending").toByteArray() + socket->readAll();
    // A head can arrive in pieces: "GET /a HT" is kept on the socket and put before the next read,
    // until the blank line is there.
    if (!head.contains("\r\n\r\n")) {
        socket->setProperty("pending", head);
        return;
    }
    socket->setProperty("pending", QByteArray());
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray path = requestLine.value(1);
    m_requested.append(path);

    const Answer answer = m_answers.value(path, Answer{404, R"({"message":"not found"})"});
    if (answer.mode == Answer::Mode::silent)
        return;

    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
    response += "Content-Type: " + answer.contentType + "\r\n";
    // An announced length wins over the body's size and over a flood's open end; announcing 10 for
    // a 3-byte body leaves the client waiting for 7 more bytes.
    if (answer.announcedLength >= 0)
        response += "Content-Length: " + QByteArray::number(answer.announcedLength) + "\r\n\r\n";
    else if (answer.mode == Answer::Mode::flood)
        response += "Connection: close\r\n\r\n"; // the body ends when the connection does
    else
        response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
    if (answer.mode == Answer::Mode::flood) {
        socket->write(response);
        flood(socket, answer.body);
        return;
    }
    if (answer.mode == Answer::Mode::respond) {
        socket->write(response + answer.body);
        return;
    }
    socket->write(response);
    auto* timer = new QTimer(socket);
    QPointer<QTcpSocket> guard(socket);
    auto remaining = std::make_shared<QByteArray>(answer.body);
    connect(timer, &QTimer::timeout, socket, [guard, timer, remaining] {
        if (!guard || remaining->isEmpty()) {
            timer->stop();
            return;
        }
        guard->write(remaining->left(1));
        remaining->remove(0, 1);
    });
    // The first byte leaves one interval after the head, so a 5-byte body at 1000 ms takes 5
    // seconds.
    timer->start(m_trickleInterval);
}

void LoopbackHttpServer::flood(QTcpSocket* socket, const QByteArray& body)
{
    socket->write(body);
    m_floodedBytes += body.size();
    const QByteArray blanks(64 * 1024, ' ');
    // The body counts towards floodLimit; an empty one leaves room for 1024 blocks of 64 KiB.
    auto sent = std::make_shared<qint64>(body.size());
    // Refilled as the socket drains, so the server itself holds little.
    const auto refill = [this, socket, blanks, sent] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < blanks.size() &&
               *sent < floodLimit) {
            socket->write(blanks);
            *sent += blanks.size();
            m_floodedBytes += blanks.size();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    refill();
}
