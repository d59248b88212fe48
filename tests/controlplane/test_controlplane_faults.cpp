// Fault injection of test mode: replaced answers, late and trickled answers, dropped and silent
// connections, and the request record.
#include "control_plane_harness.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <numeric>

namespace {

// A raw GET that records each chunk as it arrives; stops when the server closes or after waitMs.
struct RawExchange {
    // One entry for each time data was read, in order of arrival. The number of entries shows how
    // the answer was spread over time, which the joined bytes cannot.
    QList<QByteArray> chunks;
    // Stays false when the wait ran out first, which is how a silent connection is told from a
    // dropped one.
    bool closed = false;
    QByteArray all() const
    {
        return chunks.isEmpty() ? QByteArray() : std::accumulate(chunks.begin(), chunks.end(), QByteArray());
    }
};

// Uses a plain socket because an HTTP client would hide what these tests look at: the separate
// chunks, and whether the server closed the connection without answering.
RawExchange rawGet(quint16 port, const QByteArray& path, int waitMs)
{
    RawExchange exchange;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000))
        return exchange;
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QEventLoop loop;
    // Using the loop as context ties both connections to its life. It is declared after the socket
    // and so destroyed first, which means a signal from the closing socket can no longer reach a
    // lambda that uses the loop.
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { exchange.chunks.append(socket.readAll()); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        exchange.closed = true;
        loop.quit();
    });
    // Limits the wait for a server that never closes. Without it, the hang fault would keep this
    // loop running forever.
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Picks up bytes that were still buffered when the loop ended, so the end of an answer is not
    // lost.
    if (socket.bytesAvailable() > 0)
        exchange.chunks.append(socket.readAll());
    return exchange;
}

// Returns what follows the blank line after the headers; wire must hold a complete head. In
// "HTTP/1.1 200 OK\r\n\r\n{}" the blank line is found at 15, so the body starts at 19.
QByteArray bodyOf(const QByteArray& wire)
{
    return wire.mid(wire.indexOf("\r\n\r\n") + 4);
}

} // namespace

// Tests the faults that test mode can inject. The usual pattern is to post a fault to the test
// API, send an ordinary request and compare the answer with what the fault asks for. Requests go
// through the harness client, or through rawGet where the timing or closing of the connection
// matters. Each test has its own harness, so a fault left in place ends with its test.
class TestControlPlaneFaults : public QObject {
    Q_OBJECT
private slots:
    void replacedAnswers_data();
    void replacedAnswers();
    void routesMatchByBase_data();
    void routesMatchByBase();
    void timesLimitsAFault();
    void delayKeepsTheRealAnswer();
    void trickleSendsOneByteAtATime();
    void dropAndHang();
    void badFaultSpecsAreRefused_data();
    void badFaultSpecsAreRefused();
    void requestsAreRecordedWithoutPasswords();
    void resetRestoresTheDemoData();
    void testApiNeedsTestMode();
};

// The rows leave out the route, which the test adds. They also fix the defaults: a replaced body
// without a status goes out as 200, and a gateway failure as 502. bodyStart is only a prefix, so
// the expected text may stop in the middle of the JSON.
void TestControlPlaneFaults::replacedAnswers_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("bodyStart");
    QTest::addColumn<bool>("relayError");
    QTest::newRow("status") << QJsonObject{{"status", 503}} << 503 << QByteArray("application/json")
                            << QByteArray(R"({"code":"injected_fault")") << false;
    QTest::newRow("html page") << QJsonObject{{"html", true}} << 200 << QByteArray("text/html")
                               << QByteArray("<!DOCTYPE html>") << false;
    // The answer claims to be JSON with status 200 but breaks off inside the array, so a client
    // notices only when it parses the body.
    QTest::newRow("malformed JSON") << QJsonObject{{"malformed", true}} << 200 << QByteArray("application/json")
                                    << QByteArray(R"({"endpoints":[)") << false;
    // The body given as an object is expected in compact form, without spaces, and a header of its
    // own is added to the answer.
    QTest::newRow("own body and status") << QJsonObject{{"status", 429},
                                                        {"body", QJsonObject{{"msg", "slow down"}}},
                                                        {"headers", QJsonObject{{"Retry-After", "1"}}}}
                                         << 429 << QByteArray("application/json")
                                         << QByteArray(R"({"msg":"slow down"})") << false;
    QTest::newRow("text body") << QJsonObject{{"body", "plain words"}, {"contentType", "text/plain"}} << 200
                               << QByteArray("text/plain") << QByteArray("plain words") << false;
    QTest::newRow("gateway failure") << QJsonObject{{"relayError", true}} << 502 << QByteArray("application/json")
                                     << QByteArray("{") << true;
    // A given status replaces the default 502, while the gateway mark stays.
    QTest::newRow("gateway failure with status") << QJsonObject{{"relayError", true}, {"status", 504}} << 504
                                                 << QByteArray("application/json") << QByteArray("{") << true;
}

void TestControlPlaneFaults::replacedAnswers()
{
    QFETCH(QJsonObject, fault);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, bodyStart);
    QFETCH(bool, relayError);
    ControlPlaneHarness harness;
    // QFETCH made a local copy, so adding the route leaves the table row as it was. The route has
    // no /api prefix and therefore matches under both bases.
    fault.insert("route", "/functions/v1/create-checkout");
    // The fault is in place before the sign-in, which still works because a fault touches only the
    // route it names.
    QCOMPARE(harness.test("POST", "/faults", fault).status, 200);
    const Session session = harness.signInDemo();
    const Answer answer =
        harness.api("POST", "/functions/v1/create-checkout", QJsonObject{{"plan_id", "2"}}, session.accessToken);
    QCOMPARE(answer.status, status);
    // Only the start is compared, since a charset may follow the type. The actual value is passed
    // along so that a failure shows it.
    QVERIFY2(answer.header("Content-Type").startsWith(contentType), answer.header("Content-Type").constData());
    QVERIFY2(answer.body.startsWith(bodyStart), answer.body.constData());
    QCOMPARE(answer.header("x-relay-error") == "true", relayError);
    // Only one row sets headers, with Retry-After as "1", so the expected value can stand here
    // instead of in a column.
    if (fault.contains("headers"))
        QCOMPARE(answer.header("Retry-After"), QByteArray("1"));
    // The function did not run: no order was opened.
    QCOMPARE(harness.api("GET", "/rest/v1/orders?select=id&status=eq.pending", {}, session.accessToken).array().size(),
             0);
}

// Each row names requests that the fault must hit and others that it must leave alone. The second
// list matters as much as the first: a pattern that matched everything would pass on the first
// alone.
void TestControlPlaneFaults::routesMatchByBase_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QStringList>("faulted");
    QTest::addColumn<QStringList>("untouched");
    QTest::newRow("a route without base hits both")
        << QJsonObject{{"route", "/rest/v1/plans"}} << QStringList{"/api/rest/v1/plans", "/rest/v1/plans"}
        << QStringList{"/api/rest/v1/servers"};
    // A route written with /api is taken literally, so the same path without the base is left
    // alone.
    QTest::newRow("the /api base only") << QJsonObject{{"route", "/api/__health"}} << QStringList{"/api/__health"}
                                        << QStringList{"/healthz", "/__health"};
    // The two health paths are separate routes: a fault on /healthz also covers /api/healthz but
    // not /api/__health.
    QTest::newRow("the bare health path") << QJsonObject{{"route", "/healthz"}}
                                          << QStringList{"/healthz", "/api/healthz"} << QStringList{"/api/__health"};
    QTest::newRow("a prefix") << QJsonObject{{"route", "/rest/v1/*"}}
                              << QStringList{"/api/rest/v1/plans", "/rest/v1/servers"}
                              << QStringList{"/endpoints.json"};
    // The method is given in lower case and still matches HEAD, while a GET of the same path gets
    // its normal answer.
    QTest::newRow("one method") << QJsonObject{{"route", "/rest/v1/plans"}, {"method", "head"}}
                                << QStringList{"HEAD /api/rest/v1/plans"} << QStringList{"/api/rest/v1/plans"};
}

void TestControlPlaneFaults::routesMatchByBase()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QStringList, faulted);
    QFETCH(QStringList, untouched);
    ControlPlaneHarness harness;
    // All rows use 418, which cannot be mistaken for the 200 expected from the untouched requests.
    fault.insert("status", 418);
    QCOMPARE(harness.test("POST", "/faults", fault).status, 200);
    // Entries are GET requests unless they start with "HEAD ". Those five characters are cut off,
    // so "HEAD /api/rest/v1/plans" is sent as a HEAD of "/api/rest/v1/plans".
    const auto statusOf = [&](const QString& request) {
        const bool head = request.startsWith("HEAD ");
        return harness.send(head ? "HEAD" : "GET", head ? request.mid(5) : request, {{"apikey", demoPublicKey}}).status;
    };
    for (const QString& request : faulted)
        QVERIFY2(statusOf(request) == 418, qPrintable(request));
    for (const QString& request : untouched)
        QVERIFY2(statusOf(request) == 200, qPrintable(request));
}

void TestControlPlaneFaults::timesLimitsAFault()
{
    ControlPlaneHarness harness;
    // An array sets several faults in one call. The first is limited to two uses; the second has
    // no limit and stays until it is deleted.
    harness.test("POST", "/faults",
                 QJsonArray{QJsonObject{{"route", "/endpoints.json"}, {"status", 503}, {"times", 2}},
                            QJsonObject{{"route", "/healthz"}, {"status", 500}}});
    QCOMPARE(harness.send("GET", "/endpoints.json").status, 503);
    QCOMPARE(harness.send("GET", "/endpoints.json").status, 503);
    // The third request is past the limit of two and gets the real answer without anything being
    // cleared.
    QCOMPARE(harness.send("GET", "/endpoints.json").status, 200);
    QCOMPARE(harness.send("GET", "/healthz").status, 500);
    const QJsonArray listed = harness.test("GET", "/faults").object().value("faults").toArray();
    // The used-up fault has left the list, so only the one for /healthz remains, with the single
    // hit from the request just before.
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].toObject().value("hits").toInt(), 1);
    QCOMPARE(harness.test("DELETE", "/faults").status, 204);
    QCOMPARE(harness.send("GET", "/healthz").status, 200);
}

void TestControlPlaneFaults::delayKeepsTheRealAnswer()
{
    ControlPlaneHarness harness;
    // With only a delay given, the answer itself is not replaced.
    harness.test("POST", "/faults", QJsonObject{{"route", "/endpoints.json"}, {"delayMs", 300}});
    QElapsedTimer timer;
    timer.start();
    const Answer answer = harness.send("GET", "/endpoints.json");
    // Only a lower limit is checked: a slow machine may take longer, but an answer before 300 ms
    // means the delay did not apply.
    QVERIFY(timer.elapsed() >= 300);
    QCOMPARE(answer.status, 200);
    // The address is the harness's own origin, which shows that the real handler produced this
    // body.
    QCOMPARE(answer.object().value("endpoints").toArray()[0].toObject().value("url").toString(),
             harness.origin() + "/api");
}

// Checks that a trickled answer arrives whole but in many pieces. Several bytes can arrive in one
// read, so the test does not expect one chunk per byte, only more chunks than half the body's
// length: a body of 120 bytes needs more than 60.
void TestControlPlaneFaults::trickleSendsOneByteAtATime()
{
    ControlPlaneHarness harness;
    harness.test("POST", "/faults",
                 QJsonObject{{"route", "/endpoints.json"}, {"trickle", true}, {"trickleIntervalMs", 5}});
    // At 5 ms a byte, the 5000 ms leave room for a body of roughly 1000 bytes. A much longer one
    // would be cut off by the timer and fail the check for closing.
    const RawExchange exchange = rawGet(harness.controlPlane().port(), "/endpoints.json", 5000);
    QVERIFY(exchange.closed);
    const QByteArray body = bodyOf(exchange.all());
    // Parsing the joined bytes shows that none were lost or reordered on the way.
    QCOMPARE(QJsonDocument::fromJson(body).object().value("endpoints").toArray().size(), 1);
    // The head comes at once, the body byte by byte.
    QVERIFY2(exchange.chunks.size() > body.size() / 2, qPrintable(QString::number(exchange.chunks.size())));
    // The whole status line must be in the first chunk, so the trickle does not apply to the head.
    QVERIFY(exchange.chunks.first().startsWith("HTTP/1.1 200 OK\r\n"));
}

// Compares two ways of giving no answer: drop closes the connection without a byte, while hang
// keeps it open and silent. A client notices the first at once and the second only through a
// timeout of its own.
void TestControlPlaneFaults::dropAndHang()
{
    ControlPlaneHarness harness;
    harness.test("POST", "/faults",
                 QJsonArray{QJsonObject{{"route", "/healthz"}, {"drop", true}},
                            QJsonObject{{"route", "/api/__health"}, {"hang", true}}});
    const RawExchange dropped = rawGet(harness.controlPlane().port(), "/healthz", 2000);
    QVERIFY(dropped.closed);
    QVERIFY(dropped.all().isEmpty());
    // The fault has no limit on its uses, so this second request is dropped too. An ordinary
    // client sees status 0 and an error text instead of an HTTP answer.
    const Answer viaClient = harness.send("GET", "/healthz");
    QCOMPARE(viaClient.status, 0);
    QVERIFY(!viaClient.error.isEmpty());

    // A hanging request always uses up the whole wait, so it is kept to 300 ms. The connection
    // must still be open when that time ends.
    const RawExchange silent = rawGet(harness.controlPlane().port(), "/api/__health", 300);
    QVERIFY(!silent.closed);
    QVERIFY(silent.all().isEmpty());
}

void TestControlPlaneFaults::badFaultSpecsAreRefused_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::newRow("no route") << QJsonObject{{"status", 500}};
    QTest::newRow("route without slash") << QJsonObject{{"route", "healthz"}};
    // HTTP status codes have three digits, so 99 lies just below the lowest one.
    QTest::newRow("status out of range") << QJsonObject{{"route", "/healthz"}, {"status", 99}};
    // The known field is delayMs. If unknown fields were ignored, a typing error like this would
    // leave a fault that does nothing, and a test relying on it could pass for the wrong reason.
    QTest::newRow("misspelt field") << QJsonObject{{"route", "/healthz"}, {"delay", 100}};
    QTest::newRow("zero times") << QJsonObject{{"route", "/healthz"}, {"times", 0}};
}

void TestControlPlaneFaults::badFaultSpecsAreRefused()
{
    QFETCH(QJsonObject, fault);
    ControlPlaneHarness harness;
    const Answer answer = harness.test("POST", "/faults", fault);
    QCOMPARE(answer.status, 400);
    QVERIFY(!answer.object().value("message").toString().isEmpty());
    // A refused fault must leave nothing behind, or it could still affect later requests.
    QCOMPARE(harness.test("GET", "/faults").object().value("faults").toArray().size(), 0);
}

void TestControlPlaneFaults::requestsAreRecordedWithoutPasswords()
{
    ControlPlaneHarness harness;
    // Sent without the sign-in helper so that the headers and the body are exactly known. The
    // public key serves as the bearer token too, which is why the record below calls the
    // authorization "anon".
    harness.send(
        "POST", "/api/auth/v1/token?grant_type=password",
        {{"apikey", demoPublicKey}, {"Authorization", QByteArray("Bearer ") + demoPublicKey}, {"X-Retry-Count", "2"}},
        R"({"email":"demo@tolvarin.test","password":"demo-pass-2026"})");
    harness.send("GET", "/rest/v1/plans?select=id", {{"apikey", "wrong"}});
    const QJsonArray requests = harness.test("GET", "/requests").object().value("requests").toArray();
    // Only the two requests above count. The call that reads the record goes to the test API and
    // does not appear in it.
    QCOMPARE(requests.size(), 2);
    const QJsonObject grant = requests[0].toObject();
    // The route is the path without its /api base, while path keeps what was actually sent. A test
    // can thus look for a route whichever base the client used.
    QCOMPARE(grant.value("route").toString(), "/auth/v1/token");
    QCOMPARE(grant.value("path").toString(), "/api/auth/v1/token");
    QCOMPARE(grant.value("query").toString(), "grant_type=password");
    // The key is recorded as a verdict, "valid" or "invalid", and not as the value that was sent.
    QCOMPARE(grant.value("apikey").toString(), "valid");
    QCOMPARE(grant.value("authorization").toString(), "anon");
    // Header names are recorded in lower case, whatever the spelling in the request.
    QCOMPARE(grant.value("headers").toObject().value("x-retry-count").toString(), "2");
    // The password is masked but its field stays, so a test can still see that one was sent.
    // Comparing the whole object makes sure it does not appear under another name.
    QCOMPARE(grant.value("body").toObject(), (QJsonObject{{"email", "demo@tolvarin.test"}, {"password", "***"}}));
    QCOMPARE(requests[1].toObject().value("apikey").toString(), "invalid");
    QCOMPARE(harness.test("DELETE", "/requests").status, 204);
    QCOMPARE(harness.test("GET", "/requests").object().value("requests").toArray().size(), 0);
}

void TestControlPlaneFaults::resetRestoresTheDemoData()
{
    ControlPlaneHarness harness;
    const Session demo = harness.signInDemo();
    // The test changes three kinds of state before the reset: stored data here, then a fault, then
    // the clock. Each one is checked separately afterwards.
    harness.api("DELETE", "/rest/v1/devices?device_id=eq.demo-device-phone", {}, demo.accessToken);
    harness.test("POST", "/faults", QJsonObject{{"route", "/healthz"}, {"status", 500}});
    harness.test("POST", "/clock", QJsonObject{{"offset_seconds", 86400}});
    QCOMPARE(harness.test("POST", "/reset").status, 204);
    QCOMPARE(harness.send("GET", "/healthz").status, 200);
    QCOMPARE(harness.test("GET", "/clock").object().value("offset_seconds").toInt(), 0);
    // A new sign-in is needed because the reset also ends the sessions. The count of two shows
    // that the removed phone is back.
    const Session again = harness.signInDemo();
    QCOMPARE(harness.api("GET", "/rest/v1/devices?select=id", {}, again.accessToken).array().size(), 2);
    QCOMPARE(harness.api("GET", "/auth/v1/user", {}, demo.accessToken).status, 401); // sessions are gone
}

void TestControlPlaneFaults::testApiNeedsTestMode()
{
    auto options = ControlPlaneHarness::testOptions();
    // The option has to be set before the harness is built, since the control plane gets its
    // options at that point.
    options.testMode = false;
    ControlPlaneHarness harness(options);
    // The answer is 404, as for a path that does not exist, so the refusal does not reveal that a
    // test API could be switched on.
    QCOMPARE(harness.test("POST", "/faults", QJsonObject{{"route", "/healthz"}, {"status", 500}}).status, 404);
    QCOMPARE(harness.test("POST", "/users", QJsonObject{{"email", "x@tolvarin.test"}, {"password", "abcdefg"}}).status,
             404);
    // Shows two things: ordinary routes work without test mode, and the fault posted above did not
    // take effect.
    QCOMPARE(harness.send("GET", "/healthz").status, 200);
}

// The server and its clients run on Qt's event loop, which this main function provides through
// QCoreApplication without any GUI.
QTEST_GUILESS_MAIN(TestControlPlaneFaults)
#include "test_controlplane_faults.moc"
