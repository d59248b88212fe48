#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace controlplane {

// Follows the bytes of one connection from request to request (heads and Content-Length
// bodies) without keeping the bodies, so an oversized request is known before Qt's HTTP layer
// has buffered it.
class RequestFramer {
public:
    enum class Verdict {
        incomplete,     // the current request is still arriving
        complete,       // every request received so far is whole
        tooLarge,       // a body above the limit was announced or sent
        headTooLarge,   // no end of the head within the head limit
        lengthRequired, // a chunked body: its size is unknown until it has arrived
    };

    explicit RequestFramer(qint64 maxBodyBytes, qint64 maxHeadBytes = 64 * 1024);

    Verdict feed(const QByteArray& bytes);
    // Bytes of a request have arrived that do not yet make a whole request.
    bool midRequest() const { return !m_head.isEmpty() || m_bodyLeft > 0; }

private:
    Verdict endOfHead(qsizetype headEnd);

    qint64 m_maxBody;
    qint64 m_maxHead;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    bool m_failed = false;
    Verdict m_failure = Verdict::complete;
};

// Watches one connection for Qt's HTTP layer: refuses a body over the limit with 413 before it
// is read, and closes a connection that has not sent a whole request in time (a request that
// trickles in, or a connection left idle). It must see the socket's data before Qt does, so it
// is installed when the listener hands the socket out.
class ConnectionGuard : public QObject {
    Q_OBJECT
public:
    ConnectionGuard(QTcpSocket* socket, qint64 maxBodyBytes, int requestTimeoutMs);

    static ConnectionGuard* of(QTcpSocket* socket);
    // The answer to the last request is out: the next one has the whole timeout again.
    void answered();

private:
    void bytesArrived();
    void refuse(int status, const QString& message);
    void timedOut();

    QTcpSocket* m_socket;
    qint64 m_maxBody;
    RequestFramer m_framer;
    QTimer m_timer;
    bool m_refused = false;
};

} // namespace controlplane
