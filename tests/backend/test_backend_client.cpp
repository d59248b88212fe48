// The backend client's calls against the local control plane: the shared wire fixtures, the
// query strings on the wire, single-row reads, counts, retries, deadlines and error texts.
#include "backend_test_support.h"
#include "platform/platform.h"
#include "services/backend/pkce.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {
// What a fixture's action had at hand.
struct Situation {
    // Neither pointer is owned: replaysTheSharedFixtures() keeps client and server alive until the
    // action has ended.
    BackendClient* client = nullptr;
    ControlPlaneProcess* server = nullptr;
    QString path;            // the fixture's request path
    QJsonObject requestBody; // the fixture's request body, placeholders filled in
    // Filled by the "pending-order" word of a fixture and read by the order_status row; empty for
    // the others.
    QString outTradeNo;
};

// Brings the client's various result types into one form, so that one test body can check them
// all. Null and undefined differ here: a single-row read that finds no row gives null, while a
// call such as signOut() gives undefined.
struct Outcome {
    std::optional<BackendError> error;
    QJsonValue value = QJsonValue(QJsonValue::Undefined); // undefined: the call answers nothing to compare
};

// How a successful answer is compared with the fixture's response.
enum class Shape { body, singleRow, count, nothing };

using Action = std::function<QCoro::Task<Outcome>(Situation)>;

// Folds a BackendResult of any value type into an Outcome. toJson is called only on success, so it
// may read the value without a check of its own.
template <typename T, typename F> Outcome outcomeOf(const BackendResult<T>& result, F toJson)
{
    if (!result)
        return {result.error(), QJsonValue(QJsonValue::Undefined)};
    return {std::nullopt, toJson(result.value())};
}

// A status carries no data, so success becomes the undefined value that Shape::nothing expects.
Outcome statusOutcome(const BackendStatus& status)
{
    return outcomeOf(status, [](BackendDone) { return QJsonValue(QJsonValue::Undefined); });
}

// An auth answer has two forms: with a session, the session object is compared with the fixture's
// body; without one, the user object takes its place.
QJsonValue authValue(const AuthAnswer& answer)
{
    return answer.session ? QJsonValue(answer.session->object()) : QJsonValue(answer.user);
}

QJsonValue rowsValue(const QJsonArray& rows)
{
    return rows;
}

// No row becomes JSON null, which the singleRow case compares with null when the fixture's array
// is empty.
QJsonValue singleValue(const std::optional<QJsonObject>& row)
{
    return row ? QJsonValue(*row) : QJsonValue(QJsonValue::Null);
}

QJsonValue jsonValue(const QJsonValue& value)
{
    return value;
}

QJsonValue functionValue(const FunctionAnswer& answer)
{
    return answer.json;
}

// Fills placeholders inside strings at any depth; object keys, numbers, booleans and null pass
// unchanged. With "{{public_key}}" mapped to "K", {"apikey": "{{public_key}}", "n": 1} becomes
// {"apikey": "K", "n": 1}. A placeholder without an entry in `values` stays as it is.
QJsonValue replaced(const QJsonValue& value, const QHash<QString, QString>& values)
{
    if (value.isString()) {
        QString text = value.toString();
        // QHash iterates in no fixed order, so a value must not itself contain another
        // placeholder, or the result would vary.
        for (auto it = values.begin(); it != values.end(); ++it)
            text.replace(it.key(), it.value());
        return text;
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = replaced(it.value(), values);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = replaced(array.at(i), values);
        return array;
    }
    return value;
}

// The recorded requests show passwords as "***", so the expected body is masked in the same way
// before it is compared. Only top-level keys are looked at, and "password" may stand anywhere in
// the key.
QJsonObject maskedPasswords(QJsonObject object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().contains(u"password"_s))
            it.value() = u"***"_s;
    }
    return object;
}

// The control plane records the query decoded: "select=*&user_id=eq.x".
QMap<QString, QString> decodedQuery(const QString& query)
{
    QMap<QString, QString> parameters;
    // Only the first "=" separates: "id=eq.a=b" gives the key "id" and the value "eq.a=b". A
    // repeated key keeps its last value, and the map sorts by key, so the order of the parameters
    // plays no part.
    for (const QString& pair : query.split(u'&', Qt::SkipEmptyParts))
        parameters.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    return parameters;
}

// Brings the fixture's query into the same form as decodedQuery(), ready for QCOMPARE. toString()
// gives an empty string for anything but a string, so a limit of 20 has to be written "20" in the
// fixture.
QMap<QString, QString> fixtureQuery(const QJsonObject& query)
{
    QMap<QString, QString> parameters;
    for (auto it = query.begin(); it != query.end(); ++it)
        parameters.insert(it.key(), it.value().toString());
    return parameters;
}

// Maps the fixture's Authorization placeholder to the word that the server records for the token.
// Any text other than the two placeholders maps to "invalid", a missing header included.
QString expectedBearerKind(const QString& header)
{
    if (header == u"Bearer {{access_token}}"_s)
        return u"user"_s;
    if (header == u"Bearer {{public_key}}"_s)
        return u"anon"_s;
    return u"invalid"_s;
}

// The path alone decides for auth and rest. For a function, the x-relay-error header tells a
// failed gateway from the function's own refusal, since both can carry the same status.
BackendErrorKind expectedKind(const QString& path, const QJsonObject& response)
{
    if (path.startsWith(u"/auth/"_s))
        return BackendErrorKind::auth;
    if (path.startsWith(u"/rest/"_s))
        return BackendErrorKind::api;
    const QJsonObject headers = response.value(u"headers"_s).toObject();
    return headers.value(u"x-relay-error"_s).toString() == u"true"_s ? BackendErrorKind::relay
                                                                     : BackendErrorKind::function;
}

QCoro::Task<Outcome> signIn(Situation s)
{
    co_return outcomeOf(co_await s.client->signInWithPassword(s.requestBody.value(u"email"_s).toString(),
                                                              s.requestBody.value(u"password"_s).toString()),
                        authValue);
}

QCoro::Task<Outcome> signUp(Situation s)
{
    co_return outcomeOf(co_await s.client->signUp(s.requestBody.value(u"email"_s).toString(),
                                                  s.requestBody.value(u"password"_s).toString(),
                                                  s.requestBody.value(u"data"_s).toObject()),
                        authValue);
}

// refreshSession() gives only a status, so the new session is read back from the client.
// Dereferencing currentSession() relies on a successful refresh leaving a session in place.
QCoro::Task<Outcome> refresh(Situation s)
{
    const BackendStatus status = co_await s.client->refreshSession();
    if (!status)
        co_return Outcome{status.error(), QJsonValue(QJsonValue::Undefined)};
    co_return Outcome{std::nullopt, s.client->currentSession()->object()};
}

QCoro::Task<Outcome> updateUser(Situation s)
{
    // The client makes the challenge itself, so the fixture's two fields must not be passed on as
    // user attributes. situation.requestBody keeps them, and the test compares them with what was
    // sent.
    QJsonObject attributes = s.requestBody;
    attributes.remove(u"code_challenge"_s);
    attributes.remove(u"code_challenge_method"_s);
    co_return outcomeOf(co_await s.client->updateUser(attributes), jsonValue);
}

QCoro::Task<Outcome> invoke(Situation s)
{
    // The function's name is what follows the third slash: "/functions/v1/vpn-config" splits into
    // "", "functions", "v1" and "vpn-config", and section 3 is the last of them.
    co_return outcomeOf(co_await s.client->invokeFunction(s.path.section(u'/', 3), s.requestBody), functionValue);
}

QCoro::Task<Outcome> callProcedure(Situation s)
{
    // One level deeper than for functions: in "/rest/v1/rpc/register_device" section 4 is
    // "register_device".
    co_return outcomeOf(co_await s.client->rpc(s.path.section(u'/', 4), s.requestBody), jsonValue);
}

QString userId(const BackendClient* client)
{
    return client->currentUser().value(u"id"_s).toString();
}
} // namespace

// QTest keeps the data columns by metatype, so addColumn() and QFETCH need both types declared.
// The macro has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Shape)

class TestBackendClient : public QObject {
    Q_OBJECT
private slots:
    // One control plane serves all tests of the class, and init() resets it between them. Fetching
    // the public key here shows that the server answers requests before a test relies on it; a
    // failure in this function skips the tests.
    void initTestCase()
    {
        m_server = std::make_unique<ControlPlaneProcess>();
        if (m_server->origin().isEmpty())
            QFAIL(qPrintable(u"the control plane did not start: "_s + m_server->failure()));
        QVERIFY(!m_server->publicKey().isEmpty());
    }

    // Runs before each data row as well as before each plain test, so a row starts with new fake
    // stores and a reset server and can't lean on what an earlier row left there.
    void init()
    {
        Platform::reset();
        Platform::setSecureStoreDeadline(500ms);
        auto secure = std::make_unique<FakeSecureStore>();
        // Platform takes the store over in the next line; this pointer is kept only to look inside
        // it and is renewed with each init().
        m_secure = secure.get();
        Platform::registerSecureStore(std::move(secure));
        Platform::registerPreferencesStore(std::make_unique<FakePreferencesStore>());
        m_server->reset();
        QVERIFY(m_dir.isValid());
    }

    void cleanup() { Platform::reset(); }

    void cleanupTestCase()
    {
        // m_confirming is still null when no fixture asked for confirmed sign-ups, and reset()
        // does nothing then.
        m_confirming.reset();
        m_server.reset();
    }

    // The row's name is the fixture's path below the fixtures directory. A new fixture needs a row
    // with the action that makes the client's call and the Shape of a successful answer. For a
    // refusal the Shape is not consulted, since the test returns before its switch.
    void replaysTheSharedFixtures_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<Shape>("shape");

        QTest::newRow("auth/password_grant_ok.json") << Action(signIn) << Shape::body;
        QTest::newRow("auth/password_grant_invalid_credentials.json") << Action(signIn) << Shape::body;
        QTest::newRow("auth/password_grant_email_not_confirmed.json") << Action(signIn) << Shape::body;
        // Needs a second client on the same server, because the one that the test prepares holds
        // the valid key. It lives in the coroutine's frame and so outlasts both awaited calls.
        QTest::newRow("auth/invalid_api_key.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            BackendClient wrongKey(fastOptions(QString()));
            co_await wrongKey.initialize(s.client->baseUrl(), u"not-the-key"_s);
            co_return outcomeOf(co_await wrongKey.signInWithPassword(s.requestBody.value(u"email"_s).toString(),
                                                                     s.requestBody.value(u"password"_s).toString()),
                                authValue);
        }) << Shape::body;
        // These three rows share one action. What sets them apart is the state prepared from
        // "given", which can spend the refresh token beforehand and move the server's clock on.
        QTest::newRow("auth/refresh_grant_ok.json") << Action(refresh) << Shape::body;
        QTest::newRow("auth/refresh_grant_already_used.json") << Action(refresh) << Shape::body;
        QTest::newRow("auth/refresh_grant_reused_in_interval.json") << Action(refresh) << Shape::body;
        QTest::newRow("auth/resend_ok.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return statusOutcome(
                co_await s.client->resendSignUpConfirmation(s.requestBody.value(u"email"_s).toString()));
        }) << Shape::nothing;
        // The call is the same as for resend_ok.json; the refusal has to come from the prepared
        // state, such as a mail sent just before.
        QTest::newRow("auth/resend_rate_limited.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return statusOutcome(
                co_await s.client->resendSignUpConfirmation(s.requestBody.value(u"email"_s).toString()));
        }) << Shape::nothing;
        QTest::newRow("auth/recover_ok.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return statusOutcome(
                co_await s.client->resetPasswordForEmail(s.requestBody.value(u"email"_s).toString()));
        }) << Shape::nothing;
        QTest::newRow("auth/logout_ok.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return statusOutcome(co_await s.client->signOut());
        }) << Shape::nothing;
        QTest::newRow("auth/signup_session.json") << Action(signUp) << Shape::body;
        QTest::newRow("auth/signup_confirmation_needed.json") << Action(signUp) << Shape::body;
        QTest::newRow("auth/signup_user_already_exists.json") << Action(signUp) << Shape::body;
        QTest::newRow("auth/signup_weak_password.json") << Action(signUp) << Shape::body;
        QTest::newRow("auth/user_get_ok.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return outcomeOf(co_await s.client->fetchUser(), jsonValue);
        }) << Shape::body;
        QTest::newRow("auth/user_update_email_pending.json") << Action(updateUser) << Shape::body;
        QTest::newRow("auth/user_update_name.json") << Action(updateUser) << Shape::body;
        QTest::newRow("auth/user_update_password_ok.json") << Action(updateUser) << Shape::body;
        QTest::newRow("auth/user_update_same_password.json") << Action(updateUser) << Shape::body;

        // newRow() copies the name, so the temporary string behind qPrintable() need not outlast
        // the statement. invoke() takes the function's name from the fixture's path, so the rows
        // don't repeat it.
        for (const char* name : {"create_checkout_ok", "function_not_found", "relay_error", "vpn_config_no_entitlement",
                                 "vpn_config_not_authenticated", "vpn_config_ok", "vpn_config_premium_node_required",
                                 "vpn_config_server_unavailable"})
            QTest::newRow(qPrintable(u"functions/"_s + QLatin1String(name) + u".json"_s))
                << Action(invoke) << Shape::body;

        // callProcedure() likewise finds the procedure in the path, which is why one action serves
        // all four fixtures.
        for (const char* name : {"rpc_mark_device_connected", "rpc_register_device_no_subscription",
                                 "rpc_register_device_not_authenticated", "rpc_register_device_ok"})
            QTest::newRow(qPrintable(u"rest/"_s + QLatin1String(name) + u".json"_s))
                << Action(callProcedure) << Shape::body;

        // The blanks after the commas don't reach the wire, as sendsTheExactQueryString() checks,
        // so the fixture's query has to hold the column list without them.
        QTest::newRow("rest/servers_catalogue.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return outcomeOf(co_await s.client->select(
                                    BackendClient::from(u"servers"_s)
                                        .select(u"id, name, country, country_code, protocol, status, is_premium"_s)
                                        .order(u"country"_s)),
                                rowsValue);
        }) << Shape::body;
        QTest::newRow("rest/plans_on_sale.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return outcomeOf(
                co_await s.client->select(
                    BackendClient::from(u"plans"_s).select(u"*"_s).eq(u"is_active"_s, true).order(u"price"_s)),
                rowsValue);
        }) << Shape::body;
        // The two order() calls join into a single `order` parameter: last connection first, then
        // creation time to break ties, both descending because of the `false`.
        QTest::newRow("rest/devices_list.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return outcomeOf(co_await s.client->select(BackendClient::from(u"devices"_s)
                                                              .select(u"*"_s)
                                                              .eq(u"user_id"_s, userId(s.client))
                                                              .order(u"last_connected_at"_s, false)
                                                              .order(u"created_at"_s, false)),
                                rowsValue);
        }) << Shape::body;
        // The first page of 20 rows. Whether a zero offset appears on the wire is settled by the
        // fixture's query, which has to match key for key.
        QTest::newRow("rest/orders_page.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return outcomeOf(co_await s.client->select(BackendClient::from(u"orders"_s)
                                                              .select(u"*"_s)
                                                              .eq(u"user_id"_s, userId(s.client))
                                                              .order(u"created_at"_s, false)
                                                              .offset(0)
                                                              .limit(20)),
                                rowsValue);
        }) << Shape::body;
        // limit(1) still answers with a list, so the fixture's body is compared as an array.
        // `plan:plans(*)` embeds the related plans row under the key "plan".
        QTest::newRow("rest/subscriptions_with_plan.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return outcomeOf(co_await s.client->select(BackendClient::from(u"subscriptions"_s)
                                                              .select(u"*, plan:plans(*)"_s)
                                                              .eq(u"user_id"_s, userId(s.client))
                                                              .eq(u"status"_s, u"active"_s)
                                                              .order(u"created_at"_s, false)
                                                              .limit(1)),
                                rowsValue);
        }) << Shape::body;
        // The view's name comes from the path: section 3 of "/rest/v1/my_entitlement" is
        // "my_entitlement". The same call serves an account with a row and one without, for which
        // the client has to answer null.
        for (const char* name :
             {"my_active_subscription", "my_active_subscription_none", "my_entitlement", "my_entitlement_none"}) {
            QTest::newRow(qPrintable(u"rest/"_s + QLatin1String(name) + u".json"_s))
                << Action([](Situation s) -> QCoro::Task<Outcome> {
                       co_return outcomeOf(
                           co_await s.client->selectSingle(BackendClient::from(s.path.section(u'/', 3)).select(u"*"_s)),
                           singleValue);
                   })
                << Shape::singleRow;
        }
        QTest::newRow("rest/proxy_subscription.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return outcomeOf(
                co_await s.client->selectSingle(
                    BackendClient::from(u"proxy_subscriptions"_s).select(u"*"_s).eq(u"user_id"_s, userId(s.client))),
                singleValue);
        }) << Shape::singleRow;
        // The order is created during the set-up, so its number is known only at run time and
        // comes from the situation.
        QTest::newRow("rest/order_status.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return outcomeOf(
                co_await s.client->selectSingle(
                    BackendClient::from(u"orders"_s).select(u"status"_s).eq(u"out_trade_no"_s, s.outTradeNo)),
                singleValue);
        }) << Shape::singleRow;
        // The total travels as a JSON number in the Outcome; the test reads it back as an integer
        // and compares it with the fixture's Content-Range header.
        for (const char* name : {"orders_count", "orders_count_empty"}) {
            QTest::newRow(qPrintable(u"rest/"_s + QLatin1String(name) + u".json"_s))
                << Action([](Situation s) -> QCoro::Task<Outcome> {
                       co_return outcomeOf(co_await s.client->count(
                                               BackendClient::from(u"orders"_s).eq(u"user_id"_s, userId(s.client))),
                                           [](qint64 total) { return QJsonValue(total); });
                   })
                << Shape::count;
        }
        // The id is fixed here and has to agree with the filter in the fixture's query.
        QTest::newRow("rest/devices_delete.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return statusOutcome(co_await s.client->remove(
                BackendClient::from(u"devices"_s).eq(u"id"_s, u"de000000-0000-4000-8000-000000000001"_s)));
        }) << Shape::nothing;
        QTest::newRow("rest/unknown_table.json") << Action([](Situation s) -> QCoro::Task<Outcome> {
            co_return outcomeOf(co_await s.client->select(BackendClient::from(u"no_such_view"_s).select(u"*"_s)),
                                rowsValue);
        }) << Shape::body;
    }

    // Replays one fixture in four steps: prepare the state named in "given", make the client's
    // call, compare the recorded request with the fixture's request, then compare the client's
    // result with the fixture's response.
    void replaysTheSharedFixtures()
    {
        QFETCH(Action, action);
        QFETCH(Shape, shape);
        const QJsonObject file = fixture(QString::fromLatin1(QTest::currentDataTag()));
        // Stops here because an empty object would turn all later expectations into empty ones and
        // hide the real cause.
        QVERIFY2(!file.isEmpty(), "fixture missing");
        const QStringList given = file.value(u"given"_s).toVariant().toStringList();

        ControlPlaneProcess* server = m_server.get();
        // Confirmation is a start option of the control plane, so these fixtures need a process of
        // their own. It starts on first use and is kept for later rows; it is reset here because
        // init() resets only m_server.
        if (given.contains(u"confirm-signups"_s)) {
            if (!m_confirming)
                m_confirming = std::make_unique<ControlPlaneProcess>(QStringList{u"--confirm-signups"_s});
            QVERIFY2(!m_confirming->origin().isEmpty(), qPrintable(m_confirming->failure()));
            m_confirming->reset();
            server = m_confirming.get();
        }
        // Made after the server is chosen, since the base URL and the public key belong to that
        // process.
        std::unique_ptr<BackendClient> client =
            initializedClient(fastOptions(m_dir.path()), server->baseUrl(), server->publicKey());

        // The situation of "given".
        Situation situation{client.get(), server, {}, {}, {}};
        // Starts with the public key and grows while the words of "given" are handled. The
        // request's placeholders are filled from it only after that loop, when the tokens and ids
        // are known.
        QHash<QString, QString> values{{u"{{public_key}}"_s, server->publicKey()}};
        // Accounts to be created through the test API before use. A "signed-in:" entry is created
        // and then signed in, while "unconfirmed-account" is only created, because its word sets
        // no email below. The -3600 in free_seconds puts the end of the free time one hour into
        // the past.
        const QHash<QString, QJsonObject> newAccounts{
            {u"signed-in:no-access"_s,
             {{u"email"_s, u"noaccess@tolvarin.test"_s}, {u"password"_s, u"noaccess-pass-2026"_s}}},
            {u"signed-in:free-time-ended"_s,
             {{u"email"_s, u"ended@tolvarin.test"_s},
              {u"password"_s, u"ended-pass-2026"_s},
              {u"free_seconds"_s, -3600}}},
            {u"unconfirmed-account"_s,
             {{u"email"_s, u"pending@tolvarin.test"_s},
              {u"password"_s, u"pending-pass-2026"_s},
              {u"confirmed"_s, false}}}};
        // The words are handled in their written order, and some build on earlier ones: a spent
        // token needs the refresh token of a "signed-in:" word before it.
        for (const QString& word : given) {
            if (newAccounts.contains(word))
                server->test("POST", u"/__test/users"_s, newAccounts.value(word));
            QString email;
            QString password;
            if (word == u"signed-in:demo"_s) {
                email = demoEmail;
                password = demoPassword;
            } else if (word == u"signed-in:free"_s) {
                email = freeEmail;
                password = freePassword;
            } else if (word.startsWith(u"signed-in:"_s)) {
                // A new "signed-in:" word needs an entry in newAccounts as well: for an unknown
                // one value() gives an empty object, the email stays empty and no sign-in takes
                // place.
                email = newAccounts.value(word).value(u"email"_s).toString();
                password = newAccounts.value(word).value(u"password"_s).toString();
            }
            if (!email.isEmpty()) {
                const BackendResult<AuthAnswer> signedIn = QCoro::waitFor(client->signInWithPassword(email, password));
                QVERIFY2(signedIn && signedIn.value().session, "could not sign in for the fixture");
                // Both tokens are kept for the placeholders. A later sign-in in the same fixture
                // would replace them, as it replaces the client's session.
                values.insert(u"{{access_token}}"_s, signedIn.value().session->accessToken());
                values.insert(u"{{refresh_token}}"_s, signedIn.value().session->refreshToken());
            } else if (word == u"spent-refresh-token"_s || word == u"refresh-token-just-spent"_s) {
                // Spends the refresh token through api(), outside the client, so the client still
                // holds it and presents it again in the action. For "spent-refresh-token" the
                // server's clock then moves on by 11 s, so that the second use comes late; for the
                // other word it follows at once.
                server->api("POST", u"/auth/v1/token?grant_type=refresh_token"_s,
                            {{u"refresh_token"_s, values.value(u"{{refresh_token}}"_s)}});
                if (word == u"spent-refresh-token"_s)
                    server->test("POST", u"/__test/clock"_s, QJsonObject{{u"advance_seconds"_s, 11}});
            } else if (word == u"mail-just-sent"_s) {
                // Sends a first mail now, so that the action's own request follows right after it.
                // forgetRequests() below keeps this one out of the wire comparison.
                QVERIFY(QCoro::waitFor(client->resendSignUpConfirmation(u"pending@tolvarin.test"_s)));
            } else if (word == u"registered-device"_s) {
                // The procedure answers with an array whose first row holds the new record's id.
                // The server assigns that id at run time, so it has to be picked up here for
                // {{device_record_id}}.
                const BackendResult<QJsonValue> registered = QCoro::waitFor(
                    client->rpc(u"register_device"_s, {{u"p_device_id"_s, u"0f3c9a1e-5b2d-4c11-9e1a-7d2f8b6c4e10"_s},
                                                       {u"p_device_name"_s, u"Mac"_s},
                                                       {u"p_device_type"_s, u"macos"_s}}));
                QVERIFY(registered);
                values.insert(u"{{device_record_id}}"_s,
                              registered.value().toArray().first().toObject().value(u"created_device_id"_s).toString());
            } else if (word == u"pending-order"_s) {
                // The order number is needed twice: in the situation for the action's filter, and
                // in `values` for the query that the fixture expects.
                const BackendResult<FunctionAnswer> checkout =
                    QCoro::waitFor(client->invokeFunction(u"create-checkout"_s, {{u"plan_id"_s, u"2"_s}}));
                QVERIFY(checkout);
                situation.outTradeNo = checkout.value().json.toObject().value(u"out_trade_no"_s).toString();
                values.insert(u"{{out_trade_no}}"_s, situation.outTradeNo);
            } else if (word == u"relay-error"_s) {
                server->addFault({{u"route"_s, u"/functions/v1/vpn-config"_s}, {u"relayError"_s, true}});
            }
        }

        const QJsonObject request = replaced(file.value(u"request"_s), values).toObject();
        const QJsonObject response = file.value(u"response"_s).toObject();
        situation.path = request.value(u"path"_s).toString();
        situation.requestBody = request.value(u"body"_s).toObject();
        // Drops the calls made by the set-up, such as the sign-in, which could share a path and
        // method with the action's request.
        server->forgetRequests();

        // An error is kept in the outcome rather than checked at once, because the wire comparison
        // below applies to refusals too.
        const Outcome outcome = QCoro::waitFor(action(situation));

        // What went over the wire.
        QJsonObject sent;
        // The method is checked because one path can serve several calls: /rest/v1/devices is both
        // read and deleted from. When more than one entry matches, the last one counts.
        for (const QJsonValue& entry : server->requestsTo(situation.path)) {
            if (entry.toObject().value(u"method"_s).toString() == request.value(u"method"_s).toString())
                sent = entry.toObject();
        }
        QVERIFY2(!sent.isEmpty(), "no such request reached the control plane");
        // The comparison is on decoded values without regard to order; sendsTheExactQueryString()
        // covers encoding and order.
        QCOMPARE(decodedQuery(sent.value(u"query"_s).toString()), fixtureQuery(request.value(u"query"_s).toObject()));
        const QJsonObject headers = request.value(u"headers"_s).toObject();
        // The server records whether the key was valid, not the key itself. Where the fixture has
        // {{public_key}}, the filled header equals the real key and "valid" is expected; a literal
        // such as "not-the-key" expects "invalid".
        QCOMPARE(sent.value(u"apikey"_s).toString(),
                 headers.value(u"apikey"_s).toString() == server->publicKey() ? u"valid"_s : u"invalid"_s);
        // Reads the header from the file and not from `request`, where the placeholder is already
        // replaced and no longer tells a user's token from the public key.
        QCOMPARE(sent.value(u"authorization"_s).toString(), expectedBearerKind(file.value(u"request"_s)
                                                                                   .toObject()
                                                                                   .value(u"headers"_s)
                                                                                   .toObject()
                                                                                   .value(u"Authorization"_s)
                                                                                   .toString()));
        const QJsonObject sentHeaders = sent.value(u"headers"_s).toObject();
        // An absent header reads as an empty string on both sides, so a Prefer that the fixture
        // does not name must not be sent. Recorded names are in lower case, those of the fixture
        // in the usual spelling.
        QCOMPARE(sentHeaders.value(u"prefer"_s).toString(), headers.value(u"Prefer"_s).toString());
        // Only presence is compared, so the exact content type plays no part.
        QCOMPARE(sentHeaders.contains(u"content-type"_s), headers.contains(u"Content-Type"_s));
        if (request.contains(u"body"_s)) {
            QJsonObject expectedBody = maskedPasswords(situation.requestBody);
            QJsonObject sentBody = sent.value(u"body"_s).toObject();
            if (expectedBody.contains(u"code_challenge"_s)) {
                // The challenge is fresh each time: it must be the S256 of the verifier kept.
                const QString verifier = m_secure->items.value(client->codeVerifierStorageKey());
                QVERIFY(!verifier.isEmpty());
                QCOMPARE(sentBody.value(u"code_challenge"_s).toString(), codeChallengeFor(verifier));
                // Once checked on its own, the challenge leaves both bodies. code_challenge_method
                // stays in them and has to be equal.
                expectedBody.remove(u"code_challenge"_s);
                sentBody.remove(u"code_challenge"_s);
            }
            QCOMPARE(sentBody, expectedBody);
        }

        // What the client made of the answer.
        const int status = response.value(u"status"_s).toInt();
        const QSet<QString> ignore = [&] {
            const QStringList keys = response.value(u"ignore"_s).toVariant().toStringList();
            return QSet<QString>(keys.begin(), keys.end());
        }();
        // From 300 up the fixture describes a refusal, and its checks end with the return below.
        // The switch on shape is for answers under 300 only.
        if (status >= 300) {
            QVERIFY2(outcome.error, "the refusal was taken for success");
            QCOMPARE(outcome.error->status, status);
            // Compared as text so that a failed check prints the names of both kinds.
            QCOMPARE(toString(outcome.error->kind), toString(expectedKind(situation.path, response)));
            const QJsonObject body = response.value(u"body"_s).toObject();
            // Auth answers and the others hold their error text in different fields, so the helper
            // is chosen by path.
            const std::optional<QString> text =
                situation.path.startsWith(u"/auth/"_s) ? authErrorText(body) : apiErrorText(body);
            QVERIFY(text);
            // Three degrees of strictness: where the fixture ignores "msg", the message only has
            // to exist; a relay message puts its own words first, as in "The functions gateway
            // failed with status 502: ...", so just its end is compared; any other has to be
            // equal.
            if (ignore.contains(u"msg"_s))
                QVERIFY(!outcome.error->message.isEmpty());
            else if (outcome.error->kind == BackendErrorKind::relay)
                QVERIFY2(outcome.error->message.endsWith(*text), qPrintable(outcome.error->message));
            else
                QCOMPARE(outcome.error->message, *text);
            return;
        }
        // QVERIFY2 may evaluate its message even when the check holds, so the error is read only
        // if there is one.
        QVERIFY2(!outcome.error, qPrintable(outcome.error ? outcome.error->toString() : QString()));
        switch (shape) {
        case Shape::body: {
            const QString difference = differenceTo(outcome.value, response.value(u"body"_s), ignore);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
            break;
        }
        case Shape::singleRow: {
            // The fixture holds the array as it crosses the wire, while the client gives one row
            // or null. Hence [] is compared as null and [row] as the row itself; a fixture with
            // more rows would not fit this shape.
            const QJsonArray rows = response.value(u"body"_s).toArray();
            QVERIFY(rows.size() <= 1);
            const QString difference =
                differenceTo(outcome.value, rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.first(), ignore);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
            break;
        }
        case Shape::count: {
            const QString range = response.value(u"headers"_s).toObject().value(u"Content-Range"_s).toString();
            QCOMPARE(outcome.value.toInteger(), range.section(u'/', 1).toLongLong());
            break;
        }
        case Shape::nothing:
            QVERIFY(outcome.value.isUndefined());
            break;
        }
    }

    // `target` is compared byte for byte with the path that reaches a scripted server, so these
    // rows pin down the encoding and the order of the parameters, which the fixtures leave open.
    void sendsTheExactQueryString_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("target");
        QTest::newRow("select without blanks, order nulls last")
            << u"servers"_s
            << u"/rest/v1/servers?select=id,name,country,country_code,protocol,status,is_premium&order=country.asc.nullslast"_s;
        // The filter value "TV 2026,+&" shows the encoding: the blank becomes %20, the comma %2C,
        // the plus %2B and the ampersand %26. The commas and brackets of `select` and the commas
        // of `order` stay as they are, since they are syntax and not data.
        QTest::newRow("embedded relation and encoded filter")
            << u"orders"_s
            << u"/rest/v1/orders?select=*,plan:plans(*)&out_trade_no=eq.TV%202026%2C%2B%26&order=created_at.desc.nullslast,id.asc.nullslast&limit=20&offset=40"_s;
        // Each of the two Chinese characters is three bytes in UTF-8, so 我 becomes %E6%88%91 and 的
        // becomes %E7%9A%84.
        QTest::newRow("non-ASCII filter") << u"devices"_s << u"/rest/v1/devices?name=eq.%E6%88%91%E7%9A%84Mac"_s;
    }

    void sendsTheExactQueryString()
    {
        QFETCH(QString, table);
        QFETCH(QString, target);
        LoopbackHttpServer wire;
        QVERIFY(wire.listen());
        const std::unique_ptr<BackendClient> client =
            initializedClient(fastOptions(m_dir.path()), wire.origin(), u"key"_s);

        // The table's name selects the calls that have to produce `target`, so a new data row
        // needs a branch of its own here; an unlisted table gets the filter by name.
        TableQuery query = BackendClient::from(table);
        if (table == u"servers"_s)
            query.select(u"id, name, country, country_code, protocol, status, is_premium"_s).order(u"country"_s);
        else if (table == u"orders"_s)
            query.select(u"*, plan:plans(*)"_s)
                .eq(u"out_trade_no"_s, u"TV 2026,+&"_s)
                .order(u"created_at"_s, false)
                .order(u"id"_s)
                .limit(20)
                .offset(40);
        else
            query.eq(u"name"_s, u"我的Mac"_s);
        const BackendResult<QJsonArray> rows = QCoro::waitFor(client->select(query));
        QVERIFY(!rows); // the scripted server knows no such path
        // The list holds exactly one path, which also shows that initialize() sent nothing to this
        // server and that the refused read was not repeated.
        QCOMPARE(wire.requestedPaths(), QList<QByteArray>{target.toUtf8()});
    }

    void singleRowRead_data()
    {
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<bool>("hasRow");
        QTest::newRow("one row") << QVariant(2) << true << true;
        QTest::newRow("no row") << QVariant(999) << true << false;
        // The invalid QVariant leaves the filter out, so the read matches all five plans. Of the
        // ids above, 2 exists and 999 does not.
        QTest::newRow("several rows") << QVariant() << false << false;
    }

    void singleRowRead()
    {
        QFETCH(QVariant, id);
        QFETCH(bool, succeeds);
        QFETCH(bool, hasRow);
        const std::unique_ptr<BackendClient> client =
            initializedClient(fastOptions(m_dir.path()), m_server->baseUrl(), m_server->publicKey());
        TableQuery query = BackendClient::from(u"plans"_s).select(u"id,name"_s);
        if (id.isValid())
            query.eq(u"id"_s, id);
        const BackendResult<std::optional<QJsonObject>> row = QCoro::waitFor(client->selectSingle(query));
        QCOMPARE(row.ok(), succeeds);
        if (!succeeds) {
            // The server's answer is a valid list here; it is the client that refuses more than
            // one row, hence a kind of its own instead of "api". No row, by contrast, is a success
            // without a value.
            QCOMPARE(toString(row.error().kind), u"invalidAnswer"_s);
            QVERIFY2(row.error().message.startsWith(u"The query returned 5 rows"_s), qPrintable(row.error().message));
            return;
        }
        QCOMPARE(row.value().has_value(), hasRow);
        if (hasRow)
            QCOMPARE(row.value()->value(u"id"_s).toInt(), 2);
    }

    // retryHeaders lists the x-retry-count expected on each attempt, the first having none, so its
    // length is the number of attempts. A fault without "times" doesn't wear off: that row makes 1
    // + 3 attempts and ends with 503.
    void retries_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QStringList>("retryHeaders");
        QTest::addColumn<int>("status"); // 0: the call succeeds

        const QString plans = u"/rest/v1/plans"_s;
        QTest::newRow("GET after two 503") << QJsonObject{{u"route"_s, plans}, {u"status"_s, 503}, {u"times"_s, 2}}
                                           << u"select"_s << QStringList{QString(), u"1"_s, u"2"_s} << 0;
        QTest::newRow("GET after a 520") << QJsonObject{{u"route"_s, plans}, {u"status"_s, 520}, {u"times"_s, 1}}
                                         << u"select"_s << QStringList{QString(), u"1"_s} << 0;
        QTest::newRow("GET gives up after three retries")
            << QJsonObject{{u"route"_s, plans}, {u"status"_s, 503}} << u"select"_s
            << QStringList{QString(), u"1"_s, u"2"_s, u"3"_s} << 503;
        // The three failures use up the fault, so the third and last retry succeeds and the call
        // returns the count.
        QTest::newRow("HEAD after three 503") << QJsonObject{{u"route"_s, plans}, {u"status"_s, 503}, {u"times"_s, 3}}
                                              << u"count"_s << QStringList{QString(), u"1"_s, u"2"_s, u"3"_s} << 0;
        // The fault strikes once, so a second attempt would succeed. Ending with 500 therefore
        // shows that there was none.
        QTest::newRow("GET: 500 is not retried")
            << QJsonObject{{u"route"_s, plans}, {u"status"_s, 500}, {u"times"_s, 1}} << u"select"_s
            << QStringList{QString()} << 500;
        // The same 503 is retried for GET and HEAD. Sending a POST again could apply its change
        // twice, so the first failure is final.
        QTest::newRow("POST is never retried")
            << QJsonObject{{u"route"_s, u"/rest/v1/rpc/mark_device_connected"_s}, {u"status"_s, 503}, {u"times"_s, 1}}
            << u"rpc"_s << QStringList{QString()} << 503;
        QTest::newRow("DELETE is never retried")
            << QJsonObject{{u"route"_s, u"/rest/v1/devices"_s}, {u"status"_s, 520}, {u"times"_s, 1}} << u"delete"_s
            << QStringList{QString()} << 520;
    }

    void retries()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, call);
        QFETCH(QStringList, retryHeaders);
        QFETCH(int, status);
        const BackendOptions options = fastOptions(m_dir.path());
        const std::unique_ptr<BackendClient> client =
            initializedClient(options, m_server->baseUrl(), m_server->publicKey());
        QVERIFY(QCoro::waitFor(client->signInWithPassword(demoEmail, demoPassword)));
        m_server->addFault(fault);
        // Clears the log after the sign-in and before the timed call, so that the recorded
        // attempts are those of this call.
        m_server->forgetRequests();

        QElapsedTimer elapsed;
        elapsed.start();
        std::optional<BackendError> error;
        // The names in `call` stand for GET, HEAD, POST and, in the last branch, DELETE. That
        // branch filters on an id of "none", so that no device is meant to be hit even if the
        // request got through.
        if (call == u"select"_s) {
            const auto result = QCoro::waitFor(client->select(BackendClient::from(u"plans"_s).select(u"id"_s)));
            error = result ? std::nullopt : std::optional(result.error());
        } else if (call == u"count"_s) {
            const auto result = QCoro::waitFor(client->count(BackendClient::from(u"plans"_s)));
            error = result ? std::nullopt : std::optional(result.error());
            if (result)
                QCOMPARE(result.value(), qint64(5));
        } else if (call == u"rpc"_s) {
            const auto result = QCoro::waitFor(client->rpc(u"mark_device_connected"_s, {{u"p_device_id"_s, u"x"_s}}));
            error = result ? std::nullopt : std::optional(result.error());
        } else {
            const auto result =
                QCoro::waitFor(client->remove(BackendClient::from(u"devices"_s).eq(u"id"_s, u"none"_s)));
            error = result ? std::nullopt : std::optional(result.error());
        }
        QCOMPARE(error ? error->status : 0, status);

        QStringList sent;
        // An absent header gives a null string, which equals the QString() at the head of the
        // expected list.
        for (const QJsonValue& entry : m_server->requestsTo(fault.value(u"route"_s).toString()))
            sent.append(entry.toObject().value(u"headers"_s).toObject().value(u"x-retry-count"_s).toString());
        QCOMPARE(sent, retryHeaders);
        // The waits between the attempts really happened (10, 20, 40 ms here).
        qint64 waited = 0;
        // There is one wait fewer than attempts: four entries give 10 + 20 + 40 = 70 ms, a single
        // entry gives 0. Only the lower bound is checked, since a busy machine may take longer.
        for (qsizetype i = 0; i + 1 < retryHeaders.size(); ++i)
            waited += options.retryDelays.at(i).count();
        QVERIFY(elapsed.elapsed() >= waited);
    }

    void transportFailuresAreRetried()
    {
        const std::unique_ptr<BackendClient> client =
            initializedClient(fastOptions(m_dir.path()), m_server->baseUrl(), m_server->publicKey());
        // Without "times" each attempt loses its connection, so the client goes through all its
        // retries before it gives up.
        m_server->addFault({{u"route"_s, u"/rest/v1/plans"_s}, {u"drop"_s, true}});
        m_server->forgetRequests();

        const BackendResult<QJsonArray> rows = QCoro::waitFor(client->select(BackendClient::from(u"plans"_s)));
        QVERIFY(!rows);
        QCOMPARE(toString(rows.error().kind), u"network"_s);
        // No HTTP answer arrived, so there is no status to report; 0 stands for that.
        QCOMPARE(rows.error().status, 0);
        // Qt's HTTP layer itself sends a request again, once or twice, when the connection closes
        // before any answer; our own retries are the ones that carry a count.
        QStringList counts;
        for (const QJsonValue& entry : m_server->requestsTo(u"/rest/v1/plans"_s)) {
            const QString count = entry.toObject().value(u"headers"_s).toObject().value(u"x-retry-count"_s).toString();
            // Joins neighbouring entries with the same count, so "", "", "1", "1", "2", "3"
            // becomes "", "1", "2", "3".
            if (counts.isEmpty() || counts.last() != count)
                counts.append(count);
        }
        QCOMPARE(counts, (QStringList{QString(), u"1"_s, u"2"_s, u"3"_s}));
    }

    void deadlineHoldsAgainstATricklingAnswer()
    {
        const std::unique_ptr<BackendClient> client =
            initializedClient(fastOptions(m_dir.path()), m_server->baseUrl(), m_server->publicKey());
        // A byte a second: a transfer timeout would never fire, only a deadline stops it.
        m_server->addFault({{u"route"_s, u"/rest/v1/plans"_s}, {u"trickle"_s, true}, {u"trickleIntervalMs"_s, 1000}});
        m_server->forgetRequests();

        QElapsedTimer elapsed;
        elapsed.start();
        // The 300 ms given to the call replace the default deadline of 5 s from fastOptions().
        const BackendResult<QJsonArray> rows =
            QCoro::waitFor(client->select(BackendClient::from(u"plans"_s).select(u"*"_s), 300ms));
        QVERIFY(!rows);
        QCOMPARE(toString(rows.error().kind), u"timedOut"_s);
        QCOMPARE(rows.error().status, 0);
        // The bound lies well above the 300 ms to allow for a slow machine, yet below the default
        // of 5 s, so a call that ignored its own deadline would fail here.
        QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
        // A call its deadline ended is not tried again.
        QCOMPARE(m_server->requestsTo(u"/rest/v1/plans"_s).size(), 1);
    }

    // The first two rows share status 502, so the kind has to come from something other than the
    // status. An empty message means that the text is not checked, and an empty fault that none is
    // set.
    void functionFailuresAreToldApart_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("the gateway failed in place of the function")
            << QJsonObject{{u"route"_s, u"/functions/v1/vpn-config"_s}, {u"relayError"_s, true}} << u"relay"_s << 502
            << u"The functions gateway failed with status 502: The function did not answer in time"_s;
        QTest::newRow("the function refused by itself")
            << QJsonObject{{u"route"_s, u"/functions/v1/vpn-config"_s},
                           {u"status"_s, 502},
                           {u"body"_s, QJsonObject{{u"code"_s, u"upstream"_s}, {u"message"_s, u"Upstream down"_s}}}}
            << u"function"_s << 502 << u"Upstream down"_s;
        QTest::newRow("nothing answered") << QJsonObject{{u"route"_s, u"/functions/v1/vpn-config"_s}, {u"drop"_s, true}}
                                          << u"network"_s << 0 << QString();
        // Without a fault the request reaches the function itself, which refuses the unknown
        // server. This is the one row with status 404, for which the test also checks the error
        // code.
        QTest::newRow("the real refusal of an unknown server") << QJsonObject() << u"function"_s << 404 << QString();
    }

    void functionFailuresAreToldApart()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, message);
        const std::unique_ptr<BackendClient> client =
            initializedClient(fastOptions(m_dir.path()), m_server->baseUrl(), m_server->publicKey());
        // The sign-in lets the row without a fault get as far as the check of the server id
        // instead of ending with a missing user.
        QVERIFY(QCoro::waitFor(client->signInWithPassword(demoEmail, demoPassword)));
        if (!fault.isEmpty())
            m_server->addFault(fault);
        const BackendResult<FunctionAnswer> answer = QCoro::waitFor(client->invokeFunction(
            u"vpn-config"_s, {{u"server_id"_s, u"no-such-server"_s}, {u"device_id"_s, u"none"_s}}));
        QVERIFY(!answer);
        QCOMPARE(toString(answer.error().kind), kind);
        QCOMPARE(answer.error().status, status);
        if (!message.isEmpty())
            QCOMPARE(answer.error().message, message);
        // The code is compared only here because the other rows get their answers from a fault and
        // not from the function.
        if (status == 404)
            QCOMPARE(answer.error().code, u"server_unavailable"_s);
    }

private:
    std::unique_ptr<ControlPlaneProcess> m_server;
    std::unique_ptr<ControlPlaneProcess> m_confirming; // started for the fixtures that need --confirm-signups
    FakeSecureStore* m_secure = nullptr;
    // One directory serves as the fallback directory for the clients of all rows and is removed
    // with the test object, so a test must not count on finding it empty.
    QTemporaryDir m_dir;
};

// The guiless main creates a QCoreApplication, whose event loop drives the network calls and
// QCoro::waitFor(), and needs no display.
QTEST_GUILESS_MAIN(TestBackendClient)
#include "test_backend_client.moc"
