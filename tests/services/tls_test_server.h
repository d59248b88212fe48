#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>

class QSslSocket;

// A small HTTPS/1.1 server on 127.0.0.1 with a certificate the test made: each path answers a
// status, a body and optionally a redirect. It records the paths asked for.
class TlsTestServer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray location; // sent as "Location" when not empty
    };

    explicit TlsTestServer(QObject* parent = nullptr);

    bool listen(const QSslCertificate& certificate, const QSslKey& key);
    QString origin() const;

    void answer(const QByteArray& path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    QList<QByteArray> requestedPaths() const { return m_requested; }

    // A self-signed certificate for 127.0.0.1 made with openssl in `directory`; false when
    // openssl could not make one (then `error` says why).
    static bool makeCertificate(const QString& directory, QSslCertificate* certificate, QSslKey* key, QString* error);

private:
    void accept();
    void serve(QSslSocket* socket);

    QSslServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<QByteArray> m_requested;
};
