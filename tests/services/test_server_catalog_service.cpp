// The server catalogue against the local control plane: the query, the rows this client
// keeps, the sources of an empty list, the time limit and failures.
#include "backend_test_support.h"
#include "platform/platform.h"
#include "services/server_catalog_service.h"
#include "support/fake_platform.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {
const QString serversRoute = u"/rest/v1/servers"_s;

// Text that does not parse gives an empty array, so a typing error in a test row would look like a
// catalogue without rows.
QJsonArray rows(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

// Keeps the order of the catalogue, so comparing the result checks the order as well as the
// selection.
QStringList idsOf(const ServerCatalog& catalog)
{
    QStringList ids;
    for (const VpnServerModel& server : catalog.servers)
        ids.append(server.id);
    return ids;
}
} // namespace

// One control plane process serves the whole class, and init() resets it and makes a new client
// for each test. A test signs in, may add a fault that changes what the servers route answers, and
// loads through a new ServerCatalogService. Results are checked by source, by rows kept and by
// message.
class TestServerCatalogService : public QObject {
    Q_OBJECT
private:
    // Started once for the class because it is a separate process; faults and recorded requests
    // are cleared between tests by reset().
    ControlPlaneProcess server;
    QTemporaryDir directory;
    std::unique_ptr<BackendClient> client;

    void signIn()
    {
        const BackendResult<AuthAnswer> signedIn = QCoro::waitFor(client->signInWithPassword(demoEmail, demoPassword));
        // error() is evaluated only when the sign-in failed, since a good result has no error to
        // describe.
        QVERIFY2(signedIn.ok(), qPrintable(signedIn.ok() ? QString() : signedIn.error().toString()));
    }

private slots:
    // An empty origin means the process did not come up, and failure() then gives the reason.
    void initTestCase() { QVERIFY2(!server.origin().isEmpty(), qPrintable(server.failure())); }

    void init()
    {
        server.reset();
        Platform::registerSecureStore(std::make_unique<FakeSecureStore>());
        client = initializedClient(fastOptions(directory.path()), server.baseUrl(), server.publicKey());
    }

    void cleanup()
    {
        // The client goes first, while the platform services registered before it still exist.
        client.reset();
        Platform::reset();
    }

    void signedOutSendsNoRequest()
    {
        QVERIFY(!client->isSignedIn());
        // Drops what the client sent while it was being set up, so the count below concerns load()
        // alone.
        server.forgetRequests();
        const ServerCatalog catalog = QCoro::waitFor(ServerCatalogService().load());
        // Sources are compared as text so that a failed check prints their names.
        QCOMPARE(toString(catalog.source), toString(ServerCatalogSource::noBackend));
        QVERIFY(catalog.servers.isEmpty());
        QVERIFY(!catalog.message);
        QCOMPARE(server.requestsTo(serversRoute).size(), 0);
    }

    void withoutAClientNoBackend()
    {
        // Destroying the client also clears the shared instance, as the next line checks. The
        // service must cope with having none at all, not just with one that is signed out.
        client.reset();
        QVERIFY(!BackendClient::instance());
        const ServerCatalog catalog = QCoro::waitFor(ServerCatalogService().load());
        QCOMPARE(toString(catalog.source), toString(ServerCatalogSource::noBackend));
    }

    // The demo catalogue: Australia runs wireguard and Canada is offline; the rest come in
    // the order of the query, with one request.
    void demoCatalogue()
    {
        signIn();
        // Forgets the sign-in requests, leaving just those made by load().
        server.forgetRequests();
        const ServerCatalog catalog = QCoro::waitFor(ServerCatalogService().load());
        QCOMPARE(toString(catalog.source), toString(ServerCatalogSource::backend));
        QStringList countries;
        for (const VpnServerModel& server : catalog.servers)
            countries.append(server.name);
        // Ascending by country, as the query asks, with Australia and Canada absent. Germany is
        // therefore at index 0 and Hong Kong at index 1, which the checks below use.
        QCOMPARE(countries, (QStringList{u"Germany"_s, u"Hong Kong"_s, u"Japan"_s, u"Netherlands"_s, u"Singapore"_s,
                                         u"United Kingdom"_s, u"United States"_s}));
        const VpnServerModel& hongKong = catalog.servers.at(1);
        QCOMPARE(hongKong.id, u"5e000000-0000-4000-8000-000000000001"_s);
        QCOMPARE(hongKong.countryKey, u"countryHongKong"_s);
        QCOMPARE(hongKong.flag, u"🇭🇰"_s);
        QVERIFY(!hongKong.isPremium);
        QVERIFY(catalog.servers.at(0).isPremium);

        const QJsonArray requests = server.requestsTo(serversRoute);
        QCOMPARE(requests.size(), 1);
        // The recorded query is raw text; parsing it makes the checks independent of the order of
        // its parameters.
        const QUrlQuery query(requests.at(0).toObject().value(u"query"_s).toString());
        QCOMPARE(query.queryItemValue(u"select"_s), u"id,name,country,country_code,protocol,status,is_premium"_s);
        QCOMPARE(query.queryItemValue(u"order"_s), u"country.asc.nullslast"_s);
        // The request goes out under the signed-in user and not merely with the public key.
        QCOMPARE(requests.at(0).toObject().value(u"authorization"_s).toString(), u"user"_s);
    }

    // Rows the table answers (through a fault that replaces the body) and what is kept.
    void rowsKept_data()
    {
        QTest::addColumn<QJsonArray>("answer");
        QTest::addColumn<ServerCatalogSource>("source");
        QTest::addColumn<QStringList>("ids");
        // Statuses are compared without regard to case: "Maintenance" and "DOWN" are both dropped,
        // and only c remains.
        QTest::newRow("status in another letter case skipped")
            << rows(R"([{"id":"a","protocol":"openvpn","status":"Maintenance"},
                        {"id":"b","protocol":"openvpn","status":"DOWN"},
                        {"id":"c","protocol":"openvpn","status":"online"}])")
            << ServerCatalogSource::backend << QStringList{u"c"_s};
        QTest::newRow("no status used") << rows(R"([{"id":"a","protocol":"openvpn"},
                                                     {"id":"b","protocol":"openvpn","status":null}])")
                                        << ServerCatalogSource::backend << QStringList{u"a"_s, u"b"_s};
        // Only known bad statuses exclude a row. One the client has never heard of, such as
        // "busy", leaves the server usable.
        QTest::newRow("unknown status used") << rows(R"([{"id":"a","protocol":"openvpn","status":"busy"}])")
                                             << ServerCatalogSource::backend << QStringList{u"a"_s};
        QTest::newRow("protocol in capitals used") << rows(R"([{"id":"a","protocol":"OpenVPN"},
                                                               {"id":"b","protocol":"OPENVPN"}])")
                                                   << ServerCatalogSource::backend << QStringList{u"a"_s, u"b"_s};
        // Letter case is ignored for the protocol but blanks are not trimmed, so " openvpn" is
        // skipped. A row without a protocol is skipped too.
        QTest::newRow("other or no protocol skipped")
            << rows(R"([{"id":"a","protocol":"wireguard"},{"id":"b"},{"id":"c","protocol":" openvpn"},
                        {"id":"d","protocol":"openvpn"}])")
            << ServerCatalogSource::backend << QStringList{u"d"_s};
        // A null, missing or empty id drops the row, while the number 42 is accepted and becomes
        // the text "42".
        QTest::newRow("null or missing id skipped")
            << rows(R"([{"id":null,"protocol":"openvpn"},{"protocol":"openvpn"},{"id":"","protocol":"openvpn"},
                        {"id":42,"protocol":"openvpn"}])")
            << ServerCatalogSource::backend << QStringList{u"42"_s};
        // Rows did arrive, but none could be used. This source differs from `empty` in the next
        // row, where the table itself had nothing.
        QTest::newRow("all skipped: none supported")
            << rows(R"([{"id":"a","protocol":"wireguard"},{"id":"b","protocol":"openvpn","status":"offline"},
                        {"id":null,"protocol":"openvpn"}])")
            << ServerCatalogSource::noneSupported << QStringList{};
        QTest::newRow("no rows: empty") << rows("[]") << ServerCatalogSource::empty << QStringList{};
    }
    void rowsKept()
    {
        QFETCH(QJsonArray, answer);
        QFETCH(ServerCatalogSource, source);
        QFETCH(QStringList, ids);
        signIn();
        // The fault replaces the body of the answer on this route; the request is still made and
        // its answer still goes through the client's normal reading.
        server.addFault({{u"route"_s, serversRoute}, {u"method"_s, u"GET"_s}, {u"body"_s, answer}});
        const ServerCatalog catalog = QCoro::waitFor(ServerCatalogService().load());
        QCOMPARE(toString(catalog.source), toString(source));
        QCOMPARE(idsOf(catalog), ids);
        QVERIFY(!catalog.message);
    }

    void namesFromCountryThenName()
    {
        signIn();
        // Row a has both names and the country wins: Japan, not Tokyo. Row b has no country, so
        // its name is used, and "uk" in lower case still gives the key and the flag. Row c has
        // neither name, and "U2" is not two letters, so its name, flag and key stay empty; the row
        // itself is kept.
        server.addFault({{u"route"_s, serversRoute},
                         {u"body"_s, rows(R"([{"id":"a","protocol":"openvpn","country":"Japan","name":"Tokyo"},
                                              {"id":"b","protocol":"openvpn","name":"Edge 2","country_code":"uk"},
                                              {"id":"c","protocol":"openvpn","country_code":"U2"}])")}});
        const ServerCatalog catalog = QCoro::waitFor(ServerCatalogService().load());
        QCOMPARE(catalog.servers.size(), 3);
        QCOMPARE(catalog.servers.at(0).name, u"Japan"_s);
        QCOMPARE(catalog.servers.at(1).name, u"Edge 2"_s);
        QCOMPARE(catalog.servers.at(1).countryKey, u"countryUnitedKingdom"_s);
        QCOMPARE(catalog.servers.at(1).flag, u"🇺🇰"_s);
        QCOMPARE(catalog.servers.at(2).name, QString());
        QCOMPARE(catalog.servers.at(2).flag, QString());
        QCOMPARE(catalog.servers.at(2).countryKey, QString());
    }

    // The whole request is abandoned at the limit, retries included.
    void slowAnswerHitsTheLimit()
    {
        signIn();
        // The answer comes after 3000 ms, ten times the 300 ms limit set below, so the limit is
        // certain to pass first.
        server.addFault({{u"route"_s, serversRoute}, {u"delayMs"_s, 3000}});
        ServerCatalogService::Options options;
        options.limit = 300ms;
        const ServerCatalog catalog = QCoro::waitFor(ServerCatalogService(options).load());
        QCOMPARE(toString(catalog.source), toString(ServerCatalogSource::failed));
        QCOMPARE(catalog.message.value_or(QString()), u"The server list took too long to answer."_s);
    }

    void failuresCarryTheirText_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("message");
        // The message inside the error body is what the catalogue reports, without the status or
        // the code.
        QTest::newRow("refused") << QJsonObject{{u"status"_s, 403},
                                                {u"body"_s, QJsonObject{{u"code"_s, u"42501"_s},
                                                                        {u"message"_s, u"permission denied"_s}}}}
                                 << u"permission denied"_s;
        // One entry that is not an object fails the whole list, although the row before it is
        // good. This is stricter than the handling of unsuitable rows, which are just skipped.
        QTest::newRow("row not an object") << QJsonObject{{u"body"_s, rows(R"([{"id":"a","protocol":"openvpn"}, 3])")}}
                                           << u"The server list holds a row that is not an object."_s;
    }
    void failuresCarryTheirText()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, message);
        signIn();
        // The rows leave the route out because it is the same for all of them.
        fault.insert(u"route"_s, serversRoute);
        server.addFault(fault);
        const ServerCatalog catalog = QCoro::waitFor(ServerCatalogService().load());
        QCOMPARE(toString(catalog.source), toString(ServerCatalogSource::failed));
        QVERIFY(catalog.servers.isEmpty());
        QCOMPARE(catalog.message.value_or(QString()), message);
    }

    void connectionDroppedFails()
    {
        signIn();
        server.addFault({{u"route"_s, serversRoute}, {u"drop"_s, true}});
        const ServerCatalog catalog = QCoro::waitFor(ServerCatalogService().load());
        QCOMPARE(toString(catalog.source), toString(ServerCatalogSource::failed));
        // Only the presence of a text is checked, because its wording depends on the network
        // layer.
        QVERIFY(!catalog.message.value_or(QString()).isEmpty());
        // A later call starts again from the start.
        server.test("DELETE", u"/__test/faults"_s);
        // With the fault withdrawn, the same signed-in client answers again, so a dropped
        // connection leaves nothing behind that blocks later loads.
        QCOMPARE(toString(QCoro::waitFor(ServerCatalogService().load()).source),
                 toString(ServerCatalogSource::backend));
    }
};

// An application object without a display is enough: the tests need an event loop for requests and
// timers, but no windows.
QTEST_GUILESS_MAIN(TestServerCatalogService)
#include "test_server_catalog_service.moc"
