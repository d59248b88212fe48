#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <chrono>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 whose answers a test scripts per path: a status and
// body, no answer at all, a body that trickles out one byte at a time, or one that floods out
// without end. It records the paths asked for and knows how many connections are still open.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        // flood: the body, then blanks for as long as the client reads, with no Content-Length
        // unless one is announced. After `floodLimit` bytes the connection falls silent, so a
        // client that sets no limit meets its deadline instead of exhausting the machine.
        enum class Mode { respond, silent, trickle, flood };
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        Mode mode = Mode::respond;
        qint64 announcedLength = -1; // sent as Content-Length instead of the body's size when set
    };

    static constexpr qint64 floodLimit = 64LL * 1024 * 1024;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString origin() const;

    void answer(const QByteArray& path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    void answerJson(const QByteArray& path, int status, const QByteArray& body)
    {
        answer(path, Answer{status, body, "application/json", Answer::Mode::respond});
    }
    void setTrickleInterval(std::chrono::milliseconds interval) { m_trickleInterval = interval; }

    QList<QByteArray> requestedPaths() const { return m_requested; }
    int openConnections() const;
    // What the flood answers have handed to their sockets so far.
    qint64 floodedBytes() const { return m_floodedBytes; }

private:
    void accept();
    void serve(QTcpSocket* socket);
    void flood(QTcpSocket* socket, const QByteArray& body);

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<QByteArray> m_requested;
    QList<QTcpSocket*> m_sockets;
    std::chrono::milliseconds m_trickleInterval{1000};
    qint64 m_floodedBytes = 0;
};
