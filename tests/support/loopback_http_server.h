#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <chrono>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 whose answers a test scripts per path: a status and
// body, no answer at all, or a body that trickles out one byte at a time. It records the
// paths asked for and knows how many connections are still open.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        enum class Mode { respond, silent, trickle };
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        Mode mode = Mode::respond;
    };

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

private:
    void accept();
    void serve(QTcpSocket* socket);

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<QByteArray> m_requested;
    QList<QTcpSocket*> m_sockets;
    std::chrono::milliseconds m_trickleInterval{1000};
};
