/*
 * Runs a loopback TLS server whose replies are looked up by request path in a table. A test first
 * gets a key and certificate from makeCertificate(), passes them to listen(), and only then can
 * build URLs from origin(). accept() hooks up each new socket, and serve() gathers its bytes until
 * the request head is complete. Every connection carries one answer and is then closed, so the
 * per-request state can live on the socket.
 */
#include "tls_test_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

TlsTestServer::TlsTestServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &TlsTestServer::accept);
}

bool TlsTestServer::listen(const QSslCertificate& certificate, const QSslKey& key)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(configuration);
    // Port 0 lets the system pick a free port, so origin() has a usable port only after this
    // succeeds.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString TlsTestServer::origin() const
{
    return u"https://127.0.0.1:%1"_s.arg(m_server.serverPort());
}

void TlsTestServer::accept()
{
    while (m_server.hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection());
        if (!socket)
            continue;
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { serve(socket); });
        // Bytes that arrived before the connect above will not raise readyRead again, so they are
        // served here.
        if (socket->bytesAvailable() > 0)
            serve(socket);
    }
}

// Can run several times per request, once for each chunk. "GET /a HT" is only stored; when the
// rest brings the blank line, the joined text is parsed once.
void TlsTestServer::serve(QSslSocket* socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    // Set before writing, so bytes that arrive later on this socket cannot trigger a second answer
    // or record the path twice.
    socket->setProperty("answered", true);
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    // "GET /a HTTP/1.1" splits into three parts and gives "/a"; a line without a space gives an
    // empty path. A query string stays part of the path and must match the table key.
    const QByteArray path = requestLine.value(1);
    m_requested.append(path);

    const Answer answer = m_answers.value(path, Answer{404, "not found", {}});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
    head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    head += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    if (!answer.location.isEmpty())
        head += "Location: " + answer.location + "\r\n";
    socket->write(head + "\r\n");
    socket->write(answer.body);
    socket->disconnectFromHost(); // after what is written has gone out
}

bool TlsTestServer::makeCertificate(const QString& directory, QSslCertificate* certificate, QSslKey* key,
                                    QString* error)
{
    const QString openssl = QStandardPaths::findExecutable(u"openssl"_s);
    if (openssl.isEmpty()) {
        *error = u"openssl is not installed"_s;
        return false;
    }
    const QString keyPath = QDir(directory).filePath(u"key.pem"_s);
    const QString certificatePath = QDir(directory).filePath(u"certificate.pem"_s);
    QProcess process;
    // -nodes leaves the key without a passphrase, so QSslKey can read it below. The key type must
    // stay in step with QSsl::Ec there.
    process.start(openssl,
                  {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                   u"-nodes"_s, u"-keyout"_s, keyPath, u"-out"_s, certificatePath, u"-days"_s, u"2"_s, u"-subj"_s,
                   u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        *error = u"openssl failed: "_s + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) {
        *error = u"the certificate files cannot be read"_s;
        return false;
    }
    *key = QSslKey(keyFile.readAll(), QSsl::Ec);
    *certificate = QSslCertificate(certificateFile.readAll());
    // Unparsable PEM data yields null objects rather than an error, hence this check.
    if (key->isNull() || certificate->isNull()) {
        *error = u"the certificate files do not parse"_s;
        return false;
    }
    return true;
}
