// The parts of the backend client that need no server: query strings, error texts, PKCE and
// the session object.
#include "services/backend/backend_error.h"
#include "services/backend/backend_session.h"
#include "services/backend/pkce.h"
#include "services/backend/table_query.h"
#include "utilities/http_exchange.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <functional>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

using QueryBuilder = std::function<TableQuery()>;
// A row of the query table carries the code that builds its query, not a finished one. This
// declaration lets such a callable travel through a test data cell, so the query is built inside
// the test function and not while the table is being filled.
Q_DECLARE_METATYPE(QueryBuilder)

namespace {
// Sets only the status and the body. The error and time-out fields keep their defaults, so the
// exchange stands for one the service did answer.
HttpExchange answer(int status, const QByteArray& body)
{
    HttpExchange exchange;
    exchange.status = status;
    exchange.body = body;
    return exchange;
}
} // namespace

class TestBackendUnits : public QObject {
    Q_OBJECT
private slots:
    // The expected text is the whole query string, so a row pins the order of the parameters and
    // their encoding as well as their presence.
    void queryString_data()
    {
        QTest::addColumn<QueryBuilder>("build");
        QTest::addColumn<QString>("expected");

        // The blanks after the commas vanish instead of turning into %20, and the commas stay
        // literal. With no second argument order() sorts ascending.
        QTest::newRow("servers: blanks dropped, nulls last") << QueryBuilder([] {
            return TableQuery(u"servers"_s)
                .select(u"id, name, country, country_code, protocol, status, is_premium"_s)
                .order(u"country"_s);
        }) << u"select=id,name,country,country_code,protocol,status,is_premium&order=country.asc.nullslast"_s;
        // A bool becomes the word true in the filter, not 1.
        QTest::newRow("plans: boolean filter") << QueryBuilder([] {
            return TableQuery(u"plans"_s).select(u"*"_s).eq(u"is_active"_s, true).order(u"price"_s);
        }) << u"select=*&is_active=eq.true&order=price.asc.nullslast"_s;
        // The star, colon and parentheses of an embedded relation must stay literal in select.
        // Passing false to order() gives desc, and nullslast is appended in that direction too.
        QTest::newRow("embedded relation, filters in call order, limit") << QueryBuilder([] {
            return TableQuery(u"subscriptions"_s)
                .select(u"*, plan:plans(*)"_s)
                .eq(u"user_id"_s, u"6f1c-22"_s)
                .eq(u"status"_s, u"active"_s)
                .order(u"created_at"_s, false)
                .limit(1);
        }) << u"select=*,plan:plans(*)&user_id=eq.6f1c-22&status=eq.active&order=created_at.desc.nullslast&limit=1"_s;
        // A second order() call extends the one order parameter instead of adding another, so the
        // first call remains the leading sort column.
        QTest::newRow("two orders joined by a comma") << QueryBuilder([] {
            return TableQuery(u"devices"_s)
                .select(u"*"_s)
                .eq(u"user_id"_s, u"u1"_s)
                .order(u"last_connected_at"_s, false)
                .order(u"created_at"_s, false);
        }) << u"select=*&user_id=eq.u1&order=last_connected_at.desc.nullslast,created_at.desc.nullslast"_s;
        // Called as offset, select, limit, order, yet written as select, order, limit, offset.
        QTest::newRow("limit and offset in fixed order whatever the call order") << QueryBuilder([] {
            return TableQuery(u"orders"_s).offset(20).select(u"*"_s).limit(20).order(u"created_at"_s, false);
        }) << u"select=*&order=created_at.desc.nullslast&limit=20&offset=20"_s;
        // A filter value is encoded more strictly than a select list: even its comma becomes %2C.
        // A bare & would begin another parameter, # would cut the query off, and + could be read
        // as a blank, which itself is written %20. Without a select the text begins at the filter,
        // with no leading &.
        QTest::newRow("filter values are URL-encoded")
            << QueryBuilder([] { return TableQuery(u"orders"_s).eq(u"out_trade_no"_s, u"T 1&x=2,+%#"_s); })
            << u"out_trade_no=eq.T%201%26x%3D2%2C%2B%25%23"_s;
        // Encoding works on the UTF-8 bytes, three for each of these Chinese characters: the first
        // becomes %E6%88%91.
        QTest::newRow("non-ASCII value") << QueryBuilder([] {
            return TableQuery(u"devices"_s).eq(u"name"_s, u"我的 Mac"_s);
        }) << u"name=eq.%E6%88%91%E7%9A%84%20Mac"_s;
        QTest::newRow("false and numbers")
            << QueryBuilder([] { return TableQuery(u"plans"_s).eq(u"is_active"_s, false).eq(u"id"_s, 42); })
            << u"is_active=eq.false&id=eq.42"_s;
        // Literal commas and stars are allowed in a select list, but & and = are encoded, so the
        // whole text remains the value of one parameter and sets no limit.
        QTest::newRow("select cannot smuggle parameters")
            << QueryBuilder([] { return TableQuery(u"plans"_s).select(u"id&limit=1"_s); })
            << u"select=id%26limit%3D1"_s;
        // No select=* is supplied by default: an untouched query yields an empty string.
        QTest::newRow("nothing set") << QueryBuilder([] { return TableQuery(u"plans"_s); }) << QString();
    }

    void queryString()
    {
        QFETCH(QueryBuilder, build);
        QFETCH(QString, expected);
        QCOMPARE(build().queryString(), expected);
    }

    // Kind, status and body go in; message and code are what must come out. The kind is chosen by
    // the caller and decides which fields of the body are read and how the message is worded.
    void refusalText_data()
    {
        QTest::addColumn<BackendErrorKind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");

        // The numeric code in this body only repeats the status; the error code comes from
        // error_code. Both msg and message are present, and msg wins.
        QTest::newRow("auth: msg comes first")
            << BackendErrorKind::auth << 400
            << R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials","message":"other"})"_ba
            << u"Invalid login credentials"_s << u"invalid_credentials"_s;
        QTest::newRow("auth: then message")
            << BackendErrorKind::auth << 422 << R"({"message":"m","error_description":"d","error":"e"})"_ba << u"m"_s
            << QString();
        QTest::newRow("auth: then error_description")
            << BackendErrorKind::auth << 400 << R"({"error_description":"d","error":"e"})"_ba << u"d"_s << QString();
        QTest::newRow("auth: then error")
            << BackendErrorKind::auth << 429 << R"({"error":"e"})"_ba << u"e"_s << QString();
        // An empty text counts as absent, so the search goes on to the next field instead of
        // ending in a blank message.
        QTest::newRow("auth: an empty msg does not hide the next")
            << BackendErrorKind::auth << 400 << R"({"msg":"","error":"e"})"_ba << u"e"_s << QString();
        // A body that is not JSON gives neither message nor code. The text is then made from the
        // status, and the HTML is not shown.
        QTest::newRow("auth: nothing usable") << BackendErrorKind::auth << 500 << "<html>Bad Gateway</html>"_ba
                                              << u"The service answered with status 500."_s << QString();
        // Here the string under "code" is the error code, where the auth rows take error_code. The
        // null fields change nothing.
        QTest::newRow("data API: message and code")
            << BackendErrorKind::api << 404
            << R"({"code":"PGRST205","message":"Could not find the table","details":null,"hint":null})"_ba
            << u"Could not find the table"_s << u"PGRST205"_s;
        QTest::newRow("function refusal keeps its message")
            << BackendErrorKind::function << 403 << R"({"code":"device_limit_reached","message":"All slots used"})"_ba
            << u"All slots used"_s << u"device_limit_reached"_s;
        // The body's own message is kept, but behind a prefix naming the gateway and the status,
        // so it cannot be mistaken for a refusal by the function itself.
        QTest::newRow("gateway in place of the function")
            << BackendErrorKind::relay << 502 << R"({"code":"RELAY_ERROR","message":"did not answer"})"_ba
            << u"The functions gateway failed with status 502: did not answer"_s << u"RELAY_ERROR"_s;
    }

    void refusalText()
    {
        QFETCH(BackendErrorKind, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, code);
        const BackendError error = BackendError::refusal(kind, answer(status, body));
        QCOMPARE(toString(error.kind), toString(kind));
        QCOMPARE(error.status, status);
        QCOMPARE(error.message, message);
        QCOMPARE(error.code, code);
        // Any refusal counts as answered, even a 502 from the gateway; only errors made by
        // unanswered() may report otherwise.
        QVERIFY(!error.isUnanswered());
    }

    // Two exchanges without a reply: a network error keeps its error text as the message, while
    // the time-out flag alone is enough to give the other kind. Status 0 marks both as having no
    // HTTP answer.
    void unansweredCarriesStatusZero()
    {
        HttpExchange refused;
        refused.error = QNetworkReply::ConnectionRefusedError;
        refused.errorText = u"Connection refused"_s;
        const BackendError network = BackendError::unanswered(refused);
        QCOMPARE(toString(network.kind), u"network"_s);
        QCOMPARE(network.status, 0);
        QCOMPARE(network.message, u"Connection refused"_s);

        HttpExchange late;
        late.timedOut = true;
        const BackendError timedOut = BackendError::unanswered(late);
        QCOMPARE(toString(timedOut.kind), u"timedOut"_s);
        QCOMPARE(timedOut.status, 0);
        QVERIFY(timedOut.isUnanswered());
    }

    // A fixed pair checks the hash and its encoding against an outside result. The next test
    // cannot do that, since it compares a challenge with what the same function returns.
    void pkceChallengeIsS256OfTheVerifier()
    {
        // The worked example of RFC 7636, appendix B.
        QCOMPARE(codeChallengeFor(u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"_s),
                 u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"_s);
    }

    void pkceVerifiersAreFreshAndWellFormed()
    {
        // 43 characters is the shortest verifier PKCE allows, and also the length of 32 bytes in
        // unpadded base64url: 256 bits at 6 per character, rounded up.
        const QRegularExpression unreserved(u"^[A-Za-z0-9_-]{43}$"_s);
        const PkcePair first = generatePkcePair();
        const PkcePair second = generatePkcePair();
        QVERIFY2(unreserved.match(first.verifier).hasMatch(), qPrintable(first.verifier));
        QVERIFY(first.verifier != second.verifier);
        QCOMPARE(first.challenge, codeChallengeFor(first.verifier));
    }

    void sessionExpiryFollowsOurClock()
    {
        // A fixed moment of receipt keeps the whole test independent of the time it runs at.
        const QDateTime received = QDateTime::fromSecsSinceEpoch(1765800000, Qt::UTC);
        // The service's clock is two hours behind ours: its expires_at is already past here.
        const QJsonObject object{{u"access_token"_s, u"a.b.c"_s},
                                 {u"refresh_token"_s, u"r1"_s},
                                 {u"expires_in"_s, 3600},
                                 {u"expires_at"_s, 1765800000 - 7200 + 3600},
                                 {u"user"_s, QJsonObject{{u"id"_s, u"u1"_s}, {u"email"_s, u"a@b.c"_s}}}};
        // The expiry must be the receipt plus expires_in, 1765803600. The object's expires_at
        // works out to 1765796400, an hour before receipt, and trusting it would make a fresh
        // session look expired.
        const std::optional<BackendSession> session = BackendSession::fromObject(object, received);
        QVERIFY(session);
        QCOMPARE(session->expiresAt(), received.addSecs(3600));
        QCOMPARE(session->email(), u"a@b.c"_s);

        // The stored copy keeps that expiry.
        const std::optional<BackendSession> restored = BackendSession::fromStoredText(session->toStoredText());
        // fromStoredText() is given no time of receipt, so the stored text itself has to carry the
        // corrected expiry.
        QVERIFY(restored);
        QCOMPARE(restored->expiresAt(), received.addSecs(3600));
        QCOMPARE(restored->refreshToken(), u"r1"_s);

        // With a margin of 60 seconds, 61 seconds left needs no refresh and 59 does. A moment past
        // the expiry needs one too.
        QVERIFY(!session->needsRefresh(received.addSecs(3600 - 61), 60s));
        QVERIFY(session->needsRefresh(received.addSecs(3600 - 59), 60s));
        QVERIFY(session->needsRefresh(received.addSecs(4000), 60s));

        // Without expires_in the service's expiry is all there is.
        QJsonObject onlyAt = object;
        onlyAt.remove(u"expires_in"_s);
        // The result lies an hour before receipt, and a session is still returned: being expired
        // is no reason to refuse the object.
        QCOMPARE(BackendSession::fromObject(onlyAt, received)->expiresAt(), received.addSecs(-3600));
    }

    // The rows fail at different steps: an object without the token, a token that is empty, text
    // that does not parse, and JSON that is not an object. Each must give no session.
    void sessionNeedsAnAccessToken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("user object only") << uR"({"id":"u1","email":"a@b.c"})"_s;
        QTest::newRow("empty token") << uR"({"access_token":"","refresh_token":"r"})"_s;
        QTest::newRow("not JSON") << u"sb-session"_s;
        QTest::newRow("array") << u"[]"_s;
    }

    void sessionNeedsAnAccessToken()
    {
        QFETCH(QString, text);
        QVERIFY(!BackendSession::fromStoredText(text));
    }

    // No token or header holds a NUL, wherever in the stored text it hides.
    void storedSessionHoldingANulIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // Accepted unchanged in the first row, which shows that the NUL alone causes the refusals
        // below. It also shows that a stored session needs no expiry field.
        const QString session =
            uR"({"access_token":"a.b.c","refresh_token":"r1","user":{"id":"u1","user_metadata":{"name":"Ann"}}})"_s;
        QTest::newRow("none") << session << true;
        QTest::newRow("escaped in the access token")
            << QString(session).replace(u"a.b.c"_s, u"a.b\\u0000.c"_s) << false;
        QTest::newRow("raw in the refresh token")
            << QString(session).replace(u"r1"_s, u"r"_s + QChar(0) + u"1"_s) << false;
        // The check reaches nested values that are neither token nor header, here two objects
        // deep.
        QTest::newRow("escaped in the user's metadata") << QString(session).replace(u"Ann"_s, u"Ann\\u0000"_s) << false;
        QTest::newRow("in a key") << QString(session).replace(u"\"name\""_s, u"\"na\\u0000me\""_s) << false;
    }

    void storedSessionHoldingANulIsRefused()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(BackendSession::fromStoredText(text).has_value(), accepted);
    }
};

// Runs on a core application without a display. The moc include below is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestBackendUnits)
#include "test_backend_units.moc"
