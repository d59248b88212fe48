/*
 * Runs EndpointResolver against loopback HTTP servers and checks the endpoint it chooses, the
 * paths it requests and the lines it logs. Most tests script a download site's answer to
 * /endpoints.json and the health answers of the candidates, resolve once, then compare the choice
 * with the recorded requests and the captured log. A few tests need no server, because they check
 * the health path rule and the filter on published URLs directly. Servers have to listen before
 * their origin goes into options or a list, since the port is part of it, and the log capture has
 * to exist before resolving starts.
 */
#include "services/endpoint_list.h"
#include "services/endpoint_resolver.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/printers.h"
#include "support/task_helpers.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Answer = LoopbackHttpServer::Answer;

namespace {
// An origin on which nothing listens.
QString closedOrigin()
{
    // Port 0 lets the system pick a free port. Once the probe is closed, a connection to that port
    // is refused at once instead of waiting for a deadline.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), because a QTcpServer that no longer listens reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return u"http://127.0.0.1:%1"_s.arg(port);
}

// The built-in candidates follow from these two origins: the download origin with "/api" appended,
// then the fallback origin as it is. The 2 s deadlines bound a hanging request; tests about time
// or size change the returned copy.
EndpointResolver::Options options(const QString& downloadOrigin, const QString& fallbackOrigin)
{
    EndpointResolver::Options result;
    result.downloadOrigin = downloadOrigin;
    result.fallbackOrigin = fallbackOrigin;
    result.listDeadline = 2s;
    result.probeDeadline = 2s;
    return result;
}

// waitFor() runs an event loop until the task ends, so objects on this thread, such as the test's
// servers, go on handling events. The local resolver therefore outlives its task.
EndpointChoice resolveWith(const EndpointResolver::Options& options)
{
    EndpointResolver resolver(options);
    return QCoro::waitFor(resolver.resolve());
}

// Keeps the order of the URLs, which is the order of probing. For "a" and "b" it gives
// {"endpoints":[{"url":"a"},{"url":"b"}]}.
QByteArray endpointsJson(const QStringList& urls)
{
    QJsonArray endpoints;
    for (const QString& url : urls)
        endpoints.append(QJsonObject{{u"url"_s, url}});
    return QJsonDocument(QJsonObject{{u"endpoints"_s, endpoints}}).toJson(QJsonDocument::Compact);
}
} // namespace

// Lets the mode be a column type in the data table below. The macro specialises a Qt template, so
// it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(Answer::Mode)

class TestEndpointResolver : public QObject {
    Q_OBJECT
private slots:
    // The path is appended to the candidate's URL, so ".../api" is probed at ".../api/__health"
    // and a bare origin at "/healthz".
    void healthPath_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        QTest::newRow("api suffix") << "https://example.invalid/api"
                                    << "/__health";
        QTest::newRow("bare origin") << "https://example.invalid"
                                     << "/healthz";
        // Only a final "/api" segment counts: neither "/api/v2" nor "/apis" ends in it, though
        // both contain the text.
        QTest::newRow("api inside the path") << "https://example.invalid/api/v2"
                                             << "/healthz";
        QTest::newRow("apis") << "https://example.invalid/apis"
                              << "/healthz";
    }
    void healthPath()
    {
        QFETCH(QString, url);
        QFETCH(QString, path);
        QCOMPARE(EndpointResolver::healthPathFor(url), path);
    }

    void listMissingProbesBuiltInsInOrder()
    {
        LoopbackHttpServer site, fallback;
        QVERIFY(site.listen() && fallback.listen());
        // the site answers 404 to the list and to its own health path
        fallback.answerJson("/healthz", 200, R"({"status":"ok"})");
        LogCapture log;

        const EndpointChoice choice = resolveWith(options(site.origin(), fallback.origin()));

        QCOMPARE(choice, (EndpointChoice{fallback.origin(), EndpointSource::probed}));
        QCOMPARE(choice.toString(), fallback.origin() + u" (probed)"_s);
        // The site sees the list request first and then the probe of the first built-in; the
        // fallback is asked only after that probe has failed.
        QCOMPARE(site.requestedPaths(), (QList<QByteArray>{"/endpoints.json", "/api/__health"}));
        QCOMPARE(fallback.requestedPaths(), QList<QByteArray>{"/healthz"});
        // The 404 for the list adds no line of its own. Only the failed probe is logged.
        QCOMPARE(log.linesStartingWith(u"EndpointResolver: "_s),
                 QStringList{u"EndpointResolver: "_s + site.origin() + u"/api did not answer, trying the next"_s});
    }

    // Each row is well-formed JSON that yields no candidate, which separates it from the cut-off
    // list in the next test, where a line is logged.
    void unusableListFallsBackSilently_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty endpoints") << QByteArray(R"({"endpoints":[]})");
        // The bad elements are a number, a bare string, a numeric url, a missing url, a null url
        // and a blank one. Each is skipped by itself, and the list then counts as empty.
        QTest::newRow("elements without a usable url")
            << QByteArray(R"({"endpoints":[1,"x.invalid",{"url":5},{},{"url":null},{"url":"   "}]})");
        QTest::newRow("endpoints not an array") << QByteArray(R"({"endpoints":{"url":"x.invalid"}})");
        QTest::newRow("no endpoints key") << QByteArray(R"({"other":[]})");
        QTest::newRow("top level array") << QByteArray(R"([{"url":"x.invalid"}])");
    }
    void unusableListFallsBackSilently()
    {
        QFETCH(QByteArray, body);
        LoopbackHttpServer site;
        QVERIFY(site.listen());
        site.answerJson("/endpoints.json", 200, body);
        // The first built-in is healthy, so the closed fallback is never probed; a probe of it
        // would fail and break the check for an empty log.
        site.answerJson("/api/__health", 200, "{}");
        LogCapture log;

        const EndpointChoice choice = resolveWith(options(site.origin(), closedOrigin()));

        QCOMPARE(choice, (EndpointChoice{site.origin() + u"/api"_s, EndpointSource::probed}));
        QVERIFY(log.linesStartingWith(u"EndpointResolver: "_s).isEmpty());
    }

    void malformedListIsLoggedAndBuiltInsUsed()
    {
        LoopbackHttpServer site;
        QVERIFY(site.listen());
        site.answerJson("/endpoints.json", 200, "{\"endpoints\":["); // cut short
        site.answerJson("/api/__health", 200, "{}");
        LogCapture log;

        const EndpointChoice choice = resolveWith(options(site.origin(), closedOrigin()));

        QCOMPARE(choice.url, site.origin() + u"/api"_s);
        // Only the fixed start and the closing parenthesis are compared, leaving the wording of
        // the parse error between them open.
        const QStringList lines = log.linesStartingWith(u"EndpointResolver: could not read the published list ("_s);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(u')'));
    }

    void candidatesAreTrimmedAndHtmlIsUnhealthy()
    {
        LoopbackHttpServer site, first, second;
        QVERIFY(site.listen() && first.listen() && second.listen());
        site.answerJson("/endpoints.json", 200,
                        endpointsJson({u"  "_s + first.origin() + u"/api/  "_s, second.origin() + u"/"_s,
                                       u"https://never.invalid"_s}));
        // Status 200 is not enough for health: a maintenance page served with 200 has to fail the
        // probe.
        first.answer("/api/__health", Answer{200, "<!doctype html><html>maintenance</html>", "text/html"});
        // White space before the opening brace is valid JSON and must not make the answer
        // unhealthy.
        second.answerJson("/healthz", 200, " \n\t {\"ok\":true}");
        LogCapture log;

        const EndpointChoice choice = resolveWith(options(site.origin(), closedOrigin()));

        QCOMPARE(choice, (EndpointChoice{second.origin(), EndpointSource::probed}));
        QCOMPARE(first.requestedPaths(), QList<QByteArray>{"/api/__health"});
        QCOMPARE(second.requestedPaths(), QList<QByteArray>{"/healthz"});
        // One unhealthy candidate gives two lines, first the reason and then the move to the next.
        // The healthy second candidate gives none.
        QCOMPARE(log.linesStartingWith(u"EndpointResolver: "_s),
                 (QStringList{u"EndpointResolver: "_s + first.origin() +
                                  u"/api answered 200 with something that is not JSON — treating it as unhealthy"_s,
                              u"EndpointResolver: "_s + first.origin() + u"/api did not answer, trying the next"_s}));
    }

    void nobodyAnsweringGivesFirstOfListInUse()
    {
        LoopbackHttpServer site, unhealthy;
        QVERIFY(site.listen() && unhealthy.listen());
        const QString dead = closedOrigin();
        // Two kinds of failure in one list: a refused connection, then a server that answers 503.
        site.answerJson("/endpoints.json", 200, endpointsJson({dead + u"/api"_s, unhealthy.origin()}));
        unhealthy.answerJson("/healthz", 503, R"({"status":"down"})");
        LogCapture log;

        const EndpointChoice choice = resolveWith(options(site.origin(), closedOrigin()));

        // With a usable published list the built-ins do not come into play, so the result is the
        // list's first entry and not the site's own "/api".
        QCOMPARE(choice, (EndpointChoice{dead + u"/api"_s, EndpointSource::noneAnswered}));
        QCOMPARE(choice.toString(), dead + u"/api (noneAnswered)"_s);
        const QStringList lines = log.linesStartingWith(u"EndpointResolver: "_s);
        // The refused connection gives two lines, the probe error and the move on. The 503 gives
        // only the move on, and the closing fallback message makes four.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(u"EndpointResolver: "_s + dead + u"/api probe failed: "_s));
        QCOMPARE(lines[1], u"EndpointResolver: "_s + dead + u"/api did not answer, trying the next"_s);
        QCOMPARE(lines[2], u"EndpointResolver: "_s + unhealthy.origin() + u" did not answer, trying the next"_s);
        QCOMPARE(lines[3], u"EndpointResolver: no endpoint answered; falling back to "_s + dead + u"/api"_s);
    }

    void nothingReachableAtAllGivesFirstBuiltIn()
    {
        // The list request itself is refused here, so the built-ins are used, and when they fail
        // too the first of them is returned.
        const QString site = closedOrigin();
        const EndpointChoice choice = resolveWith(options(site, closedOrigin()));
        QCOMPARE(choice, (EndpointChoice{site + u"/api"_s, EndpointSource::noneAnswered}));
    }

    void deadlinesHoldAgainstSilenceAndTrickle()
    {
        // The download site never answers the list and trickles its health answer a byte a second.
        LoopbackHttpServer site, healthy;
        QVERIFY(site.listen() && healthy.listen());
        site.answer("/endpoints.json", Answer{200, {}, "application/json", Answer::Mode::silent});
        site.setTrickleInterval(1s);
        // The body is 27 bytes, so at one byte a second it needs about 27 s, far beyond the 200 ms
        // probe deadline.
        site.answer("/api/__health",
                    Answer{200, R"({"status":"ok, eventually"})", "application/json", Answer::Mode::trickle});
        healthy.answerJson("/healthz", 200, "{}");
        auto opts = options(site.origin(), healthy.origin());
        // The two deadlines differ so that each log line below shows which of them ended its
        // request.
        opts.listDeadline = 150ms;
        opts.probeDeadline = 200ms;
        LogCapture log;

        std::optional<EndpointChoice> choice;
        // Started without resolveWith(), which would block until the task ended. This way the wait
        // below is limited to 5 s, while the resolver and the result stay alive in this scope.
        EndpointResolver resolver(opts);
        collectInto(resolver.resolve(), &choice);
        // Without the deadlines this would take tens of seconds.
        QTRY_VERIFY_WITH_TIMEOUT(choice.has_value(), 5000);

        QCOMPARE(*choice, (EndpointChoice{healthy.origin(), EndpointSource::probed}));
        QVERIFY(log.contains(u"EndpointResolver: could not read the published list (timed out after 150 ms)"_s));
        QVERIFY(log.contains(u"EndpointResolver: "_s + site.origin() + u"/api probe failed: timed out after 200 ms"_s));
        // The server notices an aborted request only when its socket events are handled, so the
        // count is polled rather than read once.
        QTRY_COMPARE(site.openConnections(), 0);
    }

    void noConnectionIsLeftOpen()
    {
        LoopbackHttpServer site, candidate;
        QVERIFY(site.listen() && candidate.listen());
        // Both candidates are the same server under different URLs: "/api" is probed at
        // "/api/__health" and gets 500, the bare origin at "/healthz" and gets 200. A failed and a
        // successful probe must both give up their connection.
        site.answerJson("/endpoints.json", 200, endpointsJson({candidate.origin() + u"/api"_s, candidate.origin()}));
        candidate.answerJson("/api/__health", 500, "{}");
        candidate.answerJson("/healthz", 200, "{}");

        const EndpointChoice choice = resolveWith(options(site.origin(), closedOrigin()));

        QCOMPARE(toString(choice.source), u"probed"_s);
        QTRY_COMPARE(site.openConnections(), 0);
        QTRY_COMPARE(candidate.openConnections(), 0);
    }

    void oversizedAnswersAreAbortedUnread_data()
    {
        QTest::addColumn<bool>("list");         // the list is hostile; otherwise the first health answer
        QTest::addColumn<Answer::Mode>("mode"); // respond or flood
        QTest::addColumn<qint64>("announcedLength");
        QTest::addColumn<int>("padding");     // blanks after a list that names the candidate
        QTest::addColumn<QString>("logLine"); // "%1": the candidate; empty: the candidate is chosen

        const QString listTooLarge = u"EndpointResolver: could not read the published list (the answer is larger "
                                     "than 4096 bytes; it was not read)"_s;
        // The list itself is under 100 bytes, so 3000 blanks keep it below the limit of 4096 and
        // 5000 take it over. Trailing blanks leave the JSON valid, so size alone decides.
        QTest::newRow("list within the limit") << true << Answer::Mode::respond << qint64(-1) << 3000 << QString();
        QTest::newRow("list over the limit") << true << Answer::Mode::respond << qint64(-1) << 5000 << listTooLarge;
        // Little more than 100 bytes are really sent, so the limit has to act on the announced
        // length. The parentheses around the shift keep 30 from becoming a column value of its
        // own.
        QTest::newRow("list announcing 1 GiB, then nothing")
            << true << Answer::Mode::respond << (qint64(1) << 30) << 30 << listTooLarge;
        QTest::newRow("list without a length, without end")
            << true << Answer::Mode::flood << qint64(-1) << 0 << listTooLarge;
        QTest::newRow("health answer without a length, without end")
            << false << Answer::Mode::flood << qint64(-1) << 0
            << u"EndpointResolver: %1 probe failed: the answer is larger than 4096 bytes; it was not read"_s;
    }

    // Whatever the site sends, the resolver holds at most the limit and goes on at once: the
    // list's failure is the malformed list's (the built-ins), a probe's is a failed probe.
    void oversizedAnswersAreAbortedUnread()
    {
        QFETCH(bool, list);
        QFETCH(Answer::Mode, mode);
        QFETCH(qint64, announcedLength);
        QFETCH(int, padding);
        QFETCH(QString, logLine);
        LoopbackHttpServer site, candidate;
        QVERIFY(site.listen() && candidate.listen());
        // The order makes the outcome visible. An accepted list with a healthy candidate gives the
        // candidate; a refused list gives the first built-in, and a failed candidate gives the
        // second entry, which are both the site's "/api".
        const QByteArray listed = endpointsJson({candidate.origin(), site.origin() + u"/api"_s});
        if (list)
            site.answer("/endpoints.json",
                        Answer{200, listed + QByteArray(padding, ' '), "application/json", mode, announcedLength});
        else
            site.answerJson("/endpoints.json", 200, listed);
        if (list)
            candidate.answerJson("/healthz", 200, "{}");
        else
            candidate.answer("/healthz", Answer{200, "{", "application/json", mode});
        site.answerJson("/api/__health", 200, "{}");
        auto opts = options(site.origin(), closedOrigin());
        // The deadlines are far above the 3 s allowed below, so a run that ended by timeout
        // instead of by the size limit would fail the test.
        opts.listDeadline = 10s;
        opts.probeDeadline = 10s;
        opts.maxAnswerBytes = 4096;
        LogCapture log;
        QElapsedTimer clock;
        clock.start();

        const EndpointChoice choice = resolveWith(opts);

        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        if (logLine.isEmpty()) {
            QCOMPARE(choice, (EndpointChoice{candidate.origin(), EndpointSource::probed}));
            QVERIFY(log.linesStartingWith(u"EndpointResolver: "_s).isEmpty());
            return;
        }
        // Reached by the rows with a log line, whether the list was refused or the candidate's
        // health answer was.
        QCOMPARE(choice, (EndpointChoice{site.origin() + u"/api"_s, EndpointSource::probed}));
        QVERIFY2(log.contains(logLine.arg(candidate.origin())), qPrintable(log.lines().join(u'\n')));
        // Cut off near the limit, not near the flood's end.
        QVERIFY2(site.floodedBytes() + candidate.floodedBytes() < LoopbackHttpServer::floodLimit / 4,
                 qPrintable(QString::number(site.floodedBytes() + candidate.floodedBytes())));
        QTRY_COMPARE(site.openConnections(), 0);
        QTRY_COMPARE(candidate.openConnections(), 0);
    }

    void onlyHttpsOrLoopbackCandidatesAreUsed_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://api.example.com/api" << true;
        QTest::newRow("https, upper-case scheme") << "HTTPS://api.example.com" << true;
        QTest::newRow("http to a named host") << "http://example.invalid/api" << false;
        QTest::newRow("http to a LAN address") << "http://192.168.1.10:8787/api" << false;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8787/api" << true;
        QTest::newRow("http to 127.1.2.3") << "http://127.1.2.3/api" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8787" << true;
        QTest::newRow("http to localhost") << "http://localhost:8787/api" << true;
        QTest::newRow("a name that only starts like loopback") << "http://127.0.0.1.example.com/api" << false;
        QTest::newRow("ftp") << "ftp://files.example.com" << false;
        QTest::newRow("no scheme") << "api.example.com/api" << false;
        QTest::newRow("no host") << "https:///api" << false;
    }
    void onlyHttpsOrLoopbackCandidatesAreUsed()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(isAcceptableEndpoint(url), accepted);
        // The second entry is acceptable in each row, which shows that a rejected URL drops only
        // itself and not the list. It also loses its final slash.
        const PublishedList list = parsePublishedList(endpointsJson({url, u"https://kept.example.com/"_s}));
        const QStringList expected =
            accepted ? QStringList{url, u"https://kept.example.com"_s} : QStringList{u"https://kept.example.com"_s};
        QCOMPARE(list.candidates, expected);
    }

    void plainHttpCandidateIsSkippedWithoutAProbe()
    {
        LoopbackHttpServer site, demo;
        QVERIFY(site.listen() && demo.listen());
        // The plain http entry comes first, so it would be probed before the demo server if it
        // were not filtered out.
        site.answerJson("/endpoints.json", 200,
                        endpointsJson({u"http://example.invalid/api"_s, demo.origin() + u"/api"_s}));
        demo.answerJson("/api/__health", 200, "{}");
        LogCapture log;

        const EndpointChoice choice = resolveWith(options(site.origin(), closedOrigin()));

        QCOMPARE(choice, (EndpointChoice{demo.origin() + u"/api"_s, EndpointSource::probed}));
        // Skipped like a malformed element: never probed, never mentioned.
        QVERIFY(log.linesStartingWith(u"EndpointResolver: "_s).isEmpty());
        QCOMPARE(demo.requestedPaths(), QList<QByteArray>{"/api/__health"});
    }

    void percentSignsInACandidateReachTheLogUnchanged()
    {
        LoopbackHttpServer site;
        QVERIFY(site.listen());
        // "%2" looks like a place marker to QString::arg(), so a message built by repeated
        // substitution could alter this URL. The path must also reach the server still encoded, or
        // the answer set for it below would not match.
        const QString odd = site.origin() + u"/a%2Fb"_s;
        site.answerJson("/endpoints.json", 200, endpointsJson({odd}));
        site.answer("/a%2Fb/healthz", Answer{200, "<html></html>", "text/html", Answer::Mode::respond});
        LogCapture log;

        // The choice does not matter here, only the line logged while the odd candidate is probed.
        resolveWith(options(site.origin(), closedOrigin()));

        QVERIFY2(log.contains(u"EndpointResolver: "_s + odd +
                              u" answered 200 with something that is not JSON — treating it as unhealthy"_s),
                 qPrintable(log.lines().join(u'\n')));
    }
};

// The guiless main provides a QCoreApplication, enough for the event loop and sockets without a
// display. The moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestEndpointResolver)
#include "test_endpoint_resolver.moc"
