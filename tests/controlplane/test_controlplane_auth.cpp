// Authentication: keys, token grants, rotation, sign-out, sign-up with and without confirmation,
// mail links, user updates and recovery.
#include "control_plane_harness.h"
#include "jwt.h"

#include <QTest>
#include <QUrlQuery>

namespace {

// The link of the last mail sent to an address.
QString lastLink(ControlPlaneHarness& harness, const QString& to)
{
    // Each match overwrites the one before, so the last in the list wins. The address is compared
    // exactly, and with no such mail the link stays empty.
    QString link;
    for (const QJsonValue& mail : harness.test("GET", "/mails").object().value("mails").toArray()) {
        if (mail.toObject().value("to").toString() == to)
            link = mail.toObject().value("link").toString();
    }
    return link;
}

// A refresh grant with the token.
Answer refreshWith(ControlPlaneHarness& harness, const QString& refreshToken)
{
    // Returns the whole answer, not a Session, because several callers expect a refusal and check
    // its status and error code.
    return harness.api("POST", "/auth/v1/token?grant_type=refresh_token", QJsonObject{{"refresh_token", refreshToken}});
}

// The part of a link after the origin.
QString localPart(const QString& link, const QString& origin)
{
    // Cuts by length without comparing, so the link must begin with this origin. send() puts the
    // origin in front again.
    return link.mid(origin.size());
}

} // namespace

// Every test builds its own harness, so moved clocks, changed passwords and counted failures do
// not carry over to the next test or data row.
class TestControlPlaneAuth : public QObject {
    Q_OBJECT
private slots:
    void apiKeyIsChecked_data();
    void apiKeyIsChecked();
    void publishedDocumentsNeedNoKey_data();
    void publishedDocumentsNeedNoKey();
    void refreshTokensAreSingleUse();
    void spentTokenIsAcceptedOnceWithinTheReuseInterval();
    void repeatedWrongPasswordsAreLimited();
    void passwordChangeEndsTheOtherSessions();
    void signOutEndsTheSession();
    void expiredAccessTokenIsRefused();
    void passwordGrantRefusals_data();
    void passwordGrantRefusals();
    void instantSignUpStoresMetadataAndFreeTime();
    void confirmedSignUpWaitsForTheLink();
    void resendIsRateLimited();
    void unconfirmedSignUpAgainKeepsThePassword();
    void emailChangeWaitsForTheLink();
    void passwordAndNameUpdates();
    void recoveryRedirectsOnlyToAllowedOrigins_data();
    void recoveryRedirectsOnlyToAllowedOrigins();
    void recoveryPageSetsANewPassword();
};

void TestControlPlaneAuth::apiKeyIsChecked_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("status");
    const QByteArray otherSecret = "another-secret-of-at-least-thirty-two-characters";
    QTest::newRow("demo key") << QByteArray(demoPublicKey) << 200;
    QTest::newRow("missing") << QByteArray() << 401;
    QTest::newRow("not a JWT") << QByteArray("abc") << 401;
    // Well formed and with the right role, so the signature alone can be what gets it refused.
    QTest::newRow("signed with another secret") << controlplane::jwt::sign({{"role", "anon"}}, otherSecret) << 401;
    // The opposite case: the signature is right, but the role is not the one a public key carries.
    QTest::newRow("role is not anon") << controlplane::jwt::sign({{"role", "service_role"}}, controlplane::demoSecret)
                                      << 401;
    // exp counts seconds since 1970, so 1000 lies less than 17 minutes into that year.
    QTest::newRow("expired") << controlplane::jwt::sign({{"role", "anon"}, {"exp", 1000}}, controlplane::demoSecret)
                             << 401;
    // Index 40 lies just behind the first dot, at 36, and so in the payload; the unchanged
    // signature no longer fits. The constant itself is untouched, as the replacement works on a
    // copy.
    QTest::newRow("tampered payload") << QByteArray(demoPublicKey).replace(40, 2, "xx") << 401;
}

void TestControlPlaneAuth::apiKeyIsChecked()
{
    QFETCH(QByteArray, key);
    QFETCH(int, status);
    ControlPlaneHarness harness;
    QVERIFY(harness.started());
    QList<QPair<QByteArray, QByteArray>> headers;
    // For the "missing" row neither header is sent at all, which differs from sending empty ones.
    if (!key.isEmpty())
        headers = {{"apikey", key}, {"Authorization", "Bearer " + key}};
    // Covers the REST, auth and functions parts, with and without the /api prefix, since the key
    // has to be checked on each of these routes.
    for (const QString path : {"/api/rest/v1/plans?select=id", "/rest/v1/plans?select=id", "/api/auth/v1/user",
                               "/functions/v1/vpn-config"}) {
        const Answer answer = harness.send(path.contains("functions") ? "POST" : "GET", path, headers, "{}");
        if (status == 401) {
            QCOMPARE(answer.status, 401);
            // Compares the whole object, so an additional field fails too. The outer parentheses
            // keep the commas inside the braces from being taken as macro argument separators.
            QCOMPARE(answer.object(), (QJsonObject{{"message", "Invalid API key"}}));
        } else {
            // A good key does not promise a 200: a route may still answer 401 because the bearer
            // is no user's token. Only a 401 with the key's own message counts as a failure here.
            QVERIFY2(answer.status != 401 || answer.object().value("message") != "Invalid API key", qPrintable(path));
        }
    }
}

void TestControlPlaneAuth::publishedDocumentsNeedNoKey_data()
{
    // firstKey is a member the JSON body must contain; its value and its place among the others
    // are not checked.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("firstKey");
    QTest::newRow("published list") << "/endpoints.json"
                                    << "endpoints";
    QTest::newRow("health under /api") << "/api/__health"
                                       << "status";
    QTest::newRow("health of a bare origin") << "/healthz"
                                             << "status";
    QTest::newRow("manifest") << "/version.json"
                              << "windows";
}

void TestControlPlaneAuth::publishedDocumentsNeedNoKey()
{
    QFETCH(QString, path);
    QFETCH(QString, firstKey);
    ControlPlaneHarness harness;
    QVERIFY(harness.started());
    // No headers are passed, so neither an apikey nor a bearer goes out.
    const Answer answer = harness.send("GET", path);
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.object().contains(firstKey));
}

void TestControlPlaneAuth::refreshTokensAreSingleUse()
{
    ControlPlaneHarness harness;
    const Session first = harness.signInDemo();
    QVERIFY(!first.refreshToken.isEmpty());

    const Answer rotated = harness.api("POST", "/auth/v1/token?grant_type=refresh_token",
                                       QJsonObject{{"refresh_token", first.refreshToken}});
    QCOMPARE(rotated.status, 200);
    const QString second = rotated.object().value("refresh_token").toString();
    const QString secondAccess = rotated.object().value("access_token").toString();
    // A rotation must hand out a different token; if the same one came back, the checks on the
    // spent token below would mean nothing.
    QVERIFY(!second.isEmpty() && second != first.refreshToken);
    QCOMPARE(harness.api("GET", "/auth/v1/user", {}, secondAccess).status, 200);

    // The spent token again once the reuse interval is over: refused, and the session it
    // belongs to ends for every holder.
    QCOMPARE(harness.test("POST", "/clock", QJsonObject{{"advance_seconds", 11}}).status, 200);
    // The clock has moved 11 s, and the reuse interval is left at its default. The next test moves
    // it by 9 s and is still inside, so the two together pin the limit between those values.
    const Answer spent = harness.api("POST", "/auth/v1/token?grant_type=refresh_token",
                                     QJsonObject{{"refresh_token", first.refreshToken}});
    QCOMPARE(spent.status, 400);
    QCOMPARE(spent.object().value("error_code").toString(), "refresh_token_already_used");
    QCOMPARE(spent.object().value("msg").toString(), "Invalid Refresh Token: Already Used");
    // The second token was never used, and is refused all the same because its session has ended.
    const Answer afterReuse =
        harness.api("POST", "/auth/v1/token?grant_type=refresh_token", QJsonObject{{"refresh_token", second}});
    QCOMPARE(afterReuse.status, 400);
    // The access token has not expired either: the server looks at the session behind it and not
    // just at signature and expiry.
    QCOMPARE(harness.api("GET", "/auth/v1/user", {}, secondAccess).status, 401);

    // Another session of the same account is untouched.
    const Session other = harness.signInDemo();
    QCOMPARE(harness.api("GET", "/auth/v1/user", {}, other.accessToken).status, 200);
    // A token the server does not know gets its own code, so a client can tell it from one that
    // was already used.
    const Answer unknown =
        harness.api("POST", "/auth/v1/token?grant_type=refresh_token", QJsonObject{{"refresh_token", "never-issued"}});
    QCOMPARE(unknown.status, 400);
    QCOMPARE(unknown.object().value("error_code").toString(), "refresh_token_not_found");
}

void TestControlPlaneAuth::spentTokenIsAcceptedOnceWithinTheReuseInterval()
{
    ControlPlaneHarness harness;
    const Session first = harness.signInDemo();
    const Answer rotated = refreshWith(harness, first.refreshToken);
    QCOMPARE(rotated.status, 200);
    const QString current = rotated.object().value("refresh_token").toString();

    // The answer above never reached its holder, who asks again 9 s later: the session's
    // current tokens, not a rotation of their own.
    QCOMPARE(harness.test("POST", "/clock", QJsonObject{{"advance_seconds", 9}}).status, 200);
    // Still the first token, which the rotation above has spent.
    const Answer again = refreshWith(harness, first.refreshToken);
    QCOMPARE(again.status, 200);
    QCOMPARE(again.object().value("refresh_token").toString(), current);
    // The repeated answer has to be usable, so its access token is tried as well.
    QCOMPARE(harness.api("GET", "/auth/v1/user", {}, again.object().value("access_token").toString()).status, 200);

    // Once is all: a third use is a second holder, and the session ends.
    const Answer third = refreshWith(harness, first.refreshToken);
    QCOMPARE(third.status, 400);
    QCOMPARE(third.object().value("error_code").toString(), "refresh_token_already_used");
    // The holder of the current token is shut out too, which shows that the whole session ended
    // and not just the spent token.
    QCOMPARE(refreshWith(harness, current).status, 400);

    // After two rotations in a row, the first token still leads to the newest one.
    const Session other = harness.signInDemo();
    const QString second = refreshWith(harness, other.refreshToken).object().value("refresh_token").toString();
    const QString newest = refreshWith(harness, second).object().value("refresh_token").toString();
    // This token is two generations old by now. It is the first repeat of it and the clock has not
    // moved, so the answer carries the newest token, not the second one, which is itself spent.
    const Answer late = refreshWith(harness, other.refreshToken);
    QCOMPARE(late.status, 200);
    QCOMPARE(late.object().value("refresh_token").toString(), newest);
}

// Traces two counters through one run. Three wrong passwords for demo close that account, at 3 of
// 3, and bring the client to 3 of 5; one failure each for free and nobody bring it to 5, after
// which even the right password for free gets 429.
void TestControlPlaneAuth::repeatedWrongPasswordsAreLimited()
{
    auto options = ControlPlaneHarness::testOptions();
    options.signInFailuresPerAccount = 3;
    options.signInFailuresPerClient = 5;
    options.signInFailureWindowSeconds = 60;
    ControlPlaneHarness harness(options);
    QVERIFY(harness.started());
    // Used instead of harness.signIn because the status and the Retry-After header are needed.
    const auto signIn = [&](const QString& email, const QString& password) {
        return harness.api("POST", "/auth/v1/token?grant_type=password",
                           QJsonObject{{"email", email}, {"password", password}});
    };

    // Successes do not count; failures do, per account.
    QCOMPARE(signIn("demo@tolvarin.test", "demo-pass-2026").status, 200);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(signIn("demo@tolvarin.test", "wrong-pass").status, 400);
    // The password is right this time: once the limit is reached, it no longer helps.
    const Answer limited = signIn("demo@tolvarin.test", "demo-pass-2026");
    QCOMPARE(limited.status, 429);
    QCOMPARE(limited.object().value("error_code").toString(), "over_request_rate_limit");
    // The first failure leaves the window in 60 s (59 when a second boundary passed meanwhile).
    const int retryAfter = limited.header("Retry-After").toInt();
    QVERIFY2(retryAfter == 60 || retryAfter == 59, limited.header("Retry-After").constData());
    // Spelled differently, still the same account.
    QCOMPARE(signIn("Demo@Tolvarin.test", "demo-pass-2026").status, 429);

    // The address has two failures left before every account is closed to it.
    QCOMPARE(signIn("free@tolvarin.test", "wrong-pass").status, 400);
    // An address without an account counts against the client too. The two refused attempts with
    // 429 above did not: with them the client would already have stood at 5 and the answer to free
    // would have been 429, not 400.
    QCOMPARE(signIn("nobody@tolvarin.test", "wrong-pass").status, 400);
    const Answer byClient = signIn("free@tolvarin.test", "free-pass-2026");
    QCOMPARE(byClient.status, 429);

    // The window passes and the account answers again.
    QCOMPARE(harness.test("POST", "/clock", QJsonObject{{"advance_seconds", 45}}).status, 200);
    // 45 of the 60 seconds are over, so 15 remain, or 14 when a second boundary passed. The
    // refused attempts have not extended the window.
    const int later = signIn("demo@tolvarin.test", "demo-pass-2026").header("Retry-After").toInt();
    QVERIFY2(later == 15 || later == 14, QByteArray::number(later).constData());
    // 45 and 16 make 61 s, just past the window, so the failures counted for the account and for
    // the client have both run out.
    QCOMPARE(harness.test("POST", "/clock", QJsonObject{{"advance_seconds", 16}}).status, 200);
    QCOMPARE(signIn("demo@tolvarin.test", "demo-pass-2026").status, 200);
}

void TestControlPlaneAuth::passwordChangeEndsTheOtherSessions()
{
    ControlPlaneHarness harness;
    // Two sessions of the same account, so that the one making the change can be told from the
    // others.
    const Session changing = harness.signInDemo();
    const Session elsewhere = harness.signInDemo();
    const Answer changed =
        harness.api("PUT", "/auth/v1/user", QJsonObject{{"password", "a-new-pass-2026"}}, changing.accessToken);
    QCOMPARE(changed.status, 200);

    QCOMPARE(harness.api("GET", "/auth/v1/user", {}, changing.accessToken).status, 200);
    QCOMPARE(harness.api("GET", "/auth/v1/user", {}, elsewhere.accessToken).status, 401);
    // Access and refresh token of the other session are both dead, while the session that changed
    // the password keeps both.
    QCOMPARE(refreshWith(harness, elsewhere.refreshToken).status, 400);
    QCOMPARE(refreshWith(harness, changing.refreshToken).status, 200);
}

void TestControlPlaneAuth::signOutEndsTheSession()
{
    ControlPlaneHarness harness;
    const Session session = harness.signInDemo();
    // The same account again, to show that scope=local ends one session and leaves the account's
    // others alone.
    const Session otherDevice = harness.signInDemo();
    QCOMPARE(harness.api("POST", "/auth/v1/logout?scope=local", {}, session.accessToken).status, 204);

    const Answer user = harness.api("GET", "/auth/v1/user", {}, session.accessToken);
    QCOMPARE(user.status, 401);
    QCOMPARE(user.object().value("error_code").toString(), "bad_jwt");
    // Only the prefix is fixed; the reason after the colon is left open.
    QVERIFY(user.object().value("msg").toString().startsWith("invalid JWT: "));
    // The REST side must notice the ended session as well, though the token's signature and expiry
    // are still good.
    QCOMPARE(harness.api("GET", "/rest/v1/devices?select=id", {}, session.accessToken).status, 401);
    QCOMPARE(harness
                 .api("POST", "/auth/v1/token?grant_type=refresh_token",
                      QJsonObject{{"refresh_token", session.refreshToken}})
                 .status,
             400);
    // A second sign-out with the dead token counts as done for the client (401).
    QCOMPARE(harness.api("POST", "/auth/v1/logout?scope=local", {}, session.accessToken).status, 401);
    QCOMPARE(harness.api("GET", "/auth/v1/user", {}, otherDevice.accessToken).status, 200);
}

void TestControlPlaneAuth::expiredAccessTokenIsRefused()
{
    auto options = ControlPlaneHarness::testOptions();
    // A short lifetime with a round number, so that expires_in can be checked exactly and one
    // clock step passes it.
    options.accessTokenTtlSeconds = 120;
    ControlPlaneHarness harness(options);
    const Answer signedIn = harness.api("POST", "/auth/v1/token?grant_type=password",
                                        QJsonObject{{"email", "demo@tolvarin.test"}, {"password", "demo-pass-2026"}});
    const QJsonObject session = signedIn.object();
    QCOMPARE(session.value("expires_in").toInt(), 120);
    const QString access = session.value("access_token").toString();
    // Verified against the real time, before the test clock is moved. It also shows that access
    // tokens are signed with the same secret as the demo key.
    const auto claims =
        controlplane::jwt::verify(access.toLatin1(), controlplane::demoSecret, QDateTime::currentSecsSinceEpoch());
    QVERIFY(claims.valid);
    QCOMPARE(claims.claims.value("role").toString(), "authenticated");
    QCOMPARE(claims.claims.value("sub").toString(), demoUserId);
    QCOMPARE(claims.claims.value("email").toString(), "demo@tolvarin.test");
    QCOMPARE(claims.claims.value("aud").toString(), "authenticated");
    QVERIFY(!claims.claims.value("session_id").toString().isEmpty());
    // The claim and the answer's expires_at must name the same second, or a client would refresh
    // too early or too late. JSON numbers arrive as doubles, hence the casts.
    QCOMPARE(qint64(claims.claims.value("exp").toDouble()), qint64(session.value("expires_at").toDouble()));

    // One second more than the lifetime of 120. This moves the server's clock, not that of the
    // test process.
    QCOMPARE(harness.test("POST", "/clock", QJsonObject{{"advance_seconds", 121}}).status, 200);
    const Answer user = harness.api("GET", "/auth/v1/user", {}, access);
    QCOMPARE(user.status, 401);
    QVERIFY(user.object().value("msg").toString().contains("expired"));
    // The REST side reports the same expiry in another shape: a member named message with a fixed
    // text, where the auth side uses msg.
    const Answer rest = harness.api("GET", "/rest/v1/devices?select=id", {}, access);
    QCOMPARE(rest.status, 401);
    QCOMPARE(rest.object().value("message").toString(), "JWT expired");
    // The refresh token outlives the access token, so the session can go on without a new sign-in.
    const Answer refreshed = harness.api("POST", "/auth/v1/token?grant_type=refresh_token",
                                         QJsonObject{{"refresh_token", session.value("refresh_token")}});
    QCOMPARE(refreshed.status, 200);
    QCOMPARE(harness.api("GET", "/auth/v1/user", {}, refreshed.object().value("access_token").toString()).status, 200);
}

// The columns are the credentials and the expected refusal; an empty errorCode marks a row that
// must succeed.
void TestControlPlaneAuth::passwordGrantRefusals_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << "demo@tolvarin.test"
                                    << "nope-nope"
                                    << "invalid_credentials"
                                    << "Invalid login credentials";
    // Same code and text as for a wrong password, so the answer does not tell whether an account
    // exists.
    QTest::newRow("unknown address") << "nobody@tolvarin.test"
                                     << "demo-pass-2026"
                                     << "invalid_credentials"
                                     << "Invalid login credentials";
    QTest::newRow("unconfirmed") << "pending@tolvarin.test"
                                 << "pending-pass-2026"
                                 << "email_not_confirmed"
                                 << "Email not confirmed";
    // The missing confirmation is mentioned only to someone who has the right password; otherwise
    // the general refusal applies.
    QTest::newRow("unconfirmed, wrong password") << "pending@tolvarin.test"
                                                 << "wrong-pass"
                                                 << "invalid_credentials"
                                                 << "Invalid login credentials";
    QTest::newRow("address in capitals") << "DEMO@tolvarin.test"
                                         << "demo-pass-2026" << QString() << QString();
}

void TestControlPlaneAuth::passwordGrantRefusals()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, errorCode);
    QFETCH(QString, message);
    ControlPlaneHarness harness;
    // Created for every row, though just two of them sign in with it. The test API is needed
    // because an account made there can be left unconfirmed.
    harness.test(
        "POST", "/users",
        QJsonObject{{"email", "pending@tolvarin.test"}, {"password", "pending-pass-2026"}, {"confirmed", false}});
    const Answer answer = harness.api("POST", "/auth/v1/token?grant_type=password",
                                      QJsonObject{{"email", email}, {"password", password}});
    if (errorCode.isEmpty()) {
        QCOMPARE(answer.status, 200);
        return;
    }
    QCOMPARE(answer.status, 400);
    QCOMPARE(answer.object(), (QJsonObject{{"code", 400}, {"error_code", errorCode}, {"msg", message}}));
}

void TestControlPlaneAuth::instantSignUpStoresMetadataAndFreeTime()
{
    ControlPlaneHarness harness;
    // The address has blanks around it and mixed case on purpose: it must be stored trimmed and in
    // lower case. The default of confirmSignups applies, under which the answer already carries
    // tokens.
    const Answer signedUp =
        harness.api("POST", "/auth/v1/signup",
                    QJsonObject{{"email", " New.User@Tolvarin.test "},
                                {"password", "secret-1"},
                                {"data", QJsonObject{{"name", "Ann"}, {"device_fingerprint", "fp-1"}}},
                                {"code_challenge", "abc"},
                                {"code_challenge_method", "s256"}});
    QCOMPARE(signedUp.status, 200);
    const QJsonObject user = signedUp.object().value("user").toObject();
    QCOMPARE(user.value("email").toString(), "new.user@tolvarin.test");
    QCOMPARE(user.value("user_metadata").toObject(), (QJsonObject{{"name", "Ann"}, {"device_fingerprint", "fp-1"}}));
    const QString access = signedUp.object().value("access_token").toString();
    const QJsonArray entitlement = harness.api("GET", "/rest/v1/my_entitlement?select=*", {}, access).array();
    QCOMPARE(entitlement.size(), 1);
    const QDateTime freeUntil =
        QDateTime::fromString(entitlement[0].toObject().value("expires_at").toString(), Qt::ISODate);
    // 72 hours are 259200 s. The expiry was set by the server a moment earlier, so a minute of
    // difference is allowed in either direction.
    QVERIFY(qAbs(QDateTime::currentDateTimeUtc().secsTo(freeUntil) - 72 * 3600) < 60);
    // The free time shows up as an entitlement and not as a subscription.
    QCOMPARE(harness.api("GET", "/rest/v1/my_active_subscription?select=*", {}, access).array().size(), 0);

    // Sends the cleaned-up spelling, so the refusal also shows that the account was stored under
    // it.
    const Answer again = harness.api("POST", "/auth/v1/signup",
                                     QJsonObject{{"email", "new.user@tolvarin.test"}, {"password", "secret-2"}});
    QCOMPARE(again.status, 422);
    QCOMPARE(again.object().value("error_code").toString(), "user_already_exists");
    const Answer invalid =
        harness.api("POST", "/auth/v1/signup", QJsonObject{{"email", "not-an-address"}, {"password", "secret-2"}});
    QCOMPARE(invalid.status, 400);
}

void TestControlPlaneAuth::confirmedSignUpWaitsForTheLink()
{
    auto options = ControlPlaneHarness::testOptions();
    options.confirmSignups = true;
    ControlPlaneHarness harness(options);
    const QJsonObject credentials{{"email", "ann@tolvarin.test"}, {"password", "secret-1"}};
    const Answer signedUp = harness.api("POST", "/auth/v1/signup", credentials);
    QCOMPARE(signedUp.status, 200);
    // Without confirmation the answer is the bare user, with email at the top level and not under
    // "user", and no tokens.
    QVERIFY(!signedUp.object().contains("access_token"));
    QCOMPARE(signedUp.object().value("email").toString(), "ann@tolvarin.test");
    QVERIFY(!signedUp.object().contains("email_confirmed_at"));

    // The password is right; only the confirmation is missing.
    const Answer early = harness.api("POST", "/auth/v1/token?grant_type=password", credentials);
    QCOMPARE(early.object().value("error_code").toString(), "email_not_confirmed");

    const QString link = lastLink(harness, "ann@tolvarin.test");
    QVERIFY2(link.startsWith(harness.origin() + "/auth/v1/verify?"), qPrintable(link));
    // Opening the link is what confirms the address. The request carries no key, as it would come
    // from a mail program or browser.
    const Answer opened = harness.send("GET", localPart(link, harness.origin()));
    QCOMPARE(opened.status, 200);
    QVERIFY(opened.header("Content-Type").startsWith("text/html"));
    QCOMPARE(harness.send("GET", localPart(link, harness.origin())).status, 400); // used up

    const Answer signedIn = harness.api("POST", "/auth/v1/token?grant_type=password", credentials);
    QCOMPARE(signedIn.status, 200);
    // Set by the link: the same field was absent from the sign-up answer above.
    QVERIFY(signedIn.object().value("user").toObject().contains("email_confirmed_at"));
    QCOMPARE(harness.send("GET", "/auth/v1/verify?type=signup&token=forged").status, 400);
}

void TestControlPlaneAuth::resendIsRateLimited()
{
    auto options = ControlPlaneHarness::testOptions();
    options.confirmSignups = true;
    ControlPlaneHarness harness(options);
    QCOMPARE(
        harness.api("POST", "/auth/v1/signup", QJsonObject{{"email", "ann@tolvarin.test"}, {"password", "secret-1"}})
            .status,
        200);
    const QJsonObject resend{{"email", "ann@tolvarin.test"}, {"type", "signup"}};
    // The mail sent at sign-up has started the interval, so even the first resend comes too soon.
    const Answer tooSoon = harness.api("POST", "/auth/v1/resend", resend);
    QCOMPARE(tooSoon.status, 429);
    QCOMPARE(tooSoon.object().value("error_code").toString(), "over_email_send_rate_limit");
    QCOMPARE(tooSoon.object().value("code").toInt(), 429);

    // emailIntervalSeconds is left at its default here, and 61 s is enough to pass it.
    harness.test("POST", "/clock", QJsonObject{{"advance_seconds", 61}});
    const Answer later = harness.api("POST", "/auth/v1/resend", resend);
    QCOMPARE(later.status, 200);
    QCOMPARE(later.object(), QJsonObject());
    // One mail from the sign-up and one from the second resend; the refused resend must not have
    // sent any.
    QCOMPARE(harness.test("GET", "/mails").object().value("mails").toArray().size(), 2);
    // Recovery mails count against the same interval.
    const Answer recovery = harness.api("POST", "/auth/v1/recover", QJsonObject{{"email", "ann@tolvarin.test"}});
    QCOMPARE(recovery.status, 429);
    QCOMPARE(recovery.object().value("error_code").toString(), "over_email_send_rate_limit");

    // Unknown and confirmed addresses get the same answer and no mail.
    QCOMPARE(harness.api("POST", "/auth/v1/resend", QJsonObject{{"email", "nobody@tolvarin.test"}, {"type", "signup"}})
                 .status,
             200);
    // This address is already confirmed, so there is nothing to resend, but the answer does not
    // say so.
    QCOMPARE(
        harness.api("POST", "/auth/v1/resend", QJsonObject{{"email", "demo@tolvarin.test"}, {"type", "signup"}}).status,
        200);
    QCOMPARE(harness.test("GET", "/mails").object().value("mails").toArray().size(), 2);
}

void TestControlPlaneAuth::unconfirmedSignUpAgainKeepsThePassword()
{
    auto options = ControlPlaneHarness::testOptions();
    options.confirmSignups = true;
    // Without an interval, the second sign-up is not held up by the mail of the first.
    options.emailIntervalSeconds = 0;
    ControlPlaneHarness harness(options);
    harness.api("POST", "/auth/v1/signup", QJsonObject{{"email", "ann@tolvarin.test"}, {"password", "first-pass"}});
    const Answer again =
        harness.api("POST", "/auth/v1/signup", QJsonObject{{"email", "ann@tolvarin.test"}, {"password", "other-pass"}});
    // Not the user_already_exists that a confirmed account gets: as long as the address is
    // unconfirmed, signing up again is accepted, still without tokens.
    QCOMPARE(again.status, 200);
    QVERIFY(!again.object().contains("access_token"));
    const QString link = lastLink(harness, "ann@tolvarin.test");
    QCOMPARE(harness.send("GET", localPart(link, harness.origin())).status, 200);
    // Tried after the link was opened, and the order matters: before it, the right password would
    // be refused with 400 as well, and this check would prove nothing.
    QCOMPARE(harness
                 .api("POST", "/auth/v1/token?grant_type=password",
                      QJsonObject{{"email", "ann@tolvarin.test"}, {"password", "other-pass"}})
                 .status,
             400);
    QCOMPARE(harness
                 .api("POST", "/auth/v1/token?grant_type=password",
                      QJsonObject{{"email", "ann@tolvarin.test"}, {"password", "first-pass"}})
                 .status,
             200);
}

void TestControlPlaneAuth::emailChangeWaitsForTheLink()
{
    ControlPlaneHarness harness;
    const Session session = harness.signInDemo();
    // An address that belongs to another account is refused at once, before any mail or link.
    const Answer taken =
        harness.api("PUT", "/auth/v1/user", QJsonObject{{"email", "free@tolvarin.test"}}, session.accessToken);
    QCOMPARE(taken.status, 422);
    QCOMPARE(taken.object().value("error_code").toString(), "email_exists");

    const Answer pending =
        harness.api("PUT", "/auth/v1/user", QJsonObject{{"email", "demo.new@tolvarin.test"}}, session.accessToken);
    QCOMPARE(pending.status, 200);
    // Until the link is opened, email stays the old address and new_email holds the one that is
    // waiting.
    QCOMPARE(pending.object().value("email").toString(), "demo@tolvarin.test");
    QCOMPARE(pending.object().value("new_email").toString(), "demo.new@tolvarin.test");
    QCOMPARE(harness.signInDemo().accessToken.isEmpty(), false); // the old address still signs in

    // The mail goes to the new address, since that is the one to be proven.
    const QString link = lastLink(harness, "demo.new@tolvarin.test");
    QVERIFY(link.contains("type=email_change"));
    QCOMPARE(harness.send("GET", localPart(link, harness.origin())).status, 200);
    // Uses the access token from before the change, so the session has survived it.
    const QJsonObject user = harness.api("GET", "/auth/v1/user", {}, session.accessToken).object();
    QCOMPARE(user.value("email").toString(), "demo.new@tolvarin.test");
    QVERIFY(!user.contains("new_email"));
    // The same user id and the old password: the account was renamed, not replaced.
    QCOMPARE(harness.signIn("demo.new@tolvarin.test", "demo-pass-2026").userId, demoUserId);
}

void TestControlPlaneAuth::passwordAndNameUpdates()
{
    ControlPlaneHarness harness;
    const Session session = harness.signInDemo();
    const Answer weak = harness.api("PUT", "/auth/v1/user", QJsonObject{{"password", "12345"}}, session.accessToken);
    QCOMPARE(weak.status, 422);
    QCOMPARE(weak.object().value("error_code").toString(), "weak_password");
    // Setting the current password again is refused with a code of its own, different from that
    // for a weak one.
    const Answer same =
        harness.api("PUT", "/auth/v1/user", QJsonObject{{"password", "demo-pass-2026"}}, session.accessToken);
    QCOMPARE(same.status, 422);
    QCOMPARE(same.object().value("error_code").toString(), "same_password");

    QCOMPARE(harness.api("PUT", "/auth/v1/user", QJsonObject{{"password", "changed-pass"}}, session.accessToken).status,
             200);
    // signIn returns empty tokens when refused, so this shows that the old password is gone. The
    // warning it logs is expected.
    QVERIFY(harness.signIn("demo@tolvarin.test", "demo-pass-2026").accessToken.isEmpty());
    QVERIFY(!harness.signIn("demo@tolvarin.test", "changed-pass").accessToken.isEmpty());

    const Answer named = harness.api("PUT", "/auth/v1/user",
                                     QJsonObject{{"data", QJsonObject{{"name", "Bea"}, {"device_fingerprint", "fp"}}}},
                                     session.accessToken);
    QCOMPARE(named.object().value("user_metadata").toObject(),
             (QJsonObject{{"name", "Bea"}, {"device_fingerprint", "fp"}}));
    // The data is merged into the stored metadata: a null removes its key, and name, which is not
    // mentioned, stays.
    const Answer removed =
        harness.api("PUT", "/auth/v1/user",
                    QJsonObject{{"data", QJsonObject{{"device_fingerprint", QJsonValue::Null}}}}, session.accessToken);
    QCOMPARE(removed.object().value("user_metadata").toObject(), (QJsonObject{{"name", "Bea"}}));
    // Metadata that is not an object is a malformed request, hence 400 and not the 422 of the
    // refused passwords.
    QCOMPARE(harness.api("PUT", "/auth/v1/user", QJsonObject{{"data", "x"}}, session.accessToken).status, 400);
}

void TestControlPlaneAuth::recoveryRedirectsOnlyToAllowedOrigins_data()
{
    QTest::addColumn<QString>("redirectTo");
    QTest::addColumn<bool>("honoured");
    // The port is not known until the harness runs, so the test function replaces {origin} itself.
    QTest::newRow("the site's /auth page") << "{origin}/auth" << true;
    QTest::newRow("an allowed origin") << "https://downloads.tolvarin.test/auth" << true;
    QTest::newRow("a foreign origin") << "https://evil.example/steal" << false;
    QTest::newRow("a script URL") << "javascript:alert(1)" << false;
    QTest::newRow("none") << "" << false;
}

void TestControlPlaneAuth::recoveryRedirectsOnlyToAllowedOrigins()
{
    QFETCH(QString, redirectTo);
    QFETCH(bool, honoured);
    auto options = ControlPlaneHarness::testOptions();
    // The site's own origin is not listed, and its row must be honoured nevertheless.
    options.redirectAllowList = {"https://downloads.tolvarin.test"};
    ControlPlaneHarness harness(options);
    redirectTo.replace("{origin}", harness.origin());

    QUrlQuery query;
    // Percent-encoded so that the colon and slashes of the inner address arrive as part of one
    // value. In the "none" row the parameter is left out altogether.
    if (!redirectTo.isEmpty())
        query.addQueryItem("redirect_to", QString::fromLatin1(QUrl::toPercentEncoding(redirectTo)));
    const Answer accepted = harness.api("POST", "/auth/v1/recover?" + query.toString(QUrl::FullyEncoded),
                                        QJsonObject{{"email", "demo@tolvarin.test"}});
    // A redirect that is not honoured does not fail the request; the difference shows when the
    // link is opened.
    QCOMPARE(accepted.status, 200);
    QCOMPARE(accepted.object(), QJsonObject());
    const QString link = lastLink(harness, "demo@tolvarin.test");
    QVERIFY(link.contains("type=recovery"));

    const Answer opened = harness.send("GET", localPart(link, harness.origin()));
    QCOMPARE(opened.status, 303);
    const QUrl location(QString::fromUtf8(opened.header("Location")));
    // Whatever is not honoured falls back to the site's own page: for the foreign origin the user
    // lands on /auth of this harness and the tokens do not go elsewhere.
    const QString expectedTarget = honoured ? redirectTo : harness.origin() + "/auth";
    // The fragment is cut off for the comparison because it carries tokens that differ on every
    // run.
    QCOMPARE(location.toString(QUrl::RemoveFragment), expectedTarget);
    // The fragment is laid out like a query string. Browsers do not send it to the server, so the
    // tokens stay with the page that opens.
    const QUrlQuery fragment(location.fragment());
    QCOMPARE(fragment.queryItemValue("type"), "recovery");
    const QString access = fragment.queryItemValue("access_token");
    // Proves that the token is live and belongs to the account the mail was requested for.
    QCOMPARE(harness.api("GET", "/auth/v1/user", {}, access).object().value("id").toString(), demoUserId);

    // Unknown addresses get the same answer, and no mail.
    const int mails = harness.test("GET", "/mails").object().value("mails").toArray().size();
    // Compared with the count taken before, as the recovery above has already sent a mail.
    QCOMPARE(harness.api("POST", "/auth/v1/recover", QJsonObject{{"email", "nobody@tolvarin.test"}}).status, 200);
    QCOMPARE(harness.test("GET", "/mails").object().value("mails").toArray().size(), mails);
}

void TestControlPlaneAuth::recoveryPageSetsANewPassword()
{
    ControlPlaneHarness harness;
    const Session before = harness.signInFree(); // perhaps whoever learnt the old password
    harness.api("POST", "/auth/v1/recover", QJsonObject{{"email", "free@tolvarin.test"}});
    // The redirect is not followed; its Location supplies the access token that the page would
    // read from its fragment.
    const Answer opened = harness.send("GET", localPart(lastLink(harness, "free@tolvarin.test"), harness.origin()));
    const QUrl location(QString::fromUtf8(opened.header("Location")));
    const QString access = QUrlQuery(location.fragment()).queryItemValue("access_token");

    const Answer page = harness.send("GET", "/auth");
    QCOMPARE(page.status, 200);
    // The relative action resolves to /auth again when the page is opened there.
    QVERIFY(page.body.contains("<form method=\"post\" action=\"auth\""));
    // Built the way a browser would submit it, with the token percent-encoded so that no character
    // in it can break the form apart.
    const QByteArray form = "access_token=" + QUrl::toPercentEncoding(access) + "&password=renewed-pass";
    const Answer saved = harness.send("POST", "/auth", {{"Content-Type", "application/x-www-form-urlencoded"}}, form);
    QCOMPARE(saved.status, 200);
    // Setting the password through the page ends sessions opened before it, as a change through
    // the API does for the others.
    QCOMPARE(harness.api("GET", "/auth/v1/user", {}, before.accessToken).status, 401);
    QVERIFY(!harness.signIn("free@tolvarin.test", "renewed-pass").accessToken.isEmpty());
    // The form takes no API key, so the access token is the only proof it has; a made-up one must
    // be refused.
    const Answer forged = harness.send("POST", "/auth", {{"Content-Type", "application/x-www-form-urlencoded"}},
                                       "access_token=forged&password=stolen-pass");
    QCOMPARE(forged.status, 401);
}

// Needs no GUI: the network client and the harness work with a core application's event loop.
QTEST_GUILESS_MAIN(TestControlPlaneAuth)
#include "test_controlplane_auth.moc"
