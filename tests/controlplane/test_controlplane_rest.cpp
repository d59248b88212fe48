// The data API: row rules, counts, embedding, ordering, filters and their errors, deletes.
#include "control_plane_harness.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Sends data API requests through the harness and compares status, Content-Range, rows and error
// codes with fixed expectations. Each run of a test function builds its own ControlPlaneHarness,
// so a deleted device or a replaced plan does not reach the next run. The expectations lean on the
// rows a new harness offers, such as the demo account's two devices and four orders, so a change
// to that data means changing them here too. The _data functions supply the table rows, and
// valuesOf reduces an answer to one column as text, keeping row order so that sorting can be
// compared as well.
QStringList valuesOf(const QJsonArray& rows, const QString& key)
{
    QStringList values;
    for (const QJsonValue& row : rows) {
        const QJsonValue value = row.toObject().value(key);
        // A null becomes the text "null", while a missing key is undefined and becomes empty text,
        // so the two stay distinguishable in a comparison.
        values.append(value.isNull() ? u"null"_s : value.toVariant().toString());
    }
    return values;
}

} // namespace

class TestControlPlaneRest : public QObject {
    Q_OBJECT
private slots:
    void rowsOfOneAccountStayHidden_data();
    void rowsOfOneAccountStayHidden();
    void deletesOnlyOwnDevices();
    void countWithHead_data();
    void countWithHead();
    void embedsThePlan();
    void testApiReplacesAPlan();
    void ordersRowsWithNullsLast();
    void filtersByType_data();
    void filtersByType();
    void refusesMalformedQueries_data();
    void refusesMalformedQueries();
    void procedureErrors();
};

// Several queries name the demo account's id or one of its records outright, so the other account
// asks for foreign rows directly. "devices" and "active subscription view" carry no such filter;
// they work because the free account has no rows of its own there.
void TestControlPlaneRest::rowsOfOneAccountStayHidden_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("devices") << "/rest/v1/devices?select=*";
    QTest::newRow("devices by owner") << u"/rest/v1/devices?select=*&user_id=eq.%1"_s.arg(demoUserId);
    QTest::newRow("device by id") << "/rest/v1/devices?select=*&id=eq.de000000-0000-4000-8000-000000000001";
    QTest::newRow("orders") << u"/rest/v1/orders?select=*&user_id=eq.%1"_s.arg(demoUserId);
    QTest::newRow("order by number") << "/rest/v1/orders?select=status&out_trade_no=eq.TV20260101000002";
    QTest::newRow("subscriptions") << u"/rest/v1/subscriptions?select=*,plan:plans(*)&user_id=eq.%1"_s.arg(demoUserId);
    QTest::newRow("proxy subscription") << u"/rest/v1/proxy_subscriptions?select=*&user_id=eq.%1"_s.arg(demoUserId);
    QTest::newRow("active subscription view") << "/rest/v1/my_active_subscription?select=*";
}

void TestControlPlaneRest::rowsOfOneAccountStayHidden()
{
    QFETCH(QString, query);
    ControlPlaneHarness harness;
    const Session owner = harness.signInDemo();
    const Session other = harness.signInFree();
    // The owner's answer comes first as a control: without rows here, the empty lists below would
    // prove nothing about hiding.
    const Answer own = harness.api("GET", query, {}, owner.accessToken);
    QCOMPARE(own.status, 200);
    QVERIFY2(!own.array().isEmpty(), "the owner sees the rows");
    for (const QString& token : {other.accessToken, QString()}) { // another account, and the public key alone
        const Answer foreign = harness.api("GET", query, {}, token);
        // Hidden rows give 200 with an empty list, the same as rows that do not exist, and not a
        // refusal that would reveal them.
        QCOMPARE(foreign.status, 200);
        QCOMPARE(foreign.array(), QJsonArray());
    }
}

// DELETE answers 204 whether or not a row matched, so the status alone says little. Each group of
// attempts is followed by a read as the owner that counts what is left.
void TestControlPlaneRest::deletesOnlyOwnDevices()
{
    ControlPlaneHarness harness;
    const Session owner = harness.signInDemo();
    const Session other = harness.signInFree();
    const QString byId = "/rest/v1/devices?id=eq.de000000-0000-4000-8000-000000000001";
    QCOMPARE(harness.api("DELETE", byId, {}, other.accessToken).status, 204);
    QCOMPARE(harness.api("DELETE", u"/rest/v1/devices?user_id=eq.%1"_s.arg(demoUserId), {}, other.accessToken).status,
             204);
    QCOMPARE(harness.api("DELETE", byId, {}, QString()).status, 204);
    // Both devices are still there after the three foreign attempts, by id, by owner and with the
    // public key alone.
    QCOMPARE(harness.api("GET", "/rest/v1/devices?select=id", {}, owner.accessToken).array().size(), 2);

    // Orders and subscriptions cannot be deleted, not even by their owner.
    QCOMPARE(harness.api("DELETE", "/rest/v1/orders?out_trade_no=eq.TV20260101000002", {}, owner.accessToken).status,
             204);
    QCOMPARE(harness.api("DELETE", "/rest/v1/subscriptions?status=eq.active", {}, owner.accessToken).status, 204);
    QCOMPARE(harness.api("GET", "/rest/v1/orders?select=id", {}, owner.accessToken).array().size(), 4);
    QCOMPARE(harness.api("GET", "/rest/v1/my_active_subscription?select=id", {}, owner.accessToken).array().size(), 1);

    // A DELETE without a filter would cover all of the owner's devices, so it is refused as an
    // error and not treated as "delete everything".
    const Answer unfiltered = harness.api("DELETE", "/rest/v1/devices", {}, owner.accessToken);
    QCOMPARE(unfiltered.status, 400);
    QCOMPARE(unfiltered.object().value("code").toString(), "21000");
    QCOMPARE(harness.api("DELETE", byId, {}, owner.accessToken).status, 204);
    QCOMPARE(harness.api("DELETE", byId, {}, owner.accessToken).status, 204); // gone already: still 204
    // The second device remaining shows two things: the unfiltered request removed nothing, and
    // the delete by id took just its own row.
    QCOMPARE(valuesOf(harness.api("GET", "/rest/v1/devices?select=id", {}, owner.accessToken).array(), "id"),
             QStringList{"de000000-0000-4000-8000-000000000002"});
}

void TestControlPlaneRest::countWithHead_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("range");
    QTest::newRow("all rows") << "demo"
                              << ""
                              << "0-3/4";
    QTest::newRow("a page") << "demo"
                            << "&limit=2&offset=1"
                            << "1-2/4";
    QTest::newRow("past the end") << "demo"
                                  << "&limit=20&offset=20"
                                  << "*/4";
    QTest::newRow("filtered") << "demo"
                              << "&status=eq.paid"
                              << "0-0/1";
    QTest::newRow("no rows") << "free"
                             << ""
                             << "*/0";
}

void TestControlPlaneRest::countWithHead()
{
    QFETCH(QString, account);
    QFETCH(QString, query);
    QFETCH(QString, range);
    ControlPlaneHarness harness;
    const Session session = account == "demo" ? harness.signInDemo() : harness.signInFree();
    // The extra query brings its own leading "&", or is empty. Passing both values in one arg()
    // call keeps a "%" inside them from being taken for a placeholder.
    const QString path = u"/rest/v1/orders?user_id=eq.%1%2"_s.arg(session.userId, query);
    const Answer head = harness.api("HEAD", path, {}, session.accessToken, {{"Prefer", "count=exact"}});
    QCOMPARE(head.status, 200);
    QCOMPARE(QString::fromLatin1(head.header("Content-Range")), range);
    QVERIFY(head.body.isEmpty());

    // GET carries the same range with the rows; without the count the total is unknown.
    const Answer rows = harness.api("GET", path + "&select=id", {}, session.accessToken, {{"Prefer", "count=exact"}});
    QCOMPARE(QString::fromLatin1(rows.header("Content-Range")), range);
    const Answer uncounted = harness.api("HEAD", path, {}, session.accessToken);
    // Just the ending is checked, because the part before the slash differs between rows and is
    // "*" when the page is empty.
    QVERIFY(uncounted.header("Content-Range").endsWith("/*"));
}

// In "plan:plans(*)" the word before the colon names the key in the answer and "plans" the table.
// Without an alias the key is the table's own name, as the paid order shows.
void TestControlPlaneRest::embedsThePlan()
{
    ControlPlaneHarness harness;
    const Session demo = harness.signInDemo();
    const QJsonArray full =
        harness.api("GET", "/rest/v1/subscriptions?select=*,plan:plans(*)&status=eq.active", {}, demo.accessToken)
            .array();
    QCOMPARE(full.size(), 1);
    const QJsonObject plan = full[0].toObject().value("plan").toObject();
    QCOMPARE(plan.value("name").toString(), "Quarterly");
    QCOMPARE(plan.value("max_devices").toInt(), 5);
    QCOMPARE(plan.value("price").toDouble(), 68.0);
    // The embedded row has to be the one the subscription's plan_id points to, not just some plan.
    QCOMPARE(full[0].toObject().value("plan_id").toInt(), plan.value("id").toInt());

    const QJsonArray narrow =
        harness.api("GET", "/rest/v1/subscriptions?select=status,plan:plans(name,price)", {}, demo.accessToken).array();
    // Comparing the whole object also proves that no column beyond the selected ones is sent.
    QCOMPARE(narrow[0].toObject(),
             (QJsonObject{{"status", "active"}, {"plan", QJsonObject{{"name", "Quarterly"}, {"price", 68}}}}));
    const QJsonArray unaliased =
        harness.api("GET", "/rest/v1/orders?select=out_trade_no,plans(name)&status=eq.paid", {}, demo.accessToken)
            .array();
    QCOMPARE(unaliased[0].toObject().value("plans").toObject(), (QJsonObject{{"name", "Quarterly"}}));

    // An embedding needs a relation between the two tables; servers has none to plans, so the
    // query fails with an error and not with an empty "plan".
    const Answer unrelated = harness.api("GET", "/rest/v1/servers?select=*,plan:plans(*)", {}, demo.accessToken);
    QCOMPARE(unrelated.status, 400);
    QCOMPARE(unrelated.object().value("code").toString(), "PGRST200");
}

// A plan row replaced through /__test/plans, as the plan list and the account's subscription
// then show it.
void TestControlPlaneRest::testApiReplacesAPlan()
{
    ControlPlaneHarness harness;
    // The name and description contain markup characters, which have to come back exactly as sent,
    // neither escaped nor stripped.
    const QJsonObject row{{"id", 3}, {"name", "Quarterly <b>&</b>"}, {"description", "Three <i>months</i>"},
                          {"price", 70.5}, {"duration_days", 91}, {"max_devices", 6}};
    QCOMPARE(harness.test("POST", "/plans", row).status, 200);
    const Session demo = harness.signInDemo();
    const QJsonArray plans = harness.api("GET", "/rest/v1/plans?select=*&id=eq.3", {}, demo.accessToken).array();
    QCOMPARE(plans.size(), 1);
    const QJsonObject plan = plans[0].toObject();
    for (const QString& key : row.keys())
        QCOMPARE(plan.value(key), row.value(key));
    // Neither currency nor is_active is in the posted row, so these two lines check what the plan
    // holds for columns the request left out.
    QCOMPARE(plan.value("currency").toString(), "CNY");
    QVERIFY(plan.value("is_active").toBool());
    // Id 3 is the plan of the demo account's active subscription, so its plan_name has to follow
    // the replaced row.
    const QJsonArray active =
        harness.api("GET", "/rest/v1/my_active_subscription?select=plan_name", {}, demo.accessToken).array();
    QCOMPARE(active[0].toObject().value("plan_name").toString(), "Quarterly <b>&</b>");

    // A row lacking the id and a row with nothing but an id are both refused.
    QCOMPARE(harness.test("POST", "/plans", QJsonObject{{"name", "No id"}}).status, 400);
    QCOMPARE(harness.test("POST", "/plans", QJsonObject{{"id", 9}}).status, 400);
}

void TestControlPlaneRest::ordersRowsWithNullsLast()
{
    ControlPlaneHarness harness;
    const Session demo = harness.signInDemo();
    // A newly registered device has not connected yet, which supplies the null in
    // last_connected_at that the two orderings need.
    QCOMPARE(harness.registerDevice(demo, "never-connected").value("status").toString(), "ok");
    // Ends right after the direction, so that each request can append its own null placement and
    // further columns.
    const QString base = "/rest/v1/devices?select=device_id&order=last_connected_at.desc";
    QCOMPARE(
        valuesOf(harness.api("GET", base + ".nullslast,created_at.desc", {}, demo.accessToken).array(), "device_id"),
        (QStringList{"demo-device-phone", "demo-device-office-pc", "never-connected"}));
    // Only the null row changes its place; the two connected devices keep their descending order.
    QCOMPARE(valuesOf(harness.api("GET", base + ".nullsfirst", {}, demo.accessToken).array(), "device_id"),
             (QStringList{"never-connected", "demo-device-phone", "demo-device-office-pc"}));

    // Sorting has to come before paging: in descending order offset=1 skips the first country, and
    // limit=2 then takes "United Kingdom" and "Singapore".
    const QJsonArray countries =
        harness.api("GET", "/rest/v1/servers?select=country&order=country.desc&limit=2&offset=1", {}, demo.accessToken)
            .array();
    QCOMPARE(valuesOf(countries, "country"), (QStringList{"United Kingdom", "Singapore"}));
    // Sent without an account's token, so the plan list has to be readable before anyone signs in.
    const QJsonArray plans = harness.api("GET", "/rest/v1/plans?select=name&is_active=eq.true&order=price.asc").array();
    QCOMPARE(valuesOf(plans, "name"), (QStringList{"Free", "Monthly", "Quarterly", "Yearly"}));
}

// The text after the operator is read according to the column's type, so "false" is compared as a
// boolean and "51820" as an integer. Several filters must all hold: of the premium servers,
// Australia alone does not use openvpn.
void TestControlPlaneRest::filtersByType_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("countries");
    QTest::newRow("boolean false") << "is_premium=eq.false" << QStringList{"Hong Kong"};
    QTest::newRow("text") << "status=eq.offline" << QStringList{"Canada"};
    QTest::newRow("encoded value") << "country=eq.Hong%20Kong" << QStringList{"Hong Kong"};
    QTest::newRow("integer") << "port=eq.51820" << QStringList{"Australia"};
    QTest::newRow("not equal, two filters") << "protocol=neq.openvpn&is_premium=eq.true" << QStringList{"Australia"};
    QTest::newRow("no match") << "country_code=eq.FR" << QStringList{};
    // Decoded, the value is x' OR '1'='1 and is compared as a whole, matching no country. If the
    // quote ended the text inside a statement, the condition would hold for each row and the list
    // would not be empty.
    QTest::newRow("a quote is only a value") << "country=eq.x'%20OR%20'1'='1" << QStringList{};
}

void TestControlPlaneRest::filtersByType()
{
    QFETCH(QString, query);
    QFETCH(QStringList, countries);
    ControlPlaneHarness harness;
    // The fixed ordering makes the comparison independent of how rows are stored.
    const Answer answer = harness.api("GET", "/rest/v1/servers?select=country&order=country.asc&" + query);
    QCOMPARE(answer.status, 200);
    QCOMPARE(valuesOf(answer.array(), "country"), countries);
}

// The codes separate the kinds of failure: PGRST100 for a query that cannot be parsed, 42703 for
// an unknown column, 22P02 for a value that does not fit the column's type, PGRST205 for an
// unknown table and 42501 for a write that is not allowed.
void TestControlPlaneRest::refusesMalformedQueries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("filter without operator") << "/rest/v1/servers?status=online" << 400 << "PGRST100";
    QTest::newRow("unknown operator") << "/rest/v1/servers?status=like.on*" << 400 << "PGRST100";
    QTest::newRow("unknown filter column") << "/rest/v1/servers?colour=eq.red" << 400 << "42703";
    QTest::newRow("unknown select column") << "/rest/v1/servers?select=id,password" << 400 << "42703";
    // Answered with the same code as a column that does not exist, so the reply does not confirm
    // that it is there.
    QTest::newRow("hidden column") << "/rest/v1/devices?select=password" << 400 << "42703";
    QTest::newRow("a column name that is SQL")
        << "/rest/v1/servers?select=id;drop%20table%20users" << 400 << "PGRST100";
    QTest::newRow("unbalanced embedding") << "/rest/v1/subscriptions?select=*,plan:plans(*" << 400 << "PGRST100";
    QTest::newRow("boolean that is not") << "/rest/v1/servers?is_premium=eq.maybe" << 400 << "22P02";
    QTest::newRow("integer that is not") << "/rest/v1/plans?id=eq.two" << 400 << "22P02";
    QTest::newRow("bad direction") << "/rest/v1/servers?order=country.sideways" << 400 << "PGRST100";
    QTest::newRow("negative limit") << "/rest/v1/servers?limit=-1" << 400 << "PGRST100";
    QTest::newRow("unknown table") << "/rest/v1/users?select=*" << 404 << "PGRST205";
    // Like users above, this table gets the answer for an unknown table and not one about missing
    // rights.
    QTest::newRow("credentials table") << "/rest/v1/device_credentials?select=*" << 404 << "PGRST205";
    QTest::newRow("writing") << "/rest/v1/plans" << 403 << "42501";
}

void TestControlPlaneRest::refusesMalformedQueries()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QString, code);
    ControlPlaneHarness harness;
    const Session demo = harness.signInDemo();
    // The row's tag selects the method, so renaming the "writing" row would turn its POST into an
    // ordinary read of the plans.
    const bool writing = QString(QTest::currentDataTag()) == "writing";
    const Answer answer = writing ? harness.api("POST", query, QJsonObject{{"name", "Cheap"}}, demo.accessToken)
                                  : harness.api("GET", query, {}, demo.accessToken);
    QCOMPARE(answer.status, status);
    const QJsonObject error = answer.object();
    QCOMPARE(error.value("code").toString(), code);
    QVERIFY(!error.value("message").toString().isEmpty());
    // Clients can count on both keys being present, even where they hold no text.
    QVERIFY(error.contains("details") && error.contains("hint"));
    // After each refused query the plan count is still five, so neither the POST nor the select
    // with "drop table" changed the list. The count includes one plan that the is_active filter in
    // ordersRowsWithNullsLast leaves out.
    QCOMPARE(harness.api("GET", "/rest/v1/plans?select=id").array().size(), 5);
}

void TestControlPlaneRest::procedureErrors()
{
    ControlPlaneHarness harness;
    const Session demo = harness.signInDemo();
    const Answer unknown = harness.api("POST", "/rest/v1/rpc/drop_everything", QJsonObject(), demo.accessToken);
    QCOMPARE(unknown.status, 404);
    QCOMPARE(unknown.object().value("code").toString(), "PGRST202");
    // The procedure exists but has to be called with POST, hence 405 and not the 404 of an unknown
    // name.
    QCOMPARE(harness.api("GET", "/rest/v1/rpc/register_device", {}, demo.accessToken).status, 405);
    // harness.send takes the body as raw bytes, with the full path and the headers spelled out.
    // The body is valid JSON but an array, while a procedure expects its arguments as an object
    // with names.
    const Answer notObject =
        harness.send("POST", "/api/rest/v1/rpc/register_device",
                     {{"apikey", demoPublicKey}, {"Authorization", "Bearer " + demo.accessToken.toLatin1()}}, "[1,2]");
    QCOMPARE(notObject.status, 400);
}

QTEST_GUILESS_MAIN(TestControlPlaneRest)
#include "test_controlplane_rest.moc"
