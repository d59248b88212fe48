// The account's records read from the odd forms the backend's rows come in: numbers as text,
// null, missing keys and values of the wrong kind.
#include "models/records.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Text that does not parse gives an empty object, so a mistyped literal would act like the
// "missing" rows.
QJsonObject row(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// A timestamp keeps the text as sent beside the instant read from it. Without a valid instant the
// second part is nullopt: stamp("soon") is text that names no time.
Wire::Timestamp stamp(const QString& text, const QDateTime& instant = {})
{
    return {text, instant.isValid() ? std::optional(instant) : std::nullopt};
}

// Text and number are held apart, so figure("lots") is a figure without a number. figure({}) is a
// present figure with empty text, which is not equal to the nullopt of a field that was never
// sent.
Wire::Figure figure(const QString& text, std::optional<double> value = std::nullopt)
{
    return {text, value};
}

// The instant that "2025-03-07T09:05:00Z" names, shared by the rows below that expect a readable
// time.
const QDateTime march7 = QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::UTC);
} // namespace

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    // Each row states the whole Plan, so the keys it leaves out are checked for their defaults
    // too.
    void plans_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<Plan>("plan");
        QTest::newRow("numbers as numbers")
            << row(R"({"id": 7, "name": "Pro", "description": "fast", "price": 19.9, "duration_days": 30,
                       "max_devices": 3, "bandwidth_gb": 100, "is_active": true})")
            << Plan{u"7"_s, u"Pro"_s, u"fast"_s, 19.9, figure(u"30"_s, 30), figure(u"3"_s, 3), figure(u"100"_s, 100),
                    true};
        // Spaces around a number are dropped: " 9.90 " gives 9.9. The absent is_active gives true,
        // and the absent bandwidth_gb gives no figure.
        QTest::newRow("numbers as text")
            << row(R"({"id": "a1", "price": " 9.90 ", "duration_days": "90", "max_devices": "2"})")
            << Plan{u"a1"_s, std::nullopt, {}, 9.9, figure(u"90"_s, 90), figure(u"2"_s, 2), std::nullopt, true};
        // Null reads like a missing key, also for is_active, which stays true.
        QTest::newRow("nulls")
            << row(R"({"id": null, "name": null, "description": null, "price": null, "duration_days": null,
                       "max_devices": null, "bandwidth_gb": null, "is_active": null})")
            << Plan{{}, std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true};
        QTest::newRow("missing") << row("{}") << Plan{};
        // Scalars of another kind become text, so the id is "true" and the name "5". A price that
        // is no number is dropped, while a list or an object as a count leaves a figure with empty
        // text. The text "false" does not clear the active flag.
        QTest::newRow("wrong kinds")
            << row(R"({"id": true, "name": 5, "price": "free", "duration_days": [], "max_devices": {},
                       "bandwidth_gb": "lots", "is_active": "false"})")
            << Plan{u"true"_s, u"5"_s, {}, std::nullopt, figure({}), figure({}), figure(u"lots"_s), true};
        // A count that is no number keeps its text for the screens that show it as sent.
        QTest::newRow("a count as words")
            << row(R"({"duration_days": "a month", "max_devices": 2.5})")
            << Plan{{},           std::nullopt, {}, std::nullopt, figure(u"a month"_s), figure(u"2.5"_s, 2.5),
                    std::nullopt, true};
        // An empty string differs from nullopt in the comparison, so the reader must not fold the
        // two together.
        QTest::newRow("an empty name is a name") << row(R"({"name": ""})") << Plan{{}, u""_s, {}, {}, {}, {}, {}, true};
        // The JSON boolean false clears the flag. Null, a missing key and the text "false" in the
        // rows above all leave it true.
        QTest::newRow("not listed") << row(R"({"is_active": false})")
                                    << Plan{{}, std::nullopt, {}, {}, {}, {}, {}, false};
    }
    void plans()
    {
        QFETCH(QJsonObject, json);
        QFETCH(Plan, plan);
        QCOMPARE(Plan::fromJson(json), plan);
    }

    // The columns hold single values instead of a whole Subscription, since the plan's id and name
    // may come from an embedded object or from flat keys and must read the same afterwards.
    void subscriptions_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<std::optional<QString>>("planId");
        QTest::addColumn<std::optional<QString>>("planName");
        QTest::addColumn<std::optional<double>>("price");
        QTest::addColumn<std::optional<Wire::Timestamp>>("expiresAt");
        QTest::addColumn<bool>("planOfAnotherKind");
        // With no plan_price in the row, the subscription takes its price from the embedded plan:
        // "25" becomes 25.0.
        QTest::newRow("embedded plan")
            << row(R"({"plan": {"id": 2, "name": "Monthly", "price": "25"}, "expires_at": "2025-03-07T09:05:00Z"})")
            << std::optional(u"2"_s) << std::optional(u"Monthly"_s) << std::optional(25.0)
            << std::optional(stamp(u"2025-03-07T09:05:00Z"_s, march7)) << false;
        // The view names its plan flat: the record holds it as a plan all the same.
        QTest::newRow("flat plan, price as text")
            << row(R"({"plan_id": 4, "plan_name": "Year", "plan_price": "68.00", "expires_at": null})")
            << std::optional(u"4"_s) << std::optional(u"Year"_s) << std::optional(68.0)
            << std::optional<Wire::Timestamp>() << false;
        // A flat price of 0 is a value and not a gap, so it must replace the plan's 30. A test for
        // a non-zero price would wrongly fall back to 30 here.
        QTest::newRow("flat price wins over the plan's")
            << row(R"({"plan": {"id": 1, "price": 30}, "plan_price": 0})") << std::optional(u"1"_s)
            << std::optional<QString>() << std::optional(0.0) << std::optional<Wire::Timestamp>() << false;
        // An expiry that cannot be read is still present: it keeps its text "soon" and has no
        // instant.
        QTest::newRow("only a plan id") << row(R"({"plan_id": "9", "expires_at": "soon"})") << std::optional(u"9"_s)
                                        << std::optional<QString>() << std::optional<double>()
                                        << std::optional(stamp(u"soon"_s)) << false;
        // A plan that is text gives no id, name or price and only sets planOfAnotherKind. The
        // numeric expiry is kept as its digits and is not turned into an instant.
        QTest::newRow("plan of the wrong kind, expiry a number")
            << row(R"({"plan": "gold", "expires_at": 1767000000})") << std::optional<QString>()
            << std::optional<QString>() << std::optional<double>() << std::optional(stamp(u"1767000000"_s)) << true;
        // An absent plan is not a plan of another kind, so the flag stays false.
        QTest::newRow("missing") << row("{}") << std::optional<QString>() << std::optional<QString>()
                                 << std::optional<double>() << std::optional<Wire::Timestamp>() << false;
    }
    void subscriptions()
    {
        QFETCH(QJsonObject, json);
        QFETCH(std::optional<QString>, planId);
        QFETCH(std::optional<QString>, planName);
        QFETCH(std::optional<double>, price);
        QFETCH(std::optional<Wire::Timestamp>, expiresAt);
        QFETCH(bool, planOfAnotherKind);
        const Subscription subscription = Subscription::fromJson(json);
        QCOMPARE(subscription.planOfAnotherKind, planOfAnotherKind);
        QCOMPARE(subscription.currentPlanId(), planId);
        // No plan at all and a plan without a name both read as nullopt here.
        QCOMPARE(subscription.plan ? subscription.plan->name : std::nullopt, planName);
        QCOMPARE(subscription.price, price);
        QCOMPARE(subscription.expiresAt, expiresAt);
    }

    // An entitlement keeps just the instant. Where a subscription holds on to the text "soon", the
    // text "never" leaves nothing here, and an invalid QDateTime in the column stands for that.
    void entitlements_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QDateTime>("expiresAt");
        // 17:05 at eight hours ahead of UTC is 09:05 UTC, the same instant as march7.
        QTest::newRow("with an offset") << row(R"({"expires_at": "2025-03-07T17:05:00+08:00"})") << march7;
        QTest::newRow("null") << row(R"({"expires_at": null})") << QDateTime();
        QTest::newRow("missing") << row("{}") << QDateTime();
        QTest::newRow("a number") << row(R"({"expires_at": 1767000000})") << QDateTime();
        QTest::newRow("no date") << row(R"({"expires_at": "never"})") << QDateTime();
    }
    void entitlements()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QDateTime, expiresAt);
        const Entitlement entitlement = Entitlement::fromJson(json);
        QCOMPARE(entitlement.expiresAt.value_or(QDateTime()), expiresAt);
        // QDateTime compares instants whatever their time zone, so the comparison above would also
        // accept 17:05+08:00. Conversion to UTC needs this check of its own.
        if (entitlement.expiresAt)
            QCOMPARE(entitlement.expiresAt->timeSpec(), Qt::UTC);
    }

    void devices_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<Device>("device");
        // The readable last_connected_at has text and instant, while the created_at of "never" has
        // its text alone. The numeric id 12 becomes "12".
        QTest::newRow("everything")
            << row(R"({"id": 12, "name": "Mac", "device_type": "macos", "ip_address": "10.0.0.2", "is_active": true,
                       "last_connected_at": "2025-03-07T09:05:00Z", "created_at": "never"})")
            << Device{u"12"_s,          u"Mac"_s, u"macos"_s,
                      u"10.0.0.2"_s,    true,     stamp(u"2025-03-07T09:05:00Z"_s, march7),
                      stamp(u"never"_s)};
        // Just as the text "false" does not clear a plan's flag, the text "true" does not make a
        // device active.
        QTest::newRow("active as text is not active")
            << row(R"({"id": "d", "is_active": "true"})") << Device{u"d"_s, {}, {}, {}, false, {}, {}};
        // Nulls must give the same record as the empty object in the next row.
        QTest::newRow("nulls")
            << row(R"({"id": null, "name": null, "is_active": null, "last_connected_at": null, "created_at": null})")
            << Device{};
        QTest::newRow("missing") << row("{}") << Device{};
    }
    void devices()
    {
        QFETCH(QJsonObject, json);
        QFETCH(Device, device);
        QCOMPARE(Device::fromJson(json), device);
    }

    void orders_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<Order>("order");
        // The order number is sent as a JSON number too large for 32 bits. It must come out with
        // all its digits, neither cut nor in exponent form.
        QTest::newRow("everything")
            << row(R"({"out_trade_no": 20250307001, "plan_name": "Pro", "amount": "19.90", "currency": "USD", "status": "paid",
                       "payment_method": "stripe", "created_at": "2025-03-07T09:05:00Z"})")
            << Order{u"20250307001"_s,
                     u"Pro"_s,
                     19.9,
                     u"USD"_s,
                     u"paid"_s,
                     u"stripe"_s,
                     stamp(u"2025-03-07T09:05:00Z"_s, march7)};
        // Currency and status stay nullopt when missing, so they can be told from text that was
        // sent.
        QTest::newRow("amount a number, status missing")
            << row(R"({"amount": 30})") << Order{{}, {}, 30.0, std::nullopt, std::nullopt, {}, std::nullopt};
        QTest::newRow("nulls")
            << row(R"({"plan_name": null, "amount": null, "currency": null, "status": null, "created_at": null})")
            << Order{};
        // The number 978 and the boolean false become their text, but "a lot" cannot become an
        // amount and leaves none.
        QTest::newRow("wrong kinds") << row(R"({"plan_name": 3, "amount": "a lot", "currency": 978, "status": false})")
                                     << Order{{}, u"3"_s, std::nullopt, u"978"_s, u"false"_s, {}, std::nullopt};
    }
    void orders()
    {
        QFETCH(QJsonObject, json);
        QFETCH(Order, order);
        QCOMPARE(Order::fromJson(json), order);
    }

    void lists()
    {
        const auto list = RecordList<Device>::fromJson(QJsonDocument::fromJson(R"([{"id": 1}, 5, {"id": 2}])").array());
        QCOMPARE(list.rows.size(), 3); // an element that is no object is an empty row, still counted
        // The 5 becomes a default Device in its own place instead of being skipped, so the object
        // with id 2 stays at index 2.
        QCOMPARE(list.rows.at(1), Device{});
        QCOMPARE(list.rows.at(2).id, u"2"_s);
        // An odd element does not make the list as a whole fail.
        QVERIFY(!list.reason);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
