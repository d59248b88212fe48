// The backend client against servers that misbehave on purpose: redirects elsewhere, answers
// too large to hold, token lifetimes no clock can count.
#include "backend_test_support.h"
#include "platform/platform.h"
#include "support/fake_platform.h"
#include "support/loopback_http_server.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// A loopback server that answers each path with bytes given as they go on the wire, and
// records the head of every request it received.
class RawHttpServer : public QObject {
public:
    // Listens on a port the system picks, so several servers can run side by side in one test. One
    // newConnection signal may stand for several waiting sockets, hence the loop until none is
    // left.
    RawHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString origin() const { return u"http://127.0.0.1:%1"_s.arg(m_server.serverPort()); }
    void answer(const QByteArray& path, QByteArray wire) { m_answers.insert(path, std::move(wire)); }
    QList<QByteArray> heads() const { return m_heads; }

    // Each header passed in must end with its own line break, because Content-Length follows
    // directly. The length is that of the body as given, so a compressed body announces its packed
    // size.
    static QByteArray response(const QByteArray& statusLine, const QByteArray& headers, const QByteArray& body)
    {
        return "HTTP/1.1 " + statusLine + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    // Collects bytes per socket until the blank line that ends the head, then answers and closes.
    // A request body is not needed to choose the answer and is not recorded.
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = buffer.left(headEnd);
        m_heads.append(head);
        // The buffer is a reference into this hash and is gone after the removal; the head was
        // copied out before.
        m_buffers.remove(socket);
        // "GET /api/rest/v1/servers?select=* HTTP/1.1" gives "/api/rest/v1/servers": the second
        // word, cut at the question mark. Answers are therefore registered without a query.
        QByteArray path = head.split(' ').value(1);
        path = path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
        socket->write(m_answers.value(path, response("404 Not Found", {}, R"({"message":"not here"})")));
        // Closes only after the written bytes have gone out, so large answers are not cut short
        // here.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_answers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QByteArray> m_heads;
};

// The lifetime is spliced in as raw JSON, not quoted, so a row can supply a number, a quoted text
// or an object.
QByteArray sessionJson(const QByteArray& expiresIn)
{
    return R"({"access_token":"an-access-token","token_type":"bearer","expires_in":)" + expiresIn +
           R"(,"refresh_token":"a-refresh-token","user":{"id":"u1","email":"a@b.c"}})";
}

} // namespace

class TestBackendHostile : public QObject {
    Q_OBJECT
private slots:
    // Runs before every data row, so each starts with an empty secure store and its own directory,
    // and no session leaks from one row into the next.
    void init()
    {
        Platform::reset();
        Platform::setSecureStoreDeadline(200ms);
        Platform::registerSecureStore(std::make_unique<FakeSecureStore>());
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { Platform::reset(); }

    void redirectIsNotFollowedAndTheBearerStaysHome_data()
    {
        // A status line and the kind of call to make. 307 and 308 tell a client to repeat the same
        // method elsewhere, which is why the procedure call has a row of its own.
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("procedure");
        QTest::newRow("302 on a read") << QByteArray("302 Found") << false;
        QTest::newRow("307 on a procedure") << QByteArray("307 Temporary Redirect") << true;
        QTest::newRow("308 on a read") << QByteArray("308 Permanent Redirect") << false;
    }

    // Two servers stand for two origins. The client knows only the first, which redirects it to
    // the second; any request the second records means that the redirect was followed.
    void redirectIsNotFollowedAndTheBearerStaysHome()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, procedure);
        RawHttpServer backend;
        RawHttpServer elsewhere;
        backend.answer("/api/auth/v1/token", RawHttpServer::response("200 OK", {}, sessionJson("3600")));
        const QByteArray target = (elsewhere.origin() + u"/collect"_s).toUtf8();
        for (const QByteArray& path : {"/api/rest/v1/servers"_ba, "/api/rest/v1/rpc/register_device"_ba})
            backend.answer(path, RawHttpServer::response(status, "Location: " + target + "\r\n", {}));
        // A valid, empty answer: had the client followed the redirect, the call would have
        // succeeded and the checks for an error below would fail.
        elsewhere.answer("/collect", RawHttpServer::response("200 OK", {}, "[]"));
        const auto client = initializedClient(fastOptions(m_dir->path()), backend.origin() + u"/api"_s, u"key"_s);
        // Signing in gives the client a bearer token, without which there would be nothing to
        // carry to the other server.
        QVERIFY(QCoro::waitFor(client->signInWithPassword(u"a@b.c"_s, u"secret"_s)));

        BackendError error;
        if (procedure) {
            const BackendResult<QJsonValue> result = QCoro::waitFor(client->rpc(u"register_device"_s, {}));
            QVERIFY(!result);
            error = result.error();
        } else {
            const BackendResult<QJsonArray> result = QCoro::waitFor(client->select(BackendClient::from(u"servers"_s)));
            QVERIFY(!result);
            error = result.error();
        }
        // "302 Found" gives 302. The redirect must surface as the service's own answer with its
        // status, not as a network failure.
        QCOMPARE(error.status, status.left(3).toInt());
        QCOMPARE(toString(error.kind), u"api"_s);
        QTest::qWait(100); // a follow-up request would have arrived by now
        QVERIFY2(elsewhere.heads().isEmpty(), elsewhere.heads().value(0).constData());
        // The backend itself saw the bearer, as it should.
        QVERIFY(backend.heads().last().contains("Authorization: Bearer an-access-token"));
    }

    void oversizedAnswerIsAbortedUnread_data()
    {
        QTest::addColumn<QByteArray>("wire"); // how the 9 MiB answer is sent
        // One opening bracket, 9,437,182 spaces and one closing bracket: a valid empty array, so
        // that size is the only thing wrong with it.
        const QByteArray body = "[" + QByteArray(9 * 1024 * 1024 - 2, ' ') + "]";
        QTest::newRow("9 MiB with its length announced") << RawHttpServer::response("200 OK", {}, body);
        // Without a Content-Length the size shows only as the bytes come in, so the limit has to
        // be checked while reading.
        QTest::newRow("9 MiB until the connection closes") << "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
        // qCompress gives a zlib stream after a 4-byte length: what HTTP calls deflate.
        QTest::newRow("9 MiB packed into a few KiB")
            << RawHttpServer::response("200 OK", "Content-Encoding: deflate\r\n", qCompress(body, 9).mid(4));
    }

    void oversizedAnswerIsAbortedUnread()
    {
        QFETCH(QByteArray, wire);
        RawHttpServer backend;
        backend.answer("/api/rest/v1/servers", wire);
        const auto client = initializedClient(fastOptions(m_dir->path()), backend.origin() + u"/api"_s, u"key"_s);

        const BackendResult<QJsonArray> rows = QCoro::waitFor(client->select(BackendClient::from(u"servers"_s)));
        QVERIFY(!rows);
        QCOMPARE(toString(rows.error().kind), u"invalidAnswer"_s);
        QCOMPARE(rows.error().message, u"The service's answer was too large and was not read."_s);
        // Not a transport failure: asking again would bring the same bytes. (Qt's own layer may
        // send the request twice when the server closes early; the requester must not retry.)
        QVERIFY(!backend.heads().isEmpty());
        for (const QByteArray& head : backend.heads())
            QVERIFY2(!head.contains("X-Retry-Count"), head.constData());

        // Below the limit the same answer is read.
        backend.answer("/api/rest/v1/servers",
                       RawHttpServer::response("200 OK", {}, "[" + QByteArray(1 << 20, ' ') + "]"));
        // 1,048,578 bytes pass where 9,437,184 did not, which also shows that the client stays
        // usable after an aborted answer.
        QVERIFY(QCoro::waitFor(client->select(BackendClient::from(u"servers"_s))));
    }

    // A server that never stops sending: cut off at the limit, long before the deadline, having
    // taken in about the limit rather than all the server could send.
    void endlessAnswerIsCutOffAtTheLimit()
    {
        LoopbackHttpServer backend;
        QVERIFY(backend.listen());
        backend.answer("/api/rest/v1/servers", {200, "[", "application/json", LoopbackHttpServer::Answer::Mode::flood});
        BackendOptions options = fastOptions(m_dir->path());
        // The deadline is set far above the three seconds allowed below, so a quick end can only
        // come from the 1 MiB limit and not from a timeout.
        options.defaultDeadline = 10s;
        options.maxAnswerBytes = 1024 * 1024;
        const auto client = initializedClient(options, backend.origin() + u"/api"_s, u"key"_s);
        QElapsedTimer clock;
        clock.start();

        const BackendResult<QJsonArray> rows = QCoro::waitFor(client->select(BackendClient::from(u"servers"_s)));

        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!rows);
        QCOMPARE(rows.error().message, u"The service's answer was too large and was not read."_s);
        // What the server sent may exceed what the client read, since socket buffers fill as well;
        // hence a generous bound instead of the exact limit.
        QVERIFY2(backend.floodedBytes() < LoopbackHttpServer::floodLimit / 4,
                 qPrintable(QString::number(backend.floodedBytes())));
        // The connection must be closed and not just ignored. The server learns of that a little
        // later, so this is polled.
        QTRY_COMPARE(backend.openConnections(), 0);
    }

    void unusableLifetimesAreClampedOrIgnored_data()
    {
        QTest::addColumn<QByteArray>("expiresIn");
        QTest::addColumn<bool>("hasExpiry");
        QTest::addColumn<qint64>("lifetime"); // seconds from now, when it has one
        // Too large a number is cut to ten years of 365 days, 315,360,000 seconds. Negative
        // numbers and values of another type give a session without an expiry.
        QTest::newRow("1e300 s") << QByteArray("1e300") << true << qint64(10LL * 365 * 24 * 3600);
        QTest::newRow("-1e300 s") << QByteArray("-1e300") << false << qint64(0);
        QTest::newRow("negative") << QByteArray("-5") << false << qint64(0);
        QTest::newRow("\"NaN\"") << QByteArray("\"NaN\"") << false << qint64(0);
        QTest::newRow("\"3600\" as text") << QByteArray("\"3600\"") << false << qint64(0);
        QTest::newRow("an object") << QByteArray("{}") << false << qint64(0);
        QTest::newRow("ordinary") << QByteArray("3600") << true << qint64(3600);
    }

    void unusableLifetimesAreClampedOrIgnored()
    {
        QFETCH(QByteArray, expiresIn);
        QFETCH(bool, hasExpiry);
        QFETCH(qint64, lifetime);
        RawHttpServer backend;
        backend.answer("/api/auth/v1/token", RawHttpServer::response("200 OK", {}, sessionJson(expiresIn)));
        const auto client = initializedClient(fastOptions(m_dir->path()), backend.origin() + u"/api"_s, u"key"_s);
        // Taken before the sign-in, so the measured lifetime can exceed the real one by the time
        // the call takes; the two seconds of tolerance below cover that.
        const QDateTime before = QDateTime::currentDateTimeUtc();

        QVERIFY(QCoro::waitFor(client->signInWithPassword(u"a@b.c"_s, u"secret"_s)));
        const BackendSession session = *client->currentSession();
        QCOMPARE(session.expiresAt().isValid(), hasExpiry);
        if (hasExpiry)
            QVERIFY(qAbs(before.secsTo(session.expiresAt()) - lifetime) <= 2);
        // A missing expiry does not make the session unusable.
        QVERIFY(client->isSignedIn());

        // The stored copy reads back the same after a restart.
        const auto restarted = initializedClient(fastOptions(m_dir->path()), backend.origin() + u"/api"_s, u"key"_s);
        QCOMPARE(restarted->currentSession()->expiresAt(), session.expiresAt());
    }

    void storedExpiryOutOfRangeIsClamped_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDateTime>("expiry");
        // The upper bound for a stored expiry is the last second of the year 9999 in UTC. A hugely
        // negative value or text counts as no expiry.
        QTest::newRow("1e300") << R"({"access_token":"t","expires_at":1e300})"
                               << QDateTime::fromSecsSinceEpoch(253402300799, Qt::UTC);
        QTest::newRow("-1e300") << R"({"access_token":"t","expires_at":-1e300})" << QDateTime();
        QTest::newRow("text") << R"({"access_token":"t","expires_at":"soon"})" << QDateTime();
    }

    void storedExpiryOutOfRangeIsClamped()
    {
        QFETCH(QString, stored);
        QFETCH(QDateTime, expiry);
        const std::optional<BackendSession> session = BackendSession::fromStoredText(stored);
        // A bad expiry must not cost the user the session: the rest of the stored text is still
        // accepted.
        QVERIFY(session);
        QCOMPARE(session->expiresAt(), expiry);
        // The refresh check's arithmetic must not overflow either.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Without an expiry no refresh is due, and validity is tested first because an invalid
        // date has no distance to measure. For the year 9999 the distance is far above 60,000 ms,
        // so the result is false there too.
        QCOMPARE(session->needsRefresh(now, 60s), expiry.isValid() && now.msecsTo(expiry) < 60000);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestBackendHostile)
#include "test_backend_hostile.moc"
