// AuthService against the local control plane: sign-up with and without the device identity,
// refusals shown as the service words them, sign-out that forgets the session whatever the
// answer, and the PKCE and redirect fields on the wire.
#include "build_settings.h"
#include "l10n/app_localizations.h"
#include "service_test_support.h"
#include "services/auth_service.h"
#include "services/console_service.h"
#include "services/device_identity.h"
#include "startup.h"
#include "support/task_helpers.h"

#include <stdexcept>

using namespace service_test;
using namespace Qt::StringLiterals;

namespace {
// Answers at once with a device whose id is the only part a test chooses. The id is handed on
// exactly as given, blanks included, so any trimming seen in a sign-up request was done on the way
// from here to the wire.
class AnsweringResolver final : public DeviceIdentityResolver {
public:
    explicit AnsweringResolver(QString id)
        : m_id(std::move(id))
    {
    }
    QCoro::Task<DeviceIdentity> resolve() override { co_return DeviceIdentity{m_id, u"Mac"_s, u"macos"_s, u"test"_s}; }

private:
    QString m_id;
};

// Fails when the identity is awaited. Sign-up must go through regardless, just without a
// fingerprint.
class ThrowingResolver final : public DeviceIdentityResolver {
public:
    QCoro::Task<DeviceIdentity> resolve() override
    {
        // Thrown inside a coroutine, the exception is kept in the task and surfaces where the task
        // is awaited. The co_return below is never reached, but it is what makes this function a
        // coroutine; without it the exception would leave the plain call to resolve() instead.
        throw std::runtime_error("the host channel failed");
        co_return DeviceIdentity{};
    }
};

// How the device identity behaves in a row. With blank there is a resolver whose id is only
// spaces; with none the service gets a null resolver.
enum class Identity { answers, blank, throws, none };
} // namespace

// Lets the enum travel as a test data column. The macro specialises a template, so it has to stand
// outside the unnamed namespace and before the first column of this type.
Q_DECLARE_METATYPE(Identity)

class TestAuthService : public QObject {
    Q_OBJECT
private slots:
    // Both control planes run for the whole test case and are only reset between tests. Whether
    // sign-up needs an e-mail confirmation is fixed by a start argument, which is why there are
    // two processes and not one that is switched over.
    void initTestCase()
    {
        m_server = std::make_unique<ControlPlaneProcess>();
        m_confirming = std::make_unique<ControlPlaneProcess>(QStringList{u"--confirm-signups"_s});
        QVERIFY(started(m_server));
        QVERIFY(started(m_confirming));
    }

    // Qt Test calls this before each data row, not just once per test function. The language has
    // to be put back because rows of the refusal test leave it at Chinese, and the resets keep one
    // row's faults and accounts from the next.
    void init()
    {
        AppLocalizations::instance()->setLanguage(u"en"_s);
        m_machine = std::make_unique<FakeMachine>();
        m_server->reset();
        m_confirming->reset();
    }

    // The client goes before the fake machine, because its session is kept in that machine's
    // secure store.
    void cleanup()
    {
        m_client.reset();
        m_machine.reset();
    }

    void cleanupTestCase()
    {
        m_server.reset();
        m_confirming.reset();
    }

    // Only the rows whose resolver answers expect a fingerprint. The others check that a blank,
    // failing or absent identity does not stop the sign-up, in either confirmation mode for the
    // failing one.
    void signUp_data()
    {
        QTest::addColumn<bool>("confirming");
        QTest::addColumn<Identity>("identity");
        QTest::addColumn<QString>("fingerprint"); // empty: none may be sent

        QTest::newRow("instant, with identity") << false << Identity::answers << u"device-0001"_s;
        QTest::newRow("confirmation needed, with identity") << true << Identity::answers << u"device-0001"_s;
        QTest::newRow("identity blank") << false << Identity::blank << QString();
        QTest::newRow("identity throws") << false << Identity::throws << QString();
        QTest::newRow("no identity provider") << false << Identity::none << QString();
        QTest::newRow("confirmation needed, identity throws") << true << Identity::throws << QString();
    }

    void signUp()
    {
        QFETCH(bool, confirming);
        QFETCH(Identity, identity);
        QFETCH(QString, fingerprint);
        ControlPlaneProcess& server = confirming ? *m_confirming : *m_server;
        BackendClient& client = clientFor(server);

        // Blanks in front and a blank and newline behind, while the rows expect "device-0001": the
        // request must carry the trimmed id.
        AnsweringResolver answering(u"  device-0001 \n"_s);
        AnsweringResolver blank(u"   "_s);
        ThrowingResolver throwing;
        // The cast gives the last two branches the base pointer type. Without it the inner
        // expression would be a ThrowingResolver pointer, which has no common type with the
        // AnsweringResolver pointers of the outer branches, and the chain would not compile.
        DeviceIdentityResolver* resolver = identity == Identity::answers ? &answering
                                           : identity == Identity::blank ? &blank
                                           : identity == Identity::throws
                                               ? static_cast<DeviceIdentityResolver*>(&throwing)
                                               : nullptr;
        AuthService auth(&client, resolver);
        const QString email = u"new.user@tolvarin.test"_s;
        const QVariantMap result = await(auth.registerUser(email, u"New User"_s, u"long-enough-1"_s));

        // An account that still needs confirming has no session, so the result carries the address
        // and a flag instead of a token. Comparing the complete map also proves that no token
        // slipped in beside them.
        if (confirming) {
            QCOMPARE(result, (QVariantMap{{u"needsEmailConfirmation"_s, true}, {u"email"_s, email}}));
            QVERIFY(!await(auth.isLoggedIn()));
        } else {
            QCOMPARE(result.keys(), QStringList{u"token"_s});
            QVERIFY(!result.value(u"token"_s).toString().isEmpty());
            QVERIFY(await(auth.isLoggedIn()));
            QCOMPARE(auth.currentUserEmail(), std::optional<QString>(email));
            QCOMPARE(auth.currentUserName(), std::optional<QString>(u"New User"_s));
        }

        const QJsonObject body = lastBodyTo(server, u"/auth/v1/signup"_s);
        const QJsonObject data = body.value(u"data"_s).toObject();
        QCOMPARE(data.value(u"name"_s).toString(), u"New User"_s);
        // The key itself must be absent. Comparing its value with an empty text would also pass if
        // the service sent an empty or null fingerprint.
        if (fingerprint.isEmpty())
            QVERIFY2(!data.contains(u"device_fingerprint"_s), qPrintable(QJsonDocument(data).toJson()));
        else
            QCOMPARE(data.value(u"device_fingerprint"_s).toString(), fingerprint);
        QCOMPARE(body.value(u"code_challenge_method"_s).toString(), u"s256"_s);
        QVERIFY(!body.value(u"code_challenge"_s).toString().isEmpty());
    }

    // A refusal reaches the screen as the catalogue's text for its code, in the chosen language,
    // with the code beside it; the service's own words stay in the log. Answers without a
    // session get this service's texts.
    void refusalsAndOtherFailures_data()
    {
        // An empty fault leaves the answer to the control plane's own rules; otherwise the fault
        // replaces the answer of the named route. The record is compared as a whole map, so an
        // extra or missing key fails the row.
        QTest::addColumn<QJsonObject>("fault"); // empty: none
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QVariantMap>("record");

        const auto refusal = [](const QString& message, const QString& code) {
            return QVariantMap{{u"message"_s, message}, {u"code"_s, code}};
        };
        // A wrong password and an unknown address carry the same code, so the texts shown do not
        // tell whether an account exists.
        QTest::newRow("wrong password") << QJsonObject() << u"login"_s << demoEmail << u"wrong-password"_s << u"en"_s
                                        << refusal(u"Invalid login credentials"_s, u"invalid_credentials"_s);
        QTest::newRow("unknown address, in Chinese")
            << QJsonObject() << u"login"_s << u"nobody@tolvarin.test"_s << demoPassword << u"zh"_s
            << refusal(u"邮箱或密码不正确"_s, u"invalid_credentials"_s);
        QTest::newRow("weak password") << QJsonObject() << u"register"_s << u"weak@tolvarin.test"_s << u"abc"_s
                                       << u"en"_s
                                       << refusal(u"Password should be at least 6 characters."_s, u"weak_password"_s);
        QTest::newRow("existing account, in Chinese")
            << QJsonObject() << u"register"_s << demoEmail << u"another-pass-1"_s << u"zh"_s
            << refusal(u"该邮箱已注册"_s, u"user_already_exists"_s);
        // The body has a number under "code" and a text under "error_code". The record must carry
        // the text: reading "code" first would give 429 and miss the catalogue entry.
        QTest::newRow("resend rate limited")
            << QJsonObject{{u"route"_s, u"/auth/v1/resend"_s},
                           {u"status"_s, 429},
                           {u"body"_s, QJsonObject{{u"code"_s, 429},
                                                   {u"error_code"_s, u"over_email_send_rate_limit"_s},
                                                   {u"msg"_s, u"Email rate limit exceeded"_s}}}}
            << u"resend"_s << freeEmail << QString() << u"en"_s
            << refusal(u"Too many attempts. Please wait a moment and try again."_s, u"over_email_send_rate_limit"_s);
        QTest::newRow("an unknown code: the generic text")
            << QJsonObject{{u"route"_s, u"/auth/v1/token"_s},
                           {u"status"_s, 400},
                           {u"body"_s, QJsonObject{{u"error_code"_s, u"never_heard_of"_s}, {u"msg"_s, u"Odd"_s}}}}
            << u"login"_s << demoEmail << demoPassword << u"zh"_s
            << refusal(u"出现错误，请重试。"_s, u"never_heard_of"_s);
        // With no code in the answer, the record has no "code" key at all, and the service's own
        // sentence must not show up in its place.
        QTest::newRow("no code, words only: the generic text")
            << QJsonObject{{u"route"_s, u"/auth/v1/recover"_s},
                           {u"status"_s, 400},
                           {u"body"_s, QJsonObject{{u"error_description"_s, u"Recovery is switched off"_s}}}}
            << u"reset"_s << freeEmail << QString() << u"en"_s
            << QVariantMap{{u"message"_s, u"Something went wrong. Please try again."_s}};
        // Status 200 passes as a success, yet the empty object holds no session to store. That has
        // to end as a failure with a message, not as an empty token.
        QTest::newRow("sign-in answered without a session")
            << QJsonObject{{u"route"_s, u"/auth/v1/token"_s}, {u"status"_s, 200}, {u"body"_s, QJsonObject()}}
            << u"login"_s << demoEmail << demoPassword << u"en"_s << QVariantMap{{u"message"_s, u"Login failed"_s}};
        QTest::newRow("sign-up answered with neither session nor user")
            << QJsonObject{{u"route"_s, u"/auth/v1/signup"_s}, {u"status"_s, 200}, {u"body"_s, QJsonObject()}}
            << u"register"_s << u"odd@tolvarin.test"_s << u"long-enough-1"_s << u"zh"_s
            << QVariantMap{{u"message"_s, u"注册失败"_s}};
    }

    void refusalsAndOtherFailures()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, operation);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, language);
        QFETCH(QVariantMap, record);
        if (!fault.isEmpty())
            m_server->addFault(fault);
        // The record holds finished text, so the language has to be set before the operation
        // builds it.
        AppLocalizations::instance()->setLanguage(language);
        AuthService auth(&clientFor(*m_server));
        QCOMPARE(run(auth, operation, email, password), record);
        // Holds for every row, also for the register ones and for the 200 answers: no failure may
        // leave a session behind.
        QVERIFY(!await(auth.isLoggedIn()));
    }

    // Without an answer there is no code to look up, so the record is a message alone, and the
    // text speaks of the network instead of the credentials.
    void unreachableServiceGivesTheErrorText()
    {
        m_server->addFault({{u"route"_s, u"/auth/v1/token"_s}, {u"drop"_s, true}});
        AuthService auth(&clientFor(*m_server));
        const QVariantMap result = await(auth.login(demoEmail, demoPassword));
        QCOMPARE(result,
                 (QVariantMap{{u"message"_s, u"Network error. Please check your connection and try again."_s}}));
    }

    // Uses a client that exists but was never initialised. The four operations must return a
    // record, logout must complete quietly, and the user fields must be absent, not empty texts.
    void withoutABackendEverythingIsNotConfigured()
    {
        BackendClient never(fastOptions(m_dir.path())); // created, never initialised
        AuthService auth(&never);
        const QVariantMap notConfigured{{u"message"_s, u"Backend is not configured."_s}};
        for (const QString& operation : {u"login"_s, u"register"_s, u"resend"_s, u"reset"_s})
            QCOMPARE(run(auth, operation, demoEmail, demoPassword), notConfigured);
        await(auth.logout());
        QVERIFY(!await(auth.isLoggedIn()));
        QCOMPARE(auth.currentUserEmail(), std::nullopt);
        QCOMPARE(auth.currentUserName(), std::nullopt);
    }

    // There is no column for the outcome, because it is the same in every row: success, a 500, a
    // 401 and a lost connection must all leave the user signed out.
    void logoutForgetsTheSessionWhateverTheAnswer_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::newRow("answered") << QJsonObject();
        QTest::newRow("server error") << QJsonObject{{u"route"_s, u"/auth/v1/logout"_s}, {u"status"_s, 500}};
        QTest::newRow("already unknown") << QJsonObject{{u"route"_s, u"/auth/v1/logout"_s}, {u"status"_s, 401}};
        QTest::newRow("connection dropped") << QJsonObject{{u"route"_s, u"/auth/v1/logout"_s}, {u"drop"_s, true}};
    }

    void logoutForgetsTheSessionWhateverTheAnswer()
    {
        QFETCH(QJsonObject, fault);
        BackendClient& client = clientFor(*m_server);
        AuthService auth(&client);
        QCOMPARE(await(auth.login(demoEmail, demoPassword)).keys(), QStringList{u"token"_s});
        // Checked before signing out, since the later check that the key is gone would prove
        // nothing if the session had never been stored.
        QVERIFY(m_machine->secure->items.contains(client.sessionStorageKey()));
        if (!fault.isEmpty())
            m_server->addFault(fault);

        await(auth.logout());
        QVERIFY(!await(auth.isLoggedIn()));
        QCOMPARE(auth.currentUserEmail(), std::nullopt);
        QVERIFY(!m_machine->secure->items.contains(client.sessionStorageKey()));
        // Sent all the same (Qt may send it once more on a dropped keep-alive connection).
        QVERIFY(!m_server->requestsTo(u"/auth/v1/logout"_s).isEmpty());
    }

    // The answer is held back so that the state can be looked at while the sign-out request is
    // still open. The user must not stay signed in for as long as a slow service takes.
    void logoutForgetsTheSessionBeforeTheRequestEnds()
    {
        m_server->addFault({{u"route"_s, u"/auth/v1/logout"_s}, {u"hang"_s, true}});
        AuthService auth(&clientFor(*m_server));
        QCOMPARE(await(auth.login(demoEmail, demoPassword)).keys(), QStringList{u"token"_s});
        bool done = false;
        collectInto(auth.logout(), &done);
        // Waits until the request has reached the server. Only then does the next check, that the
        // task is not done, show the request to be in flight when isLoggedIn() is asked.
        QTRY_COMPARE(m_server->requestsTo(u"/auth/v1/logout"_s).size(), 1);
        QVERIFY(!done);
        QVERIFY(!await(auth.isLoggedIn()));
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000); // the client's sign-out deadline ends the wait
    }

    // Signs in twice on one service without signing out in between. The second account has to
    // replace the first in three places: the service's user fields, the client's current session
    // and the stored text.
    void secondLoginReplacesTheSession()
    {
        BackendClient& client = clientFor(*m_server);
        AuthService auth(&client);
        const QVariantMap first = await(auth.login(demoEmail, demoPassword));
        QCOMPARE(auth.currentUserName(), std::optional<QString>(u"Demo Pro"_s));
        const QVariantMap second = await(auth.login(freeEmail, freePassword));
        QCOMPARE(second.keys(), QStringList{u"token"_s});
        QVERIFY(second.value(u"token"_s) != first.value(u"token"_s));
        QCOMPARE(auth.currentUserEmail(), std::optional<QString>(freeEmail));
        QCOMPARE(auth.currentUserName(), std::optional<QString>(u"Demo Free"_s));
        QCOMPARE(client.currentSession()->accessToken(), second.value(u"token"_s).toString());
        // The stored copy is the new session too.
        const auto stored = BackendSession::fromStoredText(m_machine->secure->items.value(client.sessionStorageKey()));
        QVERIFY(stored);
        QCOMPARE(stored->email(), freeEmail);
    }

    void resendAndRecoveryCarryPkceAndTheRedirect()
    {
        BackendClient& client = clientFor(*m_server);
        AuthService auth(&client);
        QCOMPARE(await(auth.resetPassword(freeEmail)), (QVariantMap{{u"ok"_s, true}}));
        // The redirect travels in the query string, while the address and the challenge are in the
        // body checked below.
        QCOMPARE(lastQueryTo(*m_server, u"/auth/v1/recover"_s).value(u"redirect_to"_s),
                 client.options().recoveryRedirect);
        QCOMPARE(await(auth.resendConfirmation(freeEmail)), (QVariantMap{{u"ok"_s, true}}));
        for (const QString& route : {u"/auth/v1/recover"_s, u"/auth/v1/resend"_s}) {
            const QJsonObject body = lastBodyTo(*m_server, route);
            QCOMPARE(body.value(u"email"_s).toString(), freeEmail);
            QCOMPARE(body.value(u"code_challenge_method"_s).toString(), u"s256"_s);
            // The digest has 32 bytes, or 256 bits, and base64 packs 6 bits into a character: 256
            // / 6 rounds up to 43. With padding it would be 44.
            QCOMPARE(body.value(u"code_challenge"_s).toString().size(), 43); // SHA-256, base64url, unpadded
        }
        QCOMPARE(lastBodyTo(*m_server, u"/auth/v1/resend"_s).value(u"type"_s).toString(), u"signup"_s);
    }

    void theRecoveryPageDefaultsToTheDownloadSite()
    {
        BackendOptions options = fastOptions(m_dir.path());
        options.recoveryRedirect.clear();
        // Kept in a local because clientFor() takes no options. It is declared before the service
        // that holds its raw pointer, so it is destroyed after it.
        auto client = initializedClient(options, m_server->baseUrl(), m_server->publicKey());
        AuthService auth(client.get());
        QCOMPARE(await(auth.resetPassword(freeEmail)), (QVariantMap{{u"ok"_s, true}}));
        QCOMPARE(lastQueryTo(*m_server, u"/auth/v1/recover"_s).value(u"redirect_to"_s),
                 BuildSettings::downloadOrigin() + u"/auth"_s);
    }

    // A service made without arguments has to find the client on its own, and the signed-in
    // address shows that it reached a working one.
    void findsTheClientStartUpInitialised()
    {
        BackendClient& client = clientFor(*m_server);
        QCOMPARE(BackendClient::instance(), &client);
        AuthService auth; // no client given: the initialised one
        QCOMPARE(await(auth.login(demoEmail, demoPassword)).keys(), QStringList{u"token"_s});
        QCOMPARE(auth.currentUserEmail(), std::optional<QString>(demoEmail));
    }

    // Start-up makes the services with its client; before the client is initialised they answer
    // "not configured", afterwards they use it.
    void startUpCreatesTheServices()
    {
        // Declared before the start-up object, which is given its address, so that it outlives it.
        AnsweringResolver identity(u"device-from-start-up"_s);
        StartupOptions options;
        options.resolver.downloadOrigin = m_server->origin();
        options.resolver.fallbackOrigin = m_server->origin();
        options.publicApiKey = m_server->publicKey();
        // Stands in for the notification set-up with a task that ends at once.
        options.initializeNotifications = []() -> QCoro::Task<> { co_return; };
        options.identityResolver = &identity;
        Startup startup(options);
        // Taken before run() and used again after it: the same service object must change from
        // "not configured" to working, without being replaced.
        AuthService* auth = startup.authService();
        QVERIFY(auth && startup.subscriptionService() && startup.consoleService() && startup.appUpdater());
        QCOMPARE(await(auth->login(demoEmail, demoPassword)),
                 (QVariantMap{{u"message"_s, u"Backend is not configured."_s}}));

        await(startup.run());
        QVERIFY(startup.backendClient()->isInitialized());
        const QString email = u"started@tolvarin.test"_s;
        QCOMPARE(await(auth->registerUser(email, u"Started"_s, u"long-enough-1"_s)).keys(), QStringList{u"token"_s});
        // The fingerprint on the wire shows that the resolver given in the options reached the
        // authentication service.
        QCOMPARE(lastBodyTo(*m_server, u"/auth/v1/signup"_s).value(u"data"_s).toObject().value(u"device_fingerprint"_s),
                 QJsonValue(u"device-from-start-up"_s));
        // The other services must see the session this sign-up created, which they can do only by
        // sharing one client with it.
        QCOMPARE(startup.consoleService()->email(), std::optional<QString>(email));
        QVERIFY(!await(startup.subscriptionService()->getPlans()).rows.isEmpty());
    }

private:
    // Replaces the member and returns a reference to it, so the reference holds until the next
    // call or cleanup(). Each test calls this at most once.
    BackendClient& clientFor(ControlPlaneProcess& server)
    {
        m_client = initializedClient(fastOptions(m_dir.path()), server.baseUrl(), server.publicKey());
        return *m_client;
    }

    // Lets a data row name the operation as text. Resend and reset ignore the password, and any
    // name other than the first three runs the password reset, so a misspelt row would not be
    // noticed here.
    static QVariantMap run(AuthService& auth, const QString& operation, const QString& email, const QString& password)
    {
        if (operation == u"login"_s)
            return await(auth.login(email, password));
        if (operation == u"register"_s)
            return await(auth.registerUser(email, u"Someone"_s, password));
        if (operation == u"resend"_s)
            return await(auth.resendConfirmation(email));
        return await(auth.resetPassword(email));
    }

    std::unique_ptr<ControlPlaneProcess> m_server;
    std::unique_ptr<ControlPlaneProcess> m_confirming;
    std::unique_ptr<FakeMachine> m_machine;
    std::unique_ptr<BackendClient> m_client;
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestAuthService)
#include "test_auth_service.moc"
