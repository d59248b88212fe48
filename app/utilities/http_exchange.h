#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <chrono>

class QNetworkAccessManager;

// What came back from one HTTP request.
struct HttpExchange {
    int status = 0; // HTTP status; 0 when no answer arrived
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;     // set when the exchange did not complete
    bool timedOut = false; // the deadline aborted it
    bool tooLarge = false; // the answer outgrew the caller's limit and was aborted

    // An HTTP answer arrived in full (whatever its status).
    bool answered() const;
    QByteArray header(const QByteArray& name) const;
    // Text for logs and messages when the exchange failed.
    QString failureText() const;
};

// Sends one request and waits for the whole answer, aborting it when the deadline passes
// (a transfer timeout alone would not stop a server that trickles bytes) and as soon as the
// answer is announced, or grows, larger than `maxAnswerBytes`; no more than that is ever held.
QCoro::Task<HttpExchange> sendHttp(QNetworkAccessManager* network, QNetworkRequest request, QByteArray verb,
                                   QByteArray body, std::chrono::milliseconds deadline, qint64 maxAnswerBytes);
