// Profile issuance against the local control plane: registration, the request, the parsing of
// the answer and the classification of every refusal.
#include "backend_test_support.h"
#include "lab_server_row.h"
#include "platform/platform.h"
#include "services/config_service.h"
#include "support/fake_platform.h"
#include "task_outcome.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {
// Free, so an account without a plan may ask for it too. The tests whose answer is injected use
// it, as the server itself plays no part in them.
const QString freeServer = u"5e000000-0000-4000-8000-000000000001"_s; // Hong Kong, free
const QString labServer = u"issue-test-server"_s;
const QString functionRoute = u"/functions/v1/vpn-config"_s;
const QString registerRoute = u"/rest/v1/rpc/register_device"_s;
// The last line writes the device id into the profile, which lets a test tell the id the control
// plane used from the one the identity gave.
const QByteArray profileTemplate = "client\nremote {{SERVER_HOST}} {{SERVER_PORT}}\nproto {{SERVER_PROTO}}\n"
                                   "# device {{DEVICE_ID}}\n";

// Both fields are public and read when resolve() runs, so a test can change them after signing in
// and the next request sees the new values.
class FakeIdentity final : public DeviceIdentityResolver {
public:
    QCoro::Task<DeviceIdentity> resolve() override
    {
        // An empty text means success. Any other text becomes the message of the exception, and
        // the last test finds it again at the end of the failure shown to the user.
        if (!failWith.isEmpty())
            throw DeviceIdentityError(failWith.toStdString());
        co_return DeviceIdentity{deviceId, u"Mac"_s, u"macos"_s, u"test"_s};
    }
    QString deviceId = u"0123456789abcdef0123456789abcdef"_s;
    QString failWith;
};

// Writes the template and returns the arguments that point to it. The file object is destroyed on
// return, which flushes and closes the file before the server process can be started with these
// arguments.
QStringList templateArguments(const QTemporaryDir& directory)
{
    const QString path = directory.filePath(u"profile.ovpn"_s);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(profileTemplate);
    return {u"--profile-template"_s, path};
}

// Makes an absent value visible as "none", so that it differs from an empty text in the compared
// line.
QString text(const std::optional<QString>& value)
{
    return value ? *value : u"none"_s;
}

// The fields of an issued profile, or the failure, on one line.
QString describe(const TaskOutcome<IssuedConfig>& outcome)
{
    // The expected kind of failure comes first. What is left without a value is either an
    // exception of another type or a task that never ended, and the two are worded differently so
    // that a failed comparison tells which.
    if (const auto failure = outcome.errorAs<ConfigFailure>())
        return failure->toString() + u" status="_s +
               (failure->status() ? QString::number(*failure->status()) : u"none"_s);
    if (!outcome.value)
        return outcome.finished ? u"another error"_s : u"unfinished"_s;
    const IssuedConfig& c = *outcome.value;
    // All values go into a single arg() call, which replaces the markers in one pass. With chained
    // calls, a "%2" inside a configuration text would be taken for a marker. Times are turned to
    // UTC and printed in whole seconds, so rows with different offsets compare as text.
    return u"id=%1 name=%2 protocol=%3 config=%4 user=%5 password=%6 expires=%7 cert=%8"_s.arg(
        c.serverId, c.serverName, c.protocol, c.configText, text(c.username), text(c.password),
        c.expiresAt ? c.expiresAt->toUTC().toString(Qt::ISODate) : u"none"_s, c.certRequired ? u"true"_s : u"false"_s);
}

// Accepts an array or an object, the two shapes a registration answer takes in the rows. Malformed
// text would silently turn into an empty object.
QJsonValue json(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}
} // namespace

class TestConfigService : public QObject {
    Q_OBJECT
private:
    QTemporaryDir templateDir;
    // Members are initialised in the order they are declared, and this initialiser writes the
    // template into templateDir. Declared above that directory, it would use an object that does
    // not exist yet.
    ControlPlaneProcess server{templateArguments(templateDir)};
    QTemporaryDir directory;
    std::unique_ptr<BackendClient> client;
    FakeIdentity identity;

    // A failed check here returns from this helper only. The test is marked as failed but runs on,
    // so its later checks may fail too; the first message is the one to read.
    void signIn(const QString& email = demoEmail, const QString& password = demoPassword)
    {
        const BackendResult<AuthAnswer> signedIn = QCoro::waitFor(client->signInWithPassword(email, password));
        QVERIFY2(signedIn.ok(), qPrintable(signedIn.ok() ? QString() : signedIn.error().toString()));
    }

    // Every call makes a new service, so nothing a service object remembers can carry over from
    // one request to the next. It is given the identity but no client, which it has to find by
    // itself.
    TaskOutcome<IssuedConfig> issue(const QString& serverId)
    {
        ConfigService service(&identity);
        return outcomeOf(service.issue(serverId));
    }

private slots:
    // The process was already started by the member initialiser. An empty origin is the sign that
    // this failed, and without this check each test would fail for reasons of its own.
    void initTestCase() { QVERIFY2(!server.origin().isEmpty(), qPrintable(server.failure())); }

    // The lab server is added after the reset, which clears the way for it in every row. Assigning
    // a new identity undoes changed ids and failures, and the secure store is registered before
    // the client that will keep its session there.
    void init()
    {
        server.reset();
        server.test("POST", u"/__test/servers"_s, labServerRow(labServer, u"127.0.0.1"_s));
        identity = FakeIdentity();
        Platform::registerSecureStore(std::make_unique<FakeSecureStore>());
        client = initializedClient(fastOptions(directory.path()), server.baseUrl(), server.publicKey());
    }

    // In the reverse order of init(): the client first, then the platform that holds its store.
    void cleanup()
    {
        client.reset();
        Platform::reset();
    }

    // No request is made without a client, so the failure has a kind and a text but no status.
    void withoutAClientNoBackend()
    {
        client.reset();
        QCOMPARE(describe(issue(freeServer)),
                 u"ConfigFailure(noBackend, The app is not connected to a backend.) status=none"_s);
    }

    // The count shows that the refusal is decided before the first step, the registration, and not
    // read from a 401.
    void signedOutNotAuthenticatedWithoutARequest()
    {
        server.forgetRequests();
        QCOMPARE(describe(issue(freeServer)), u"ConfigFailure(notAuthenticated, Please sign in again.) status=none"_s);
        QCOMPARE(server.requestsTo(registerRoute).size(), 0);
    }

    // The profile as issued from the template, and the two requests that led to it.
    void issuesAProfileForTheRegisteredDevice()
    {
        signIn();
        // Drops what signing in sent, so the counts below are those of a single issue() call.
        server.forgetRequests();
        const auto outcome = issue(labServer);
        QVERIFY2(outcome.value, qPrintable(describe(outcome)));
        const IssuedConfig& config = *outcome.value;

        const QJsonArray registrations = server.requestsTo(registerRoute);
        QCOMPARE(registrations.size(), 1);
        // Registration carries the identity's own id. The function request further down carries
        // the id of the record that registration returned.
        QCOMPARE(registrations.first()[u"body"_s].toObject(), (QJsonObject{{u"p_device_id"_s, identity.deviceId},
                                                                           {u"p_device_name"_s, u"Mac"_s},
                                                                           {u"p_device_type"_s, u"macos"_s}}));
        const QJsonArray requests = server.requestsTo(functionRoute);
        QCOMPARE(requests.size(), 1);
        const QJsonObject body = requests.first()[u"body"_s].toObject();
        // The record's id, which the template wrote into the profile, not the identity's id.
        const QString recordId = body[u"device_id"_s].toString();
        QVERIFY(!recordId.isEmpty());
        QVERIFY(recordId != identity.deviceId);
        QCOMPARE(body, (QJsonObject{{u"server_id"_s, labServer},
                                    {u"device_id"_s, recordId},
                                    {u"device_name"_s, u"Mac"_s},
                                    {u"device_type"_s, u"macos"_s}}));

        QCOMPARE(config.serverId, labServer);
        QCOMPARE(config.serverName, u"Lab"_s);
        QCOMPARE(config.protocol, u"openvpn"_s);
        // Compared to the last newline: each placeholder is filled in and the text is otherwise
        // untouched. The last line must show the record's id.
        QCOMPARE(config.configText, u"client\nremote 127.0.0.1 1194\nproto udp\n# device "_s + recordId + u'\n');
        QVERIFY(config.username && !config.username->isEmpty());
        QVERIFY(config.password && !config.password->isEmpty());
        QVERIFY(config.expiresAt && config.expiresAt->isValid());
        QVERIFY(*config.expiresAt > QDateTime::currentDateTimeUtc());
        // The parsing rows below read a missing cert_required as true, so this false comes from
        // what the control plane answered and not from a default.
        QVERIFY(!config.certRequired);

        // A second request re-confirms the same record and gets the same credentials.
        const auto again = issue(labServer);
        QVERIFY(again.value);
        QCOMPARE(again.value->username, config.username);
        QCOMPARE(server.requestsTo(functionRoute).last()[u"body"_s][u"device_id"_s].toString(), recordId);
    }

    // Marking the device sends the identity's id, unlike the profile request, which sends the
    // record's. It is a side note to a connection that already works, so neither a missing session
    // nor a refusal may disturb the caller.
    void markConnectedNamesTheIdentity()
    {
        ConfigService service(&identity);
        server.forgetRequests();
        QVERIFY(outcomeOf(service.markConnected()).finished); // signed out: nothing is sent
        QCOMPARE(server.requestsTo(u"/rest/v1/rpc/mark_device_connected"_s).size(), 0);
        signIn();
        QVERIFY(issue(freeServer).value);
        QVERIFY(!outcomeOf(service.markConnected()).error);
        const QJsonArray marks = server.requestsTo(u"/rest/v1/rpc/mark_device_connected"_s);
        QCOMPARE(marks.size(), 1);
        QCOMPARE(marks.first()[u"body"_s].toObject(), (QJsonObject{{u"p_device_id"_s, identity.deviceId}}));
        // Failures are swallowed.
        server.addFault({{u"route"_s, u"/rest/v1/rpc/mark_device_connected"_s}, {u"status"_s, 500}});
        // Both halves matter: a task that never ended would have no error either.
        const auto failed = outcomeOf(service.markConnected());
        QVERIFY(failed.finished && !failed.error);
    }

    // Each answer replaces the function's reply, and the expected line lists all fields. Thus
    // every row also pins the defaults: empty id and name, protocol openvpn, no credentials, no
    // expiry, and a certificate required.
    void answersAreParsed_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nested config wins over the top level")
            << QByteArray(R"({"openvpn": {"config": "nested"}, "config": "top", "ovpn_config": "other"})")
            << u"id= name= protocol=openvpn config=nested user=none password=none expires=none cert=true"_s;
        QTest::newRow("top-level config before ovpn_config")
            << QByteArray(R"({"config": "top", "ovpn_config": "other"})")
            << u"id= name= protocol=openvpn config=top user=none password=none expires=none cert=true"_s;
        QTest::newRow("ovpn_config alone")
            << QByteArray(R"({"ovpn_config": "client\n"})")
            << u"id= name= protocol=openvpn config=client\n user=none password=none expires=none cert=true"_s;
        QTest::newRow("config kept exactly, blanks and all")
            << QByteArray(R"({"config": "  client \n"})")
            << u"id= name= protocol=openvpn config=  client \n user=none password=none expires=none cert=true"_s;
        // The nested text is chosen because it is there, and only then found blank. It does not
        // fall back to "top". The status is none although the reply was a 200, since the reply
        // itself was no refusal.
        QTest::newRow("whitespace config")
            << QByteArray(R"({"openvpn": {"config": " \n\t"}, "config": "top"})")
            << u"ConfigFailure(transient, The server returned a profile with no configuration.) status=none"_s;
        QTest::newRow("no config")
            << QByteArray(R"({"server": {"id": "s"}})")
            << u"ConfigFailure(transient, The server returned a profile with no configuration.) status=none"_s;
        // A number is not turned into a configuration text, whereas a numeric server id or
        // password in the rows below is.
        QTest::newRow("config not a text")
            << QByteArray(R"({"config": 12})")
            << u"ConfigFailure(transient, The server returned a profile with no configuration.) status=none"_s;
        QTest::newRow("cert_required false") << QByteArray(R"({"config": "c", "cert_required": false})")
                                             << u"id= name= protocol=openvpn config=c user=none password=none "
                                                u"expires=none cert=false"_s;
        // Only the JSON value false lifts the requirement. Any other type counts as true, so a
        // badly typed answer errs towards asking for the certificate.
        QTest::newRow("cert_required as text is not false")
            << QByteArray(R"({"config": "c", "cert_required": "false"})")
            << u"id= name= protocol=openvpn config=c user=none password=none expires=none cert=true"_s;
        // The numeric id 7 becomes the text "7" and wins over "x". The protocol has no counterpart
        // in the server object and is taken from the top level.
        QTest::newRow("server object before top-level values")
            << QByteArray(R"({"config": "c", "server": {"id": 7, "name": "Seven"}, "server_id": "x",
                              "server_name": "X", "protocol": "tcp"})")
            << u"id=7 name=Seven protocol=tcp config=c user=none password=none expires=none cert=true"_s;
        // The nested name is trimmed to "ann". The nested password is blank after trimming and
        // ends as none, without falling back to the 1234 at the top level.
        QTest::newRow("credentials: nested first, trimmed, blank is none")
            << QByteArray(R"({"config": "c", "openvpn": {"username": "  ann  ", "password": " "},
                              "username": "bob", "password": 1234})")
            << u"id= name= protocol=openvpn config=c user=ann password=none expires=none cert=true"_s;
        QTest::newRow("numeric password") << QByteArray(R"({"config": "c", "password": 1234})")
                                          << u"id= name= protocol=openvpn config=c user=none password=1234 "
                                             u"expires=none cert=true"_s;
        // 03:04:05 at eight hours ahead of UTC is 19:04:05 on the day before, so the date moves
        // back to 1 January.
        QTest::newRow("top-level expires_at wins")
            << QByteArray(R"({"config": "c", "expires_at": "2027-01-02T03:04:05+08:00",
                              "openvpn": {"expires_at": "2030-01-01T00:00:00Z"}})")
            << u"id= name= protocol=openvpn config=c user=none password=none expires=2027-01-01T19:04:05Z "
               u"cert=true"_s;
        // The quarter second is missing from the expected line because describe() prints whole
        // seconds; the row checks that a time with a fraction is accepted.
        QTest::newRow("nested expires_at when the top level has none")
            << QByteArray(R"({"config": "c", "openvpn": {"expires_at": "2030-01-01T00:00:00.250Z"}})")
            << u"id= name= protocol=openvpn config=c user=none password=none expires=2030-01-01T00:00:00Z "
               u"cert=true"_s;
        // An expiry that cannot be read, here or as a number in the next row, is dropped without
        // spoiling the profile.
        QTest::newRow("invalid expires_at") << QByteArray(R"({"config": "c", "expires_at": "next tuesday"})")
                                            << u"id= name= protocol=openvpn config=c user=none password=none "
                                               u"expires=none cert=true"_s;
        QTest::newRow("expires_at not a text") << QByteArray(R"({"config": "c", "expires_at": 1765800000})")
                                               << u"id= name= protocol=openvpn config=c user=none password=none "
                                                  u"expires=none cert=true"_s;
        // The usable object inside the list is not looked for. An answer that is not an object is
        // refused, and the status shown is the 200 it came with.
        QTest::newRow("200 with a list") << QByteArray(R"([{"config": "c"}])")
                                         << u"ConfigFailure(transient, Could not prepare the connection (200).) "
                                            u"status=200"_s;
    }
    void answersAreParsed()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        signIn();
        // The fault names no status, since these rows are about the body. It is added after
        // signing in and applies to the function route, so registration is answered as usual.
        server.addFault({{u"route"_s, functionRoute}, {u"body"_s, QString::fromUtf8(answer)}});
        QCOMPARE(describe(issue(freeServer)), expected);
    }

    // Every row of both classification tables: by code first, then by status.
    void refusalsAreClassified_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // empty: no body at all
        QTest::addColumn<QString>("expected");
        auto row = [](const char* name, int status, const char* body, const QString& expected) {
            QTest::newRow(name) << status << QByteArray(body) << expected;
        };
        // The code outranks the status in full: the failure reports 401 although the reply was a
        // 500, and the message "gone" is passed over for the fixed text.
        row("not_authenticated with 500 gives 401", 500, R"({"code": "not_authenticated", "message": "gone"})",
            u"ConfigFailure(notAuthenticated, Please sign in again.) status=401"_s);
        // An empty message counts as none and gives the default text. The next row has a real
        // message, which is shown, and keeps its status of 400.
        row("no_subscription", 402, R"({"code": "no_subscription", "message": ""})",
            u"ConfigFailure(noSubscription, This account has no active plan.) status=402"_s);
        row("no_subscription with a message", 400, R"({"code": "no_subscription", "message": "Buy a plan"})",
            u"ConfigFailure(noSubscription, Buy a plan) status=400"_s);
        row("no_entitlement", 403, R"({"code": "no_entitlement"})",
            u"ConfigFailure(noEntitlement, Your free time is used up.) status=403"_s);
        row("premium_node_required", 403, R"({"code": "premium_node_required"})",
            u"ConfigFailure(premiumNodeRequired, This location needs a plan. The free location still works.) "
            u"status=403"_s);
        row("device_limit_reached", 403, R"({"code": "device_limit_reached"})",
            u"ConfigFailure(deviceLimitReached, All device slots are in use.) status=403"_s);
        // The shorter code means the same as the one above, and it wins over the status 429, which
        // by itself is not a device limit.
        row("device_limit with a message", 429, R"({"code": "device_limit", "message": "3 of 3 in use"})",
            u"ConfigFailure(deviceLimitReached, 3 of 3 in use) status=429"_s);
        row("device_conflict", 409, R"({"code": "device_conflict"})",
            u"ConfigFailure(deviceConflict, This device is registered to another account.) status=409"_s);
        row("server_unavailable", 503, R"({"code": "server_unavailable"})",
            u"ConfigFailure(serverUnavailable, That server is unavailable.) status=503"_s);
        row("pool_exhausted", 503, R"({"code": "pool_exhausted"})",
            u"ConfigFailure(poolExhausted, No capacity is available on this server right now.) status=503"_s);
        // Reported as an exhausted pool, with the service's own message.
        row("config_unavailable", 500, R"({"code": "config_unavailable", "message": "pool empty"})",
            u"ConfigFailure(poolExhausted, pool empty) status=500"_s);
        row("account_disabled", 403, R"({"code": "account_disabled"})",
            u"ConfigFailure(accountDisabled, This account has been disabled.) status=403"_s);
        // Without "code" and "message", the keys "status" and "error" are read in their place.
        row("status key and error key stand in", 400, R"({"status": "account_disabled", "error": "blocked"})",
            u"ConfigFailure(accountDisabled, blocked) status=400"_s);
        // From here on the code is unknown or absent, so the status decides. For 401, 402, 403,
        // 409 and 500 the message is ignored; for 404 and for statuses outside the table it is
        // shown when there is one.
        row("401 ignores the message", 401, R"({"code": "x", "message": "nope"})",
            u"ConfigFailure(notAuthenticated, Please sign in again.) status=401"_s);
        row("402 ignores the message", 402, R"({"message": "nope"})",
            u"ConfigFailure(noSubscription, This account has no active plan.) status=402"_s);
        row("403 without a body", 403, "",
            u"ConfigFailure(deviceLimitReached, All device slots are in use.) status=403"_s);
        row("403 with an unknown code", 403, R"({"code": "device_not_registered", "message": "nope"})",
            u"ConfigFailure(deviceLimitReached, All device slots are in use.) status=403"_s);
        row("404 with a message", 404, R"({"code": "NOT_FOUND", "message": "Requested function was not found"})",
            u"ConfigFailure(serverUnavailable, Requested function was not found) status=404"_s);
        row("404 without a message", 404, "{}",
            u"ConfigFailure(serverUnavailable, That server is unavailable.) status=404"_s);
        row("409 ignores the message", 409, R"({"message": "nope"})",
            u"ConfigFailure(deviceConflict, This device is registered to another account.) status=409"_s);
        row("500 ignores the message", 500, R"({"message": "nope"})",
            u"ConfigFailure(poolExhausted, No capacity is available on this server right now.) status=500"_s);
        // A status outside the table is transient, and its number goes into the text because
        // nothing else describes the failure.
        row("418 without a body", 418, "",
            u"ConfigFailure(transient, Could not prepare the connection (418).) status=418"_s);
        row("418 with a message", 418, R"({"error": "teapot"})", u"ConfigFailure(transient, teapot) status=418"_s);
        // A page from a gateway has no code or message to read, so none of its markup may reach
        // the user.
        row("an HTML page", 502, "<html>Bad gateway</html>",
            u"ConfigFailure(transient, Could not prepare the connection (502).) status=502"_s);
    }
    void refusalsAreClassified()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        signIn();
        QJsonObject fault{{u"route"_s, functionRoute}, {u"status"_s, status}, {u"body"_s, QString::fromUtf8(body)}};
        // Only the HTML row starts with this character. It is labelled as HTML so that the client
        // receives it the way a gateway would send it.
        if (body.startsWith('<'))
            fault.insert(u"contentType"_s, u"text/html"_s);
        server.addFault(fault);
        QCOMPARE(describe(issue(freeServer)), expected);
    }

    // The control plane's own refusals, without injected faults. A premium server is open to
    // free time while it lasts, so the free account's has run out first.
    void theServicesOwnRefusals()
    {
        // A negative allowance makes an account whose free time ended a minute ago. A fresh
        // account would still be let in to the premium server.
        server.test("POST", u"/__test/users"_s,
                    QJsonObject{{u"email"_s, u"ended@tolvarin.test"_s},
                                {u"password"_s, u"ended-pass-2026"_s},
                                {u"confirmed"_s, true},
                                {u"free_seconds"_s, -60}});
        signIn(u"ended@tolvarin.test"_s, u"ended-pass-2026"_s);
        QCOMPARE(describe(issue(u"5e000000-0000-4000-8000-000000000002"_s)), // Japan, premium
                 u"ConfigFailure(premiumNodeRequired, This location needs a plan. The free location still works.) "
                 u"status=403"_s);
        // Only the kind and the status are fixed, as the words between them are the control
        // plane's own.
        const QString unknown = describe(issue(u"5e000000-0000-4000-8000-0000000000ff"_s));
        QVERIFY2(unknown.startsWith(u"ConfigFailure(serverUnavailable, "_s) && unknown.endsWith(u"status=404"_s),
                 qPrintable(unknown));
    }

    // The end of the message depends on how the transport words its error, so only its beginning
    // is compared.
    void noAnswerOrAGatewayFailureIsTransient_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("relay error")
            << QJsonObject{{u"route"_s, functionRoute}, {u"relayError"_s, true}}
            << u"ConfigFailure(transient, Could not reach the server: BackendError(relay, 502"_s;
        QTest::newRow("connection dropped") << QJsonObject{{u"route"_s, functionRoute}, {u"drop"_s, true}}
                                            << u"ConfigFailure(transient, Could not reach the server: BackendError("_s;
    }
    void noAnswerOrAGatewayFailureIsTransient()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, prefix);
        signIn();
        server.addFault(fault);
        const QString seen = describe(issue(freeServer));
        QVERIFY2(seen.startsWith(prefix), qPrintable(seen));
        // Neither case is an answer from the function itself. The relay error shows a 502 inside
        // its text, yet the failure must not present that as its status.
        QVERIFY2(seen.endsWith(u"status=none"_s), qPrintable(seen));
    }

    // The answers come with a good status, so the refusal has to be read from the body. It may be
    // a list of rows or a single object; an empty list, or "ok" without a record id, leaves
    // nothing to request a profile for.
    void registrationFailuresArePassedThrough_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("device_limit") << QJsonObject{{u"route"_s, registerRoute},
                                                     {u"body"_s, json(R"([{"status": "device_limit",
                                                                           "created_device_id": null}])")}}
                                      << u"ConfigFailure(deviceLimitReached, All device slots for this plan are in "
                                         u"use.) status=none"_s;
        QTest::newRow("an empty answer") << QJsonObject{{u"route"_s, registerRoute}, {u"body"_s, json("[]")}}
                                         << u"ConfigFailure(transient, Device registration returned nothing.) "
                                            u"status=none"_s;
        QTest::newRow("ok without an id")
            << QJsonObject{{u"route"_s, registerRoute}, {u"body"_s, json(R"({"status": "ok"})")}}
            << u"ConfigFailure(transient, Device registration failed (ok).) status=none"_s;
    }
    void registrationFailuresArePassedThrough()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, expected);
        signIn();
        server.addFault(fault);
        server.forgetRequests();
        QCOMPARE(describe(issue(freeServer)), expected);
        // A failed registration ends the work: without a record id the function must not be
        // called.
        QCOMPARE(server.requestsTo(functionRoute).size(), 0);
    }

    // The same status means something else on the other route: a 500 from the function is an
    // exhausted pool, but a 500 from registration says nothing about capacity and is only
    // transient.
    void aRegistrationThatFailsToAnswerIsTransient()
    {
        signIn();
        server.addFault({{u"route"_s, registerRoute}, {u"status"_s, 500}});
        const QString seen = describe(issue(freeServer));
        QVERIFY2(seen.startsWith(u"ConfigFailure(transient, Could not register this device: BackendError("_s),
                 qPrintable(seen));
    }

    // The account is created without free seconds or a plan. The refusal comes in the
    // registration's answer, so it has no status, and its wording differs from that of the
    // function's 402.
    void anAccountWithoutAnyPlanIsRefusedByRegistration()
    {
        server.test("POST", u"/__test/users"_s,
                    QJsonObject{{u"email"_s, u"nothing@tolvarin.test"_s},
                                {u"password"_s, u"nothing-pass-2026"_s},
                                {u"confirmed"_s, true}});
        signIn(u"nothing@tolvarin.test"_s, u"nothing-pass-2026"_s);
        QCOMPARE(describe(issue(freeServer)),
                 u"ConfigFailure(noSubscription, This account has no active plan yet.) status=none"_s);
    }

    // An empty or blank id never reaches the service: it would name some other device record.
    void anIdentityWithoutAnIdIsNeverSent_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << u"  "_s;
    }
    // Both users of the id are tried. Issuing reports a failure the user can act on, while marking
    // just finishes, as it does for its other failures; in neither case does a request leave.
    void anIdentityWithoutAnIdIsNeverSent()
    {
        QFETCH(QString, deviceId);
        signIn();
        identity.deviceId = deviceId;
        server.forgetRequests();
        QCOMPARE(describe(issue(freeServer)),
                 u"ConfigFailure(deviceUnidentified, This device could not be identified. Please contact support.) "
                 u"status=none"_s);
        ConfigService service(&identity);
        QVERIFY(outcomeOf(service.markConnected()).finished);
        QCOMPARE(server.requestsTo(registerRoute).size(), 0);
        QCOMPARE(server.requestsTo(u"/rest/v1/rpc/mark_device_connected"_s).size(), 0);
    }

    // The resolver's own message is carried into the failure. This stays transient, unlike an id
    // that was resolved but is blank, because another attempt may succeed.
    void anIdentityThatCannotBeResolvedIsTransient()
    {
        signIn();
        identity.failWith = u"host channel broke"_s;
        QCOMPARE(describe(issue(freeServer)),
                 u"ConfigFailure(transient, Could not register this device: host channel broke) status=none"_s);
    }
};

// Runs the tests with an event loop but no GUI. The moc file is included below because the test
// class is declared in a source file, not a header.
QTEST_GUILESS_MAIN(TestConfigService)
#include "test_config_service.moc"
