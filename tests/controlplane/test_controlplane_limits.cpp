// What a connection may do before it is answered: no body over the limit is read, no request
// may take longer than the timeout to arrive.
#include "control_plane_harness.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

namespace {

// The server runs in this thread: waits keep the event loop turning.
// Reads until the server closes the connection (or 5 s pass); answers everything it sent.
QByteArray readUntilClosed(QTcpSocket& socket, qint64* closedAfterMs = nullptr)
{
    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 5000) {
        QTest::qWait(20);
        received += socket.readAll();
    }
    received += socket.readAll();
    if (closedAfterMs)
        *closedAfterMs = timer.elapsed();
    return received;
}

// The answer to one request on an open connection.
QByteArray nextAnswer(QTcpSocket& socket)
{
    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    while (!received.contains("\r\n\r\n") && timer.elapsed() < 5000) {
        QTest::qWait(20);
        received += socket.readAll();
    }
    return received;
}

// A control plane whose connections must send a request within 300 ms.
controlplane::ControlPlaneOptions impatientOptions()
{
    auto options = ControlPlaneHarness::testOptions();
    options.requestTimeoutMs = 300;
    return options;
}

bool connectRaw(QTcpSocket& socket, ControlPlaneHarness& harness)
{
    socket.connectToHost(QHostAddress::LocalHost, harness.controlPlane().port());
    return socket.waitForConnected(5000);
}

int statusOf(const QByteArray& answer)
{
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

} // namespace

class TestControlPlaneLimits : public QObject {
    Q_OBJECT
private slots:
    void oversizedBodyIsRefusedBeforeItIsRead_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        const QByteArray start = "POST /api/auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "apikey: " +
                                 QByteArray(demoPublicKey) + "\r\nContent-Type: application/json\r\n";
        QTest::newRow("2 MiB announced") << start + "Content-Length: 2097152\r\n\r\n" << 413;
        QTest::newRow("a length that is no number") << start + "Content-Length: lots\r\n\r\n" << 411;
        QTest::newRow("chunked: size unknown") << start + "Transfer-Encoding: chunked\r\n\r\n" << 411;
    }

    void oversizedBodyIsRefusedBeforeItIsRead()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        ControlPlaneHarness harness;
        QVERIFY(harness.started());
        QTcpSocket socket;
        QVERIFY(connectRaw(socket, harness));

        // Only the head and a first piece of the body are sent: the answer must not wait for more.
        socket.write(head + QByteArray(64 * 1024, 'x'));
        const QByteArray answer = readUntilClosed(socket);
        QCOMPARE(statusOf(answer), status);
        QVERIFY(answer.contains("Connection: close"));
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        // The request never reached the API.
        QVERIFY(harness.test("GET", "/requests").object().value("requests").toArray().isEmpty());
    }

    void bodyAtTheLimitIsRead()
    {
        ControlPlaneHarness harness;
        QVERIFY(harness.started());
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(harness.origin() + "/api/auth/v1/token?grant_type=password"));
        request.setRawHeader("apikey", demoPublicKey);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // 1 MiB exactly: an empty object padded with blanks, read and answered by the API itself.
        const Answer answer = exchange(network, request, "POST", "{" + QByteArray(1024 * 1024 - 2, ' ') + "}");
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.object().value("error_code").toString(), "validation_failed");
    }

    void halfSentRequestIsClosed()
    {
        ControlPlaneHarness harness(impatientOptions());
        QVERIFY(harness.started());

        QTcpSocket socket;
        QVERIFY(connectRaw(socket, harness));
        socket.write("POST /api/auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Content-Length: 100\r\n\r\n{\"email\":");
        qint64 closedAfterMs = 0;
        const QByteArray answer = readUntilClosed(socket, &closedAfterMs);
        QCOMPARE(statusOf(answer), 408);
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QVERIFY2(closedAfterMs < 4000, "closed by the timeout, not by the test giving up");
    }

    void idleConnectionIsClosedAndAnsweredOnesStayUsable()
    {
        ControlPlaneHarness harness(impatientOptions());
        QVERIFY(harness.started());
        QTcpSocket socket;
        QVERIFY(connectRaw(socket, harness));

        // Two requests on one connection, each sent in time: both answered.
        for (int i = 0; i < 2; ++i) {
            socket.write("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            QCOMPARE(statusOf(nextAnswer(socket)), 200);
        }
        // Then nothing: the connection is closed without an answer.
        const QByteArray rest = readUntilClosed(socket);
        QVERIFY(rest.isEmpty());
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }
};

QTEST_GUILESS_MAIN(TestControlPlaneLimits)
#include "test_controlplane_limits.moc"
