// ConsoleService against the local control plane: the input checks in their order, password,
// e-mail and nickname changes on the wire, devices and their owner, and the order history page
// by page with its fallback total.
#include "l10n/app_localizations.h"
#include "service_test_support.h"
#include "services/console_service.h"

using namespace service_test;
using namespace Qt::StringLiterals;

namespace {
// Builds the whole answer a refused change is expected to give. The tests compare it as a complete
// map, so an extra key in the service's answer fails them just as a wrong text does.
QVariantMap refused(const QString& message)
{
    return {{u"ok"_s, false}, {u"message"_s, message}};
}

// Exactly one key, so an answer that also carries "pending" does not equal it.
const QVariantMap ok{{u"ok"_s, true}};

// The order number serves as a row's identity when two pages are checked for overlap.
QStringList orderNumbersOf(const QList<Order>& orders)
{
    QStringList numbers;
    for (const Order& order : orders)
        numbers << order.outTradeNo;
    return numbers;
}
// No orders and a total of 0, with the reason they could not be read.
OrderPage failedPage(const QString& reason, const QString& message = {})
{
    OrderPage page;
    page.reason = reason;
    page.message = message;
    return page;
}
} // namespace

// Qt Test calls the private slots in order of declaration. A slot named with _data fills the table
// for the slot it is named after, which then runs once per row, with init() before and cleanup()
// after each run, so rows don't build on one another.
class TestConsoleService : public QObject {
    Q_OBJECT
private slots:
    // One server process serves the whole class. The language is fixed to English first because
    // the expected messages are English literals, compared word for word.
    void initTestCase()
    {
        AppLocalizations::instance()->setLanguage(u"en"_s);
        m_server = std::make_unique<ControlPlaneProcess>();
        QVERIFY(started(m_server));
    }

    // The tests change passwords, nicknames, devices and orders, and later ones count on the
    // starting data again, so the server is reset before a new client connects. The console gets a
    // bare pointer to the client and must be created after it.
    void init()
    {
        m_machine = std::make_unique<FakeMachine>();
        m_server->reset();
        m_client = initializedClient(fastOptions(m_dir.path()), m_server->baseUrl(), m_server->publicKey());
        m_console = std::make_unique<ConsoleService>(m_client.get());
    }

    // Reverse of init(): the console goes first because it was given a bare pointer to the client.
    void cleanup()
    {
        m_console.reset();
        m_client.reset();
        m_machine.reset();
    }

    void cleanupTestCase() { m_server.reset(); }

    void nickname_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QVariantMap>("expected");
        // The column has two uses: the name expected after a change, or, when empty, the sign that
        // the input is refused and nothing may be sent.
        QTest::addColumn<QString>("stored"); // empty: unchanged

        const QString twenty = u"abcdefghijklmnopqrst"_s;
        // 24 characters as typed, 20 once the blanks and the tab are gone: the limit applies to
        // the trimmed text.
        QTest::newRow("20 after trimming") << u"  "_s + twenty + u" \t"_s << ok << twenty;
        QTest::newRow("21") << twenty + u"u"_s << refused(u"Nickname must be 20 characters or fewer."_s) << QString();
        // Length is counted in QString's UTF-16 units, and this emoji takes two of them: 19 + 2 =
        // 21, refused although a reader sees 20 characters.
        QTest::newRow("19 letters and an emoji make 21")
            << twenty.left(19) + u"😀"_s << refused(u"Nickname must be 20 characters or fewer."_s) << QString();
        // The same count at the limit: 18 + 2 = 20 is still accepted, and the emoji is stored
        // whole.
        QTest::newRow("18 letters and an emoji make 20") << twenty.left(18) + u"😀"_s << ok << twenty.left(18) + u"😀"_s;
        QTest::newRow("blank") << u"   "_s << refused(u"Nickname cannot be empty."_s) << QString();
        QTest::newRow("CJK") << u"  小明  "_s << ok << u"小明"_s;
    }

    // Follows a new name through four places: the service's answer, the console's own nickname,
    // the request body and the user as fetched again from the server.
    void nickname()
    {
        QFETCH(QString, input);
        QFETCH(QVariantMap, expected);
        QFETCH(QString, stored);
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        QCOMPARE(await(m_console->updateNickname(input)), expected);
        // After a refusal the console must still show the demo account's starting name.
        QCOMPARE(m_console->nickname(), std::optional<QString>(stored.isEmpty() ? u"Demo Pro"_s : stored));
        if (stored.isEmpty()) {
            QVERIFY(m_server->requestsTo(u"/auth/v1/user"_s).isEmpty());
            return;
        }
        // The whole body is compared, so the request may carry the trimmed name and nothing else.
        QCOMPARE(lastBodyTo(*m_server, u"/auth/v1/user"_s),
                 (QJsonObject{{u"data"_s, QJsonObject{{u"name"_s, stored}}}}));
        // The service kept it, not only this client.
        const QJsonObject user = await(m_client->fetchUser()).value();
        QCOMPARE(user.value(u"user_metadata"_s).toObject().value(u"name"_s).toString(), stored);
    }

    // The refusals are worded in the chosen language, by their cause or the backend's code.
    void refusalsInChinese()
    {
        AppLocalizations::instance()->setLanguage(u"zh"_s);
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        const QVariantMap tooShort = await(m_console->changePassword(demoPassword, u"1234567"_s));
        const QVariantMap unchanged = await(m_console->changePassword(demoPassword, demoPassword));
        const QVariantMap wrong = await(m_console->changePassword(u"not-the-password"_s, u"brand-new-pass"_s));
        const QVariantMap blank = await(m_console->updateNickname(u"  "_s));
        // The language is shared by the whole process, and a failing QCOMPARE returns from the
        // slot at once. The answers are therefore collected first and English restored before
        // anything is compared; otherwise one failure here would leave Chinese set for the later
        // tests.
        AppLocalizations::instance()->setLanguage(u"en"_s);
        QCOMPARE(tooShort, refused(u"新密码至少需要 8 位。"_s));
        QCOMPARE(unchanged, refused(u"新密码不能与当前密码相同。"_s));
        QCOMPARE(wrong, refused(u"当前密码不正确。"_s));
        QCOMPARE(blank, refused(u"昵称不能为空。"_s));
    }

    void password_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        // An empty object means the server answers normally.
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QVariantMap>("expected");

        const QJsonObject none;
        QTest::newRow("exactly 8") << true << demoPassword << u"12345678"_s << none << ok;
        QTest::newRow("7") << true << demoPassword << u"1234567"_s << none
                           << refused(u"New password must be at least 8 characters."_s);
        QTest::newRow("same as current") << true << demoPassword << demoPassword << none
                                         << refused(u"New password must differ from the current one."_s);
        // Five characters and equal to the current one, so both rules are broken; the length
        // message must win.
        QTest::newRow("short is checked before same")
            << true << u"short"_s << u"short"_s << none << refused(u"New password must be at least 8 characters."_s);
        QTest::newRow("wrong current") << true << u"not-my-password"_s << u"brand-new-pass"_s << none
                                       << refused(u"Current password is incorrect."_s);
        // A connection dropped during the re-sign-in gives the same text as a wrong password.
        QTest::newRow("re-sign-in unreachable") << true << demoPassword << u"brand-new-pass"_s
                                                << QJsonObject{{u"route"_s, u"/auth/v1/token"_s}, {u"drop"_s, true}}
                                                << refused(u"Current password is incorrect."_s);
        // Here the sign-in is answered, but the empty object holds no session. That case has its
        // own message, apart from a wrong password.
        QTest::newRow("re-sign-in answers without a session")
            << true << demoPassword << u"brand-new-pass"_s
            << QJsonObject{{u"route"_s, u"/auth/v1/token"_s}, {u"body"_s, QJsonObject()}}
            << refused(u"Could not verify the current password."_s);
        // The fault sits on the user route alone, so the re-sign-in succeeds and the update itself
        // is refused. The text is chosen by error_code; the msg beside it must not show up in the
        // answer.
        QTest::newRow("update refused") << true << demoPassword << u"brand-new-pass"_s
                                        << QJsonObject{{u"route"_s, u"/auth/v1/user"_s},
                                                       {u"status"_s, 422},
                                                       {u"body"_s,
                                                        QJsonObject{{u"error_code"_s, u"weak_password"_s},
                                                                    {u"msg"_s, u"Password is known to be weak"_s}}}}
                                        // The catalogue's text for the code, not the service's words.
                                        << refused(u"Password should be at least 6 characters."_s);
        // The new password "1" is also too short, so this row fixes that the sign-in check comes
        // before the length check.
        QTest::newRow("nobody signed in") << false << demoPassword << u"1"_s << none << refused(u"Not signed in."_s);
    }

    // A change takes two requests, a re-sign-in with the current password and then the update, and
    // the rows stop it before, between and after them.
    void password()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QJsonObject, fault);
        QFETCH(QVariantMap, expected);
        if (signedIn)
            QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        // The test's own sign-in must not count as the service's, so the record is cleared after
        // it. The checks on the token route below rely on this.
        m_server->forgetRequests();
        // Added after the sign-in above, since a fault on the token route would otherwise hit that
        // one.
        if (!fault.isEmpty())
            m_server->addFault(fault);

        QCOMPARE(await(m_console->changePassword(current, next)), expected);
        if (expected != ok) {
            // Both messages that begin this way come from checks on the input alone. The other
            // refusals may come after a request, so the token route is not checked for them.
            if (expected.value(u"message"_s).toString().startsWith(u"New password"_s))
                QVERIFY(m_server->requestsTo(u"/auth/v1/token"_s).isEmpty()); // checked before anything is sent
            return;
        }
        // The re-sign-in went with the current password, and the new one now works.
        QCOMPARE(lastBodyTo(*m_server, u"/auth/v1/token"_s).value(u"email"_s).toString(), demoEmail);
        // m_client already holds a session, so a separate client shows that the server itself took
        // the new password and no longer accepts the old one.
        BackendClient other(fastOptions(m_dir.path()));
        await(other.initialize(m_server->baseUrl(), m_server->publicKey()));
        QVERIFY(signIn(other, demoEmail, next));
        QVERIFY(!signIn(other, demoEmail, demoPassword));
    }

    void email_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<QString>("sent"); // empty: nothing may be sent

        // An accepted address change is not finished yet, which the extra "pending" key tells the
        // caller.
        const QVariantMap pending{{u"ok"_s, true}, {u"pending"_s, true}};
        const QVariantMap invalid = refused(u"Enter a valid email address."_s);
        QTest::newRow("blanks around") << u"  new.address@tolvarin.test \n"_s << pending
                                       << u"new.address@tolvarin.test"_s;
        // The shortest accepted form here: one @, something before it and a dot in the domain. The
        // rows below take these away in turn.
        QTest::newRow("a@b.c") << u"a@b.c"_s << pending << u"a@b.c"_s;
        QTest::newRow("a@b") << u"a@b"_s << invalid << QString();
        QTest::newRow("two @") << u"a@b@c.d"_s << invalid << QString();
        QTest::newRow("blank inside") << u"a b@c.d"_s << invalid << QString();
        QTest::newRow("nothing before @") << u"@b.c"_s << invalid << QString();
        QTest::newRow("empty") << u""_s << invalid << QString();
        // The leading blank shows that the address is trimmed before it is compared with the
        // current one.
        QTest::newRow("unchanged") << u" "_s + demoEmail << refused(u"That is already your email address."_s)
                                   << QString();
    }

    void email()
    {
        QFETCH(QString, input);
        QFETCH(QVariantMap, expected);
        QFETCH(QString, sent);
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        QCOMPARE(await(m_console->changeEmail(input)), expected);
        // Every refusal in the table is decided from the input and the current address, without a
        // request to the server.
        if (sent.isEmpty()) {
            QVERIFY(m_server->requestsTo(u"/auth/v1/user"_s).isEmpty());
            return;
        }
        const QJsonObject body = lastBodyTo(*m_server, u"/auth/v1/user"_s);
        QCOMPARE(body.value(u"email"_s).toString(), sent);
        // The request carries a PKCE challenge made with SHA-256, which is named here by its
        // method.
        QCOMPARE(body.value(u"code_challenge_method"_s).toString(), u"s256"_s);
        QCOMPARE(m_console->email(), std::optional<QString>(demoEmail)); // until the mailed link is followed
    }

    void devicesAndTheirOwner()
    {
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        const RecordList<Device> listed = await(m_console->listDevices());
        QVERIFY(!listed.reason);
        const QList<Device> devices = listed.rows;
        QCOMPARE(devices.size(), 2);
        // Most recently connected first, with the creation time to settle ties. The nullslast
        // keeps devices without a connection time at the end; a descending sort in PostgreSQL
        // would otherwise put them on top.
        QCOMPARE(lastQueryTo(*m_server, u"/rest/v1/devices"_s).value(u"order"_s),
                 u"last_connected_at.desc.nullslast,created_at.desc.nullslast"_s);
        // Taken while the owner is signed in, because the other account can't list it and so could
        // not learn the id that way.
        const QVariant demoDevice = devices.first().id;

        // Another account sees none of them and cannot delete one, though the delete answers ok.
        QVERIFY(signIn(*m_client, freeEmail, freePassword));
        QCOMPARE(await(m_console->listDevices()), RecordList<Device>{});
        QCOMPARE(await(m_console->removeDevice(demoDevice)), ok);

        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        // The ok given to the other account proves nothing by itself; that the owner still sees
        // two devices shows that nothing was deleted.
        QCOMPARE(await(m_console->listDevices()).rows.size(), 2);
        QCOMPARE(await(m_console->removeDevice(demoDevice)), ok);
        // Must be read before the list is fetched again, as that request goes to the same route
        // and would become the last one.
        QCOMPARE(lastQueryTo(*m_server, u"/rest/v1/devices"_s).value(u"id"_s), u"eq."_s + demoDevice.toString());
        QCOMPARE(await(m_console->listDevices()).rows.size(), 1);
        // Gone already: still ok.
        QCOMPARE(await(m_console->removeDevice(demoDevice)), ok);
    }

    void devicesFailures()
    {
        // Nobody is signed in yet. Reading reports a reason code, while a change answers with a
        // message for the user.
        QCOMPARE(await(m_console->listDevices()), RecordList<Device>::failure(u"not_signed_in"_s));
        QCOMPARE(await(m_console->removeDevice(1)), refused(u"Not signed in."_s));
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        // No method is named, so this one fault meets both the listing and the removal below.
        m_server->addFault({{u"route"_s, u"/rest/v1/devices"_s}, {u"status"_s, 500}});
        // A failed listing passes the fault's own words on in its message, unlike the removal
        // after it.
        QCOMPARE(await(m_console->listDevices()),
                 RecordList<Device>::failure(u"query_failed"_s, u"Injected fault (500)"_s));
        // A refusal without a known code: the generic text, the fault's words only in the log.
        QCOMPARE(await(m_console->removeDevice(1)), refused(u"Something went wrong. Please try again."_s));
    }

    // Reads 25 orders in two pages and checks the two requests behind a page: a GET for the rows
    // and a HEAD for the total.
    void ordersPageByPage()
    {
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        // 21 is enough to pass one page of 20 and leave a partial second one: 4 + 21 = 25, read as
        // 20 and 5.
        for (int i = 0; i < 21; ++i) // 4 demo orders + 21 pending ones
            QVERIFY(await(m_client->invokeFunction(u"create-checkout"_s, {{u"plan_id"_s, 2}})).ok());

        const OrderPage first = await(m_console->listOrders(0));
        QCOMPARE(first.rows.size(), 20);
        QCOMPARE(first.total, 25);
        // The argument is the number of rows to skip, not a page number.
        const OrderPage second = await(m_console->listOrders(20));
        QCOMPARE(second.rows.size(), 5);
        QCOMPARE(second.total, 25);
        // Rows and count use the same route, so the method has to be given to tell their queries
        // apart.
        const QMap<QString, QString> query = lastQueryTo(*m_server, u"/rest/v1/orders"_s, u"GET"_s);
        QCOMPARE(query.value(u"offset"_s), u"20"_s);
        QCOMPARE(query.value(u"limit"_s), u"20"_s);
        QCOMPARE(query.value(u"order"_s), u"created_at.desc.nullslast"_s);
        const QString userId = m_client->currentUser().value(u"id"_s).toString();
        QCOMPARE(query.value(u"user_id"_s), u"eq."_s + userId);
        const QMap<QString, QString> count = lastQueryTo(*m_server, u"/rest/v1/orders"_s, u"HEAD"_s);
        // The whole query is compared: the count filters by user and carries no order, offset or
        // limit.
        QCOMPARE(count, (QMap<QString, QString>{{u"user_id"_s, u"eq."_s + userId}}));
        // Newest first, and no row on both pages.
        QStringList numbers = orderNumbersOf(first.rows) + orderNumbersOf(second.rows);
        // A row returned on both pages would be dropped here and leave fewer than 25 numbers.
        numbers.removeDuplicates();
        QCOMPARE(numbers.size(), 25);
    }

    // The rows hold just the kind of failure; the test adds the route and method, which are the
    // same for all three.
    void ordersTotalWithoutACount_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::newRow("count refused") << QJsonObject{{u"status"_s, 500}};
        QTest::newRow("count unreachable") << QJsonObject{{u"drop"_s, true}};
        // The request succeeds, but in Content-Range an asterisk after the slash means that the
        // total is unknown.
        QTest::newRow("count without total")
            << QJsonObject{{u"status"_s, 200}, {u"headers"_s, QJsonObject{{u"Content-Range"_s, u"0-19/*"_s}}}};
    }

    void ordersTotalWithoutACount()
    {
        QFETCH(QJsonObject, fault);
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        for (int i = 0; i < 21; ++i)
            QVERIFY(await(m_client->invokeFunction(u"create-checkout"_s, {{u"plan_id"_s, 2}})).ok());
        fault.insert(u"route"_s, u"/rest/v1/orders"_s);
        // Limited to HEAD so that the GET for the rows still works and the count alone fails.
        fault.insert(u"method"_s, u"HEAD"_s);
        m_server->addFault(fault);

        // Offset 3 of 25: a page of 20, and only 23 known to exist.
        const OrderPage page = await(m_console->listOrders(3));
        QCOMPARE(page.rows.size(), 20);
        // The fallback is the offset plus the rows received, 3 + 20 = 23, although 25 orders
        // exist.
        QCOMPARE(page.total, 23);
        // A missing count does not make the page a failure: the rows are there, so no reason is
        // set.
        QVERIFY(!page.reason);
    }

    void ordersFailures()
    {
        QCOMPARE(await(m_console->listOrders(0)), failedPage(u"not_signed_in"_s));
        QVERIFY(signIn(*m_client, freeEmail, freePassword));
        // An account without orders gives an empty page with no reason, which is how it differs
        // from the failed page below.
        QCOMPARE(await(m_console->listOrders(0)), OrderPage{});
        // The fault is on the GET alone, and that is enough to turn the whole page into a failure.
        m_server->addFault({{u"route"_s, u"/rest/v1/orders"_s}, {u"method"_s, u"GET"_s}, {u"status"_s, 400}});
        QCOMPARE(await(m_console->listOrders(0)), failedPage(u"query_failed"_s, u"Injected fault (400)"_s));
    }

    void signOutForgetsTheSession()
    {
        QVERIFY(signIn(*m_client, demoEmail, demoPassword));
        // The server refuses the logout, yet the client must drop its session all the same, and
        // with it the e-mail and nickname.
        m_server->addFault({{u"route"_s, u"/auth/v1/logout"_s}, {u"status"_s, 500}});
        await(m_console->signOut());
        QVERIFY(!m_client->isSignedIn());
        QCOMPARE(m_console->email(), std::nullopt);
        QCOMPARE(m_console->nickname(), std::nullopt);
    }

    void withoutABackend()
    {
        // initialize() is not called on this client, so it has no server to talk to. It is
        // declared before the console that points to it and is therefore destroyed after it.
        BackendClient never(fastOptions(m_dir.path()));
        ConsoleService console(&never);
        const QVariantMap notConfigured = refused(u"Backend is not configured."_s);
        QCOMPARE(await(console.listDevices()), RecordList<Device>::failure(u"no_backend"_s));
        QCOMPARE(await(console.listOrders(0)), failedPage(u"no_backend"_s));
        QCOMPARE(await(console.removeDevice(1)), notConfigured);
        // These inputs would also fail their own checks: "b" is too short, "x" has no @ and the
        // nickname is empty. Nobody is signed in either, so the missing backend has to be noticed
        // before all of that.
        QCOMPARE(await(console.changePassword(u"a"_s, u"b"_s)), notConfigured);
        QCOMPARE(await(console.changeEmail(u"x"_s)), notConfigured);
        QCOMPARE(await(console.updateNickname(u""_s)), notConfigured);
        // Signing out must still finish when there is no server to tell.
        await(console.signOut());
        QCOMPARE(console.email(), std::nullopt);
    }

private:
    std::unique_ptr<ControlPlaneProcess> m_server;
    std::unique_ptr<FakeMachine> m_machine;
    std::unique_ptr<BackendClient> m_client;
    std::unique_ptr<ConsoleService> m_console;
    // Shared by all tests of the class: their clients are given the same path, and the directory
    // is removed with the test object.
    QTemporaryDir m_dir;
};

// Runs the class under a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestConsoleService)
#include "test_console_service.moc"
