// Device registration, marking a device connected, and the profile function's rules.
#include "control_plane_harness.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Accounts in the states the rules tell apart, created through the test API.
Session accountIn(ControlPlaneHarness& harness, const QString& state)
{
    // The empty access token makes api send the public key as bearer, which is how a signed-out
    // client calls.
    if (state == "anon")
        return {};
    if (state == "plan")
        return harness.signInDemo(); // Quarterly: 5 slots, 2 taken
    if (state == "free time")
        return harness.signInFree(); // 1 slot, none taken
    // Negative seconds put the end of the free time one minute into the past.
    if (state == "free time ended")
        return harness.createAndSignIn("ended@tolvarin.test", {{"free_seconds", -60}});
    // No state is passed, so this account has neither a plan nor free time.
    if (state == "nothing")
        return harness.createAndSignIn("nothing@tolvarin.test");
    if (state == "plan ended")
        return harness.createAndSignIn("lapsed@tolvarin.test", {{"plan_id", 2}, {"plan_days", -1}});
    if (state == "one-slot plan, full") {
        // Plan 5 has one slot; this account holds "held-by-full".
        const Session session = harness.createAndSignIn("full@tolvarin.test", {{"plan_id", 5}, {"plan_days", 30}});
        harness.registerDevice(session, "held-by-full");
        return session;
    }
    if (state == "free time, slot taken") {
        const Session session = harness.signInFree();
        harness.registerDevice(session, "first-device-of-free");
        return session;
    }
    // A mistyped state in a data row stops the run here instead of passing as some other account.
    qFatal("unknown account state %s", qPrintable(state));
}

} // namespace

// Each test starts a harness of its own, and the data-driven ones start one per row. The rows rely
// on this: they count on untaken slots, and clock jumps or disabled accounts must not reach the
// next row.
class TestControlPlaneDevices : public QObject {
    Q_OBJECT
private slots:
    void registerDevice_data();
    void registerDevice();
    void reRegisteringKeepsTheRecord();
    void markDeviceConnected();
    void vpnConfigRefusals_data();
    void vpnConfigRefusals();
    void vpnConfigIssuesAProfile();
    void profileExpiryFollowsTheAccess();
    void templatePlaceholdersAreFilled();
};

// Each row pairs an account state with a device id and names the status expected in the answer's
// row. A row is set up so that just one rule can decide it, which keeps a failure easy to place.
void TestControlPlaneDevices::registerDevice_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("status");
    QTest::newRow("no session") << "anon"
                                << "mac-1"
                                << "not_authenticated";
    // The plan still has free slots, so only the blank id can be the reason for the refusal.
    QTest::newRow("blank device id") << "plan"
                                     << "   "
                                     << "invalid_request";
    // The free account's one slot is untaken, so the refusal must come from the device belonging
    // to someone else and not from the limit.
    QTest::newRow("device of another account") << "free time"
                                               << "demo-device-phone"
                                               << "device_conflict";
    QTest::newRow("no plan, no free time") << "nothing"
                                           << "mac-1"
                                           << "no_subscription";
    // Compare with the row for ended free time below: an ended plan no longer gives a slot, while
    // ended free time does.
    QTest::newRow("plan ended, no free time") << "plan ended"
                                              << "mac-1"
                                              << "no_subscription";
    // Two of five slots are taken, so this device becomes the third.
    QTest::newRow("plan with a free slot") << "plan"
                                           << "mac-1"
                                           << "ok";
    QTest::newRow("free time: the one slot") << "free time"
                                             << "mac-1"
                                             << "ok";
    QTest::newRow("free time: a second device") << "free time, slot taken"
                                                << "mac-1"
                                                << "device_limit";
    // Registration succeeds here although the access is over. It is vpn-config that turns this
    // account away, with no_entitlement or premium_node_required.
    QTest::newRow("free time ended still holds its slot") << "free time ended"
                                                          << "mac-1"
                                                          << "ok";
    QTest::newRow("plan slots full") << "one-slot plan, full"
                                     << "mac-1"
                                     << "device_limit";
    // Same full account as in the row before, but the device already holds the slot, so
    // registering it again needs no new one.
    QTest::newRow("slots full, device already held") << "one-slot plan, full"
                                                     << "held-by-full"
                                                     << "ok";
}

// Calls the API directly instead of through the harness's registerDevice, because the HTTP status
// and the number of rows are checked as well.
void TestControlPlaneDevices::registerDevice()
{
    QFETCH(QString, account);
    QFETCH(QString, deviceId);
    QFETCH(QString, status);
    ControlPlaneHarness harness;
    const Session session = accountIn(harness, account);
    const Answer answer =
        harness.api("POST", "/rest/v1/rpc/register_device",
                    QJsonObject{{"p_device_id", deviceId}, {"p_device_name", "Mac"}, {"p_device_type", "macos"}},
                    session.accessToken);
    // Refusals also arrive as 200 with one row; the row's status field tells them apart.
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.array().size(), 1);
    const QJsonObject row = answer.array().first().toObject();
    QCOMPARE(row.value("status").toString(), status);
    // Checks both directions: a record id must be there on success and must not be there on a
    // refusal.
    QCOMPARE(row.value("created_device_id").isString(), status == "ok");
    if (status != "ok")
        return;
    // Reads the record back to show that it was stored under this account. Exactly one row is
    // expected, also for the device that was registered before the call.
    const QJsonArray devices =
        harness.api("GET", "/rest/v1/devices?select=*&device_id=eq." + deviceId, {}, session.accessToken).array();
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices[0].toObject().value("id").toString(), row.value("created_device_id").toString());
    QCOMPARE(devices[0].toObject().value("user_id").toString(), session.userId);
    QCOMPARE(devices[0].toObject().value("name").toString(), "Mac");
    QCOMPARE(devices[0].toObject().value("device_type").toString(), "macos");
}

// Uses the free account because it has a single slot: if the second registration counted as a new
// device, it would answer device_limit instead of ok.
void TestControlPlaneDevices::reRegisteringKeepsTheRecord()
{
    ControlPlaneHarness harness;
    const Session session = harness.signInFree();
    const QJsonObject first = harness.registerDevice(session, "mac-1");
    const QJsonObject second = harness.registerDevice(session, "mac-1");
    QCOMPARE(second.value("status").toString(), "ok");
    QCOMPARE(second.value("created_device_id"), first.value("created_device_id"));
    QCOMPARE(harness.api("GET", "/rest/v1/devices?select=id", {}, session.accessToken).array().size(), 1);
    // Removing the device frees the slot for another one.
    QCOMPARE(harness.registerDevice(session, "mac-2").value("status").toString(), "device_limit");
    // The filter takes the record id that registration returned, not the "mac-1" chosen by the
    // client. The delete's own answer is not checked; the registration after it succeeds only if
    // the slot was really freed.
    harness.api("DELETE", "/rest/v1/devices?id=eq." + first.value("created_device_id").toString(), {},
                session.accessToken);
    QCOMPARE(harness.registerDevice(session, "mac-2").value("status").toString(), "ok");
}

// Follows one record from registered but never connected to connected, then checks that neither
// another account nor a signed-out caller can change it.
void TestControlPlaneDevices::markDeviceConnected()
{
    ControlPlaneHarness harness;
    const Session session = harness.signInFree();
    const QString recordId = harness.registerDevice(session, "mac-1").value("created_device_id").toString();
    // Index 0 is enough because the free account has no other device.
    QJsonObject before = harness.api("GET", "/rest/v1/devices?select=*", {}, session.accessToken).array()[0].toObject();
    QCOMPARE(before.value("is_active").toBool(), false);
    QVERIFY(before.value("last_connected_at").isNull());

    const Answer marked = harness.api("POST", "/rest/v1/rpc/mark_device_connected",
                                      QJsonObject{{"p_device_id", "mac-1"}}, session.accessToken);
    QCOMPARE(marked.status, 204);
    QVERIFY(marked.body.isEmpty());
    const QJsonObject after =
        harness.api("GET", "/rest/v1/devices?select=*", {}, session.accessToken).array()[0].toObject();
    QCOMPARE(after.value("id").toString(), recordId);
    QCOMPARE(after.value("is_active").toBool(), true);
    // The request comes over loopback, so this is the caller's address as the control plane saw
    // it.
    QCOMPARE(after.value("ip_address").toString(), "127.0.0.1");
    const QDateTime connected = QDateTime::fromString(after.value("last_connected_at").toString(), Qt::ISODate);
    // The minute of tolerance covers a slow run and the whole seconds of the comparison.
    QVERIFY(qAbs(connected.secsTo(QDateTime::currentDateTimeUtc())) < 60);

    // Another account naming this device changes nothing; without a session it is refused.
    const Session other = harness.signInDemo();
    // Moves the control plane's clock on by ten minutes, so a wrong update by the other account
    // would leave a visibly different time. Without the jump it could fall into the same second
    // and go unnoticed.
    harness.test("POST", "/clock", QJsonObject{{"advance_seconds", 600}});
    // The answer is 204 although no record of this account matches, so the caller does not learn
    // that the device exists elsewhere. The proof that nothing changed is the read that follows.
    QCOMPARE(
        harness
            .api("POST", "/rest/v1/rpc/mark_device_connected", QJsonObject{{"p_device_id", "mac-1"}}, other.accessToken)
            .status,
        204);
    QCOMPARE(harness.api("GET", "/rest/v1/devices?select=last_connected_at", {}, session.accessToken).array()[0],
             QJsonValue(QJsonObject{{"last_connected_at", after.value("last_connected_at")}}));
    // Without an access token the bearer is the public key, which is not enough for this call.
    QCOMPARE(harness.api("POST", "/rest/v1/rpc/mark_device_connected", QJsonObject{{"p_device_id", "mac-1"}}).status,
             401);
}

// Each row gives an account state, a server, a device and the expected HTTP status and code. Here,
// unlike in register_device, a refusal has an HTTP error status. The rows with 200 sit beside the
// refusals to show where the border runs, and their code is not read.
void TestControlPlaneDevices::vpnConfigRefusals_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("device"); // "own": the account's registered device
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    // A signed-out caller cannot register a device, so the row uses a fixed record id instead of
    // "own".
    QTest::newRow("no session") << "anon" << tokyoServer << "de000000-0000-4000-8000-000000000002" << 401
                                << "not_authenticated";
    QTest::newRow("no server id") << "plan"
                                  << ""
                                  << "own" << 400 << "invalid_request";
    QTest::newRow("unknown server") << "plan"
                                    << "5e000000-0000-4000-8000-0000000000ff"
                                    << "own" << 404 << "server_unavailable";
    // An offline server answers 503 and an unknown one 404, both with the same code, so only the
    // status separates them.
    QTest::newRow("offline server") << "plan" << torontoServer << "own" << 503 << "server_unavailable";
    QTest::newRow("not an OpenVPN server") << "plan" << sydneyServer << "own" << 400 << "server_unavailable";
    // Free time is running and the server is open to it, which leaves the device as the only
    // reason to refuse.
    QTest::newRow("device of another account")
        << "free time" << hongKongServer << "de000000-0000-4000-8000-000000000002" << 403 << "device_not_registered";
    QTest::newRow("device never registered")
        << "plan" << tokyoServer << "9a9a9a9a-0000-4000-8000-000000000000" << 403 << "device_not_registered";
    // Free time opens every server while it lasts; once used up, only a plan does.
    QTest::newRow("premium server, free time used up")
        << "free time ended" << tokyoServer << "own" << 403 << "premium_node_required";
    // Same server as in the row before; only the remaining free time turns the 403 into a 200.
    QTest::newRow("premium server, free time left") << "free time" << tokyoServer << "own" << 200 << "";
    // On a server that needs no plan the code is no_entitlement, not premium_node_required as on
    // the Tokyo server.
    QTest::newRow("free time used up") << "free time ended" << hongKongServer << "own" << 403 << "no_entitlement";
    // Ended free time gives 403, but a plan that ran out gives 402 with a code of its own.
    QTest::newRow("plan ran out, no free time")
        << "plan running out" << hongKongServer << "own" << 402 << "no_subscription";
    QTest::newRow("account disabled") << "disabled" << hongKongServer << "own" << 403 << "account_disabled";
    QTest::newRow("plan, premium server") << "plan" << tokyoServer << "own" << 200 << "";
    QTest::newRow("free time, free server") << "free time" << hongKongServer << "own" << 200 << "";
}

// Works in a fixed order: sign in, register the device, take the access away, then ask for the
// profile. An account whose plan has ended cannot register a device, so the change must come after
// the registration.
void TestControlPlaneDevices::vpnConfigRefusals()
{
    QFETCH(QString, account);
    QFETCH(QString, server);
    QFETCH(QString, device);
    QFETCH(int, status);
    QFETCH(QString, code);
    ControlPlaneHarness harness;
    Session session;
    // This state and "disabled" are unknown to accountIn, because they need a further step after
    // the device is registered.
    if (account == "plan running out") {
        session = harness.createAndSignIn("lapsing@tolvarin.test", {{"plan_id", 2}, {"plan_days", 1}});
    } else if (account == "disabled") {
        session = harness.signInFree();
    } else {
        session = accountIn(harness, account);
    }
    if (device == "own") {
        // Must succeed, or the later refusal could be about a missing device instead of the rule
        // under test.
        const QJsonObject row = harness.registerDevice(session, "this-mac");
        QCOMPARE(row.value("status").toString(), "ok");
        device = row.value("created_device_id").toString();
    }
    if (account == "plan running out") {
        // Two days are 172800 seconds, well past the end of the one-day plan.
        harness.test("POST", "/clock", QJsonObject{{"advance_seconds", 2 * 86400}});
        // Takes a new session on the moved clock, so that the age of the old token cannot be what
        // gets refused.
        session = harness.signIn("lapsing@tolvarin.test", "test-pass-2026");
    }
    // Disabling comes last, so the request carries a token and a device from the time when the
    // account was still good.
    if (account == "disabled")
        harness.test("PATCH", "/users", QJsonObject{{"email", "free@tolvarin.test"}, {"disabled", true}});

    const Answer answer = harness.api(
        "POST", "/functions/v1/vpn-config",
        QJsonObject{{"server_id", server}, {"device_id", device}, {"device_name", "Mac"}, {"device_type", "macos"}},
        session.accessToken);
    QCOMPARE(answer.status, status);
    if (status == 200) {
        // Only asks for some config here; vpnConfigIssuesAProfile checks what is in it.
        QVERIFY(!answer.object().value("openvpn").toObject().value("config").toString().isEmpty());
        return;
    }
    QCOMPARE(answer.object().value("code").toString(), code);
    QVERIFY(!answer.object().value("message").toString().isEmpty());
    // header gives an empty value when the header is missing, so this passes for a refusal that
    // does not carry it.
    QVERIFY(answer.header("x-relay-error").isEmpty());
}

void TestControlPlaneDevices::vpnConfigIssuesAProfile()
{
    ControlPlaneHarness harness;
    const Session session = harness.signInDemo();
    const QString first = harness.registerDevice(session, "mac-1").value("created_device_id").toString();
    const QString second = harness.registerDevice(session, "mac-2").value("created_device_id").toString();
    // Leaves out the device name and type that vpnConfigRefusals sends; the server and the record
    // id are enough for a profile.
    const auto issue = [&](const QString& device) {
        return harness.api("POST", "/functions/v1/vpn-config",
                           QJsonObject{{"server_id", tokyoServer}, {"device_id", device}}, session.accessToken);
    };
    const QJsonObject profile = issue(first).object();
    // Compares the whole object, so an additional field in the server part would fail as well.
    QCOMPARE(profile.value("server").toObject(),
             (QJsonObject{{"id", tokyoServer}, {"name", "Tokyo 01"}, {"protocol", "openvpn"}, {"country_code", "JP"}}));
    // The default of true makes a missing field fail; it has to be there and be false.
    QCOMPARE(profile.value("cert_required").toBool(true), false);
    const QJsonObject openvpn = profile.value("openvpn").toObject();
    const QString config = openvpn.value("config").toString();
    // The line breaks on both sides make sure that the whole line matches, not just a part of a
    // longer one.
    QVERIFY(config.contains("\nremote jp-01.vpn.tolvarin.invalid 1194\n"));
    QVERIFY(config.contains("\nproto udp\n"));
    QVERIFY(config.contains("\nauth-user-pass\n"));
    QVERIFY(!config.contains("{{"));
    // The password travels beside the config and not inside it. An empty password would fail too,
    // since every string contains the empty one.
    QVERIFY(!config.contains(openvpn.value("password").toString()));
    QCOMPARE(openvpn.value("expires_at"), profile.value("expires_at"));

    // Credentials belong to the device: the same again for it, others for another device.
    const QJsonObject again = issue(first).object().value("openvpn").toObject();
    QCOMPARE(again.value("username"), openvpn.value("username"));
    QCOMPARE(again.value("password"), openvpn.value("password"));
    const QJsonObject other = issue(second).object().value("openvpn").toObject();
    QVERIFY(other.value("username") != openvpn.value("username"));
    QVERIFY(other.value("password") != openvpn.value("password"));
    QVERIFY(openvpn.value("password").toString().size() >= 20);

    // A removed device loses its credentials and its profile.
    harness.api("DELETE", "/rest/v1/devices?id=eq." + first, {}, session.accessToken);
    // The session is still good and the same call worked before, so the 403 comes from the removed
    // device.
    QCOMPARE(issue(first).status, 403);
}

// A profile ends at the earlier of two times: its own lifetime or the end of the access. With a
// lifetime of 604800 seconds, free time of 129600 seconds is the limit for the free account, while
// the demo plan's 3888000 seconds leave the lifetime as the limit.
void TestControlPlaneDevices::profileExpiryFollowsTheAccess()
{
    auto options = ControlPlaneHarness::testOptions();
    options.profileTtlSeconds = 7 * 86400;
    ControlPlaneHarness harness(options);
    const auto expiry = [&](const Session& session) {
        // The user id keeps the two accounts' device ids apart; one shared id would be refused for
        // the second account as a device_conflict.
        const QString device =
            harness.registerDevice(session, "mac-" + session.userId).value("created_device_id").toString();
        const Answer answer =
            harness.api("POST", "/functions/v1/vpn-config",
                        QJsonObject{{"server_id", hongKongServer}, {"device_id", device}}, session.accessToken);
        // If the request fails, the date is invalid and secsTo gives 0, which is far from both
        // expected values, so the checks still fail.
        return QDateTime::currentDateTimeUtc().secsTo(
            QDateTime::fromString(answer.object().value("expires_at").toString(), Qt::ISODate));
    };
    // Free time of 36 hours ends before the week of the profile; a plan of 45 days does not.
    QVERIFY(qAbs(expiry(harness.signInFree()) - 36 * 3600) < 60);
    QVERIFY(qAbs(expiry(harness.signInDemo()) - 7 * 86400) < 60);
}

void TestControlPlaneDevices::templatePlaceholdersAreFilled()
{
    // Declared before the harness, so the template file is still there for as long as the control
    // plane runs.
    QTemporaryDir directory;
    QFile file(directory.filePath("template.ovpn"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "id={{SERVER_ID}}\nname={{SERVER_NAME}}\nhost={{SERVER_HOST}}\nport={{SERVER_PORT}}\nproto={{SERVER_PROTO}}\n"
        "user={{USERNAME}}\npass={{PASSWORD}}\nexpires={{EXPIRES_AT}}\ndevice={{DEVICE_ID}}\n");
    // Closing writes the buffered text to disk before the control plane can read the file.
    file.close();
    auto options = ControlPlaneHarness::testOptions();
    options.profileTemplateFile = file.fileName();
    ControlPlaneHarness harness(options);
    // Adds a server with known values, so that each server placeholder has a fixed text to compare
    // with. Its transport is what fills SERVER_PROTO.
    harness.test(
        "POST", "/servers",
        QJsonObject{
            {"id", "local-1"}, {"name", "Loopback"}, {"host", "127.0.0.1"}, {"port", 11194}, {"transport", "tcp"}});
    const Session session = harness.signInDemo();
    const QString device = harness.registerDevice(session, "mac-1").value("created_device_id").toString();
    const QJsonObject profile =
        harness
            .api("POST", "/functions/v1/vpn-config", QJsonObject{{"server_id", "local-1"}, {"device_id", device}},
                 session.accessToken)
            .object();
    const QJsonObject openvpn = profile.value("openvpn").toObject();
    // User name, password and expiry are generated, so the expected text takes them from the same
    // answer. This also shows that the config and the fields beside it agree. The device line
    // holds the record id, not "mac-1".
    const QString expected =
        u"id=local-1\nname=Loopback\nhost=127.0.0.1\nport=11194\nproto=tcp\nuser=%1\npass=%2\n"
        "expires=%3\ndevice=%4\n"_s.arg(openvpn.value("username").toString(), openvpn.value("password").toString(),
                                        profile.value("expires_at").toString(), device);
    QCOMPARE(openvpn.value("config").toString(), expected);
}

// Runs the tests with a QCoreApplication, which gives the network calls their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestControlPlaneDevices)
#include "test_controlplane_devices.moc"
