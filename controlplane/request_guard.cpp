#include "request_guard.h"

#include "http_message.h"

#include <QJsonObject>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

// The value of a header in a raw request head; empty when it is not there.
QByteArray headerValue(const QByteArray& head, const QByteArray& name)
{
    // The first matching line wins. The trim also removes the carriage return left by splitting at
    // line feeds.
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

RequestFramer::RequestFramer(qint64 maxBodyBytes, qint64 maxHeadBytes)
    : m_maxBody(maxBodyBytes)
    , m_maxHead(maxHeadBytes)
{
}

RequestFramer::Verdict RequestFramer::feed(const QByteArray& bytes)
{
    // A failure is final, because after it the framer no longer knows where the next request
    // begins.
    if (m_failed)
        return m_failure;
    qsizetype at = 0;
    // One chunk may finish a body and hold further requests, so the loop runs until every byte is
    // assigned.
    while (at < bytes.size()) {
        if (m_bodyLeft > 0) {
            const qint64 taken = std::min<qint64>(m_bodyLeft, bytes.size() - at);
            m_bodyLeft -= taken;
            at += taken;
            continue;
        }
        // Blank lines between requests are allowed before a head begins.
        if (m_head.isEmpty() && (bytes.at(at) == '\r' || bytes.at(at) == '\n')) {
            ++at;
            continue;
        }
        const qsizetype before = m_head.size();
        // The copy is capped, so the buffer never grows past the head limit plus the four bytes of
        // the terminator.
        m_head += bytes.mid(at, m_maxHead + 4 - m_head.size());
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > m_maxHead) {
                m_failed = true;
                m_failure = Verdict::headTooLarge;
                return m_failure;
            }
            // The buffer is within the limit, so the cap cut nothing off and the whole chunk has
            // been taken in.
            at = bytes.size();
            continue;
        }
        // Counts only this chunk's share: with 10 bytes buffered before and the terminator at 12,
        // 12 + 4 - 10 = 6 bytes are used, and the rest is body or the next request.
        at += end + 4 - before;
        if (const Verdict verdict = endOfHead(end); verdict != Verdict::complete) {
            m_failed = true;
            m_failure = verdict;
            return verdict;
        }
    }
    return midRequest() ? Verdict::incomplete : Verdict::complete;
}

// Here complete means the head is acceptable; the body still to come is counted in m_bodyLeft.
RequestFramer::Verdict RequestFramer::endOfHead(qsizetype headEnd)
{
    const QByteArray head = m_head.left(headEnd);
    m_head.clear();
    if (headerValue(head, "transfer-encoding").toLower().contains("chunked"))
        return Verdict::lengthRequired;
    const QByteArray length = headerValue(head, "content-length");
    if (length.isEmpty())
        return Verdict::complete;
    bool ok = false;
    const qint64 size = length.toLongLong(&ok);
    if (!ok || size < 0)
        return Verdict::lengthRequired;
    // Judged by the declared length, before any of the body is counted; a size equal to the limit
    // passes.
    if (size > m_maxBody)
        return Verdict::tooLarge;
    m_bodyLeft = size;
    return Verdict::complete;
}

ConnectionGuard::ConnectionGuard(QTcpSocket* socket, qint64 maxBodyBytes, int requestTimeoutMs)
    : QObject(socket)
    , m_socket(socket)
    , m_maxBody(maxBodyBytes)
    , m_framer(maxBodyBytes)
{
    setObjectName(u"tolvarin-connection-guard"_s);
    m_timer.setSingleShot(true);
    m_timer.setInterval(requestTimeoutMs);
    connect(&m_timer, &QTimer::timeout, this, &ConnectionGuard::timedOut);
    // Connected before Qt's HTTP layer connects its own reader, so this runs first.
    connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::bytesArrived);
    m_timer.start();
    // A TLS connection may already hold bytes that arrived with the end of its handshake.
    if (socket->bytesAvailable() > 0)
        bytesArrived();
}

ConnectionGuard* ConnectionGuard::of(QTcpSocket* socket)
{
    return socket ? socket->findChild<ConnectionGuard*>(u"tolvarin-connection-guard"_s, Qt::FindDirectChildrenOnly)
                  : nullptr;
}

// Starts the idle limit for the next request, unless one is already under way with its own timer.
void ConnectionGuard::answered()
{
    if (!m_refused && !m_framer.midRequest())
        m_timer.start();
}

void ConnectionGuard::bytesArrived()
{
    if (m_refused) {
        // Read and forget, so closing later does not reset the connection under the answer.
        m_socket->readAll();
        return;
    }
    // Qt's reader consumes everything it is given, so what is available now is new.
    switch (m_framer.feed(m_socket->peek(m_socket->bytesAvailable()))) {
    case RequestFramer::Verdict::incomplete:
        if (!m_timer.isActive())
            m_timer.start();
        return;
    case RequestFramer::Verdict::complete:
        m_timer.stop(); // the answer restarts it
        return;
    case RequestFramer::Verdict::tooLarge:
        refuse(413, u"Payload Too Large: request bodies are limited to %1 bytes"_s.arg(m_maxBody));
        return;
    case RequestFramer::Verdict::headTooLarge:
        refuse(431, u"Request Header Fields Too Large"_s);
        return;
    case RequestFramer::Verdict::lengthRequired:
        refuse(411, u"Length Required: send the body with a Content-Length"_s);
        return;
    }
}

void ConnectionGuard::refuse(int status, const QString& message)
{
    m_refused = true;
    m_timer.stop();
    // Qt's reader must not see (and keep) any more of this request.
    QObject::disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::bytesArrived);
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->readAll();
    const HttpResponse response = HttpResponse::json(status, QJsonObject{{u"code"_s, status}, {u"message"_s, message}});
    m_socket->write(serializeResponse(response, false, true));
    m_socket->disconnectFromHost();
}

void ConnectionGuard::timedOut()
{
    if (m_framer.midRequest()) {
        QObject::disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        m_socket->write(serializeResponse(
            HttpResponse::json(408, QJsonObject{{u"code"_s, 408}, {u"message"_s, u"Request Timeout"_s}}), false, true));
    }
    m_refused = true;
    m_socket->disconnectFromHost();
}

} // namespace controlplane
