// Replays every wire fixture of tests/fixtures against a fresh control plane, under both bases.
#include "control_plane_harness.h"
#include "json_match.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Turns each JSON fixture into test rows, rebuilds the situation it names, sends its request and
// compares the answer's status, listed headers and body. replay_data() finds the files and picks
// the bases, then replay() runs once per row with a harness of its own. The "given" words are
// applied in their written order and share one session and one map of values, so a word that uses
// the session has to follow the one that signs in. What the words produce reaches the request
// through {{name}} placeholders.
constexpr char fixtureDevice[] = "0f3c9a1e-5b2d-4c11-9e1a-7d2f8b6c4e10";

// Works on a copy and recurses through objects and arrays, so a placeholder is found at any depth:
// with refresh_token = "abc", {"a": ["{{refresh_token}}"]} becomes {"a": ["abc"]}. Object keys are
// left alone, an unknown placeholder stays in the text, and numbers, booleans, null and undefined
// come back unchanged.
QJsonValue substituted(const QJsonValue& value, const QHash<QString, QString>& values)
{
    if (value.isString()) {
        QString text = value.toString();
        // QHash has no fixed order, so a value must not contain another placeholder: whether that
        // one got replaced would vary.
        for (auto it = values.begin(); it != values.end(); ++it)
            text.replace("{{" + it.key() + "}}", it.value());
        return text;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = substituted(it.value(), values);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        // The element is a QJsonValueRef, a proxy into the array, so assigning to it changes the
        // array itself.
        for (auto element : array)
            element = substituted(element, values);
        return array;
    }
    return value;
}

} // namespace

class TestControlPlaneFixtures : public QObject {
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
};

void TestControlPlaneFixtures::replay_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("apiBase");
    QDirIterator files(TOLVARIN_FIXTURES_DIR, {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
    QStringList found;
    while (files.hasNext())
        found.append(files.next());
    // QDirIterator promises no order; sorting keeps the row order the same from run to run.
    found.sort();
    QVERIFY2(!found.isEmpty(), "no fixtures found in " TOLVARIN_FIXTURES_DIR);
    for (const QString& file : found) {
        const QString name = QDir(TOLVARIN_FIXTURES_DIR).relativeFilePath(file);
        // This row is added for each file. A fixture with another base gets no second row, because
        // replay() would ignore apiBase and send the same request twice.
        QTest::addRow("%s /api", qPrintable(name)) << file << "/api";
        QFile read(file);
        QVERIFY(read.open(QIODevice::ReadOnly));
        // A file that does not parse gives an empty object here and no bare row; its "/api" row
        // then reports the parse error.
        if (QJsonDocument::fromJson(read.readAll()).object().value("request").toObject().value("base") == "api")
            QTest::addRow("%s bare", qPrintable(name)) << file << "";
    }
}

void TestControlPlaneFixtures::replay()
{
    QFETCH(QString, file);
    QFETCH(QString, apiBase);
    QFile read(file);
    QVERIFY(read.open(QIODevice::ReadOnly));
    QJsonParseError parseError;
    const QJsonObject fixture = QJsonDocument::fromJson(read.readAll(), &parseError).object();
    QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
    const QJsonObject request = fixture.value("request").toObject();
    const QJsonObject response = fixture.value("response").toObject();
    QStringList given;
    for (const QJsonValue& word : fixture.value("given").toArray())
        given.append(word.toString());

    auto options = ControlPlaneHarness::testOptions();
    // Signup confirmation is an option the harness is built with, so this word is looked up before
    // the loop below, which merely accepts it.
    options.confirmSignups = given.contains("confirm-signups");
    ControlPlaneHarness harness(options);
    QVERIFY(harness.started());

    // The situation named by "given".
    QHash<QString, QString> values{{"public_key", demoPublicKey}};
    Session session;
    // Order matters: "spent-refresh-token", "registered-device" and "pending-order" use the
    // session of an earlier sign-in word, and "mail-just-sent" writes to the address
    // "unconfirmed-account" creates. A later sign-in replaces the session.
    for (const QString& word : std::as_const(given)) {
        if (word == "signed-in:demo")
            session = harness.signInDemo();
        else if (word == "signed-in:free")
            session = harness.signInFree();
        else if (word == "signed-in:no-access")
            session = harness.createAndSignIn("noaccess@tolvarin.test");
        else if (word == "signed-in:free-time-ended")
            session = harness.createAndSignIn("ended@tolvarin.test", {{"free_seconds", -3600}});
        else if (word == "unconfirmed-account")
            QCOMPARE(harness
                         .test("POST", "/users",
                               QJsonObject{{"email", "pending@tolvarin.test"},
                                           {"password", "pending-pass-2026"},
                                           {"confirmed", false},
                                           {"free_seconds", 259200}})
                         .status,
                     200);
        else if (word == "spent-refresh-token" || word == "refresh-token-just-spent") {
            // The new tokens in the answer are dropped on purpose: session keeps the old refresh
            // token, so {{refresh_token}} stands for one already used.
            QCOMPARE(harness
                         .api("POST", "/auth/v1/token?grant_type=refresh_token",
                              QJsonObject{{"refresh_token", session.refreshToken}})
                         .status,
                     200);
            // The two words differ just in this step, which moves the control plane's clock 11
            // seconds on without a real wait.
            if (word == "spent-refresh-token")
                QCOMPARE(harness.test("POST", "/clock", QJsonObject{{"advance_seconds", 11}}).status, 200);
        } else if (word == "mail-just-sent")
            QCOMPARE(
                harness
                    .api("POST", "/auth/v1/resend", QJsonObject{{"email", "pending@tolvarin.test"}, {"type", "signup"}})
                    .status,
                200);
        else if (word == "registered-device") {
            const QJsonObject row = harness.registerDevice(session, fixtureDevice);
            QCOMPARE(row.value("status").toString(), "ok");
            // The server chooses this id, so a fixture can refer to it through the placeholder
            // alone.
            values.insert("device_record_id", row.value("created_device_id").toString());
        } else if (word == "pending-order") {
            const Answer checkout = harness.api("POST", "/functions/v1/create-checkout", QJsonObject{{"plan_id", "2"}},
                                                session.accessToken);
            QCOMPARE(checkout.status, 200);
            values.insert("out_trade_no", checkout.object().value("out_trade_no").toString());
        } else if (word == "relay-error")
            QCOMPARE(
                harness
                    .test("POST", "/faults", QJsonObject{{"route", "/functions/v1/vpn-config"}, {"relayError", true}})
                    .status,
                200);
        else if (word != "confirm-signups")
            QFAIL(qPrintable("unknown situation " + word));
    }
    // Added after the loop, so they belong to the last sign-in.
    values.insert("access_token", session.accessToken);
    values.insert("refresh_token", session.refreshToken);

    // With base "api", the path "/auth/v1/token" is sent as "/api/auth/v1/token" in one row and
    // unchanged in the bare row.
    QString path = (request.value("base") == "api" ? apiBase : QString()) + request.value("path").toString();
    const QJsonObject query = request.value("query").toObject();
    QStringList pairs;
    // Pairs come out in key order, not as written. Values must be JSON strings, since toString()
    // turns a number into empty text: {"limit": 2} would send "limit=". The characters "*,:()"
    // stay unencoded, so "*,plan:plans(*)" goes out as it is, while a blank becomes %20.
    for (auto it = query.begin(); it != query.end(); ++it)
        pairs.append(it.key() + u'=' +
                     QString::fromLatin1(QUrl::toPercentEncoding(substituted(it.value(), values).toString(), "*,:()")));
    if (!pairs.isEmpty())
        path += u'?' + pairs.join(u'&');
    QList<QPair<QByteArray, QByteArray>> headers;
    const QJsonObject headerValues = substituted(request.value("headers"), values).toObject();
    for (auto it = headerValues.begin(); it != headerValues.end(); ++it)
        headers.append({it.key().toLatin1(), it.value().toString().toUtf8()});
    const QByteArray body = toJsonBytes(substituted(request.value("body"), values));

    const Answer answer = harness.send(request.value("method").toString().toLatin1(), path, headers, body);
    QVERIFY2(answer.error.isEmpty(), qPrintable(answer.error));
    QVERIFY2(answer.status == response.value("status").toInt(),
             qPrintable(u"status %1: %2"_s.arg(answer.status).arg(QString::fromUtf8(answer.body))));
    // Headers the fixture does not list are not compared.
    const QJsonObject expectedHeaders = response.value("headers").toObject();
    for (auto it = expectedHeaders.begin(); it != expectedHeaders.end(); ++it)
        QCOMPARE(QString::fromLatin1(answer.header(it.key().toLatin1())), it.value().toString());

    const QJsonValue expectedBody = response.value("body");
    // An explicit null demands an empty body. A fixture without "body" yields undefined, which is
    // not null, and goes on to jsonMatches.
    if (expectedBody.isNull()) {
        QVERIFY2(answer.body.isEmpty(), answer.body.constData());
        return;
    }
    QSet<QString> ignore;
    for (const QJsonValue& key : response.value("ignore").toArray())
        ignore.insert(key.toString());
    QString why;
    // The expected body is passed as written: placeholders are replaced in the request, not in the
    // response.
    QVERIFY2(jsonMatches(expectedBody, answer.json(), ignore, why), qPrintable(why));
}

QTEST_GUILESS_MAIN(TestControlPlaneFixtures)
#include "test_controlplane_fixtures.moc"
