// The subscribe screen's controller: the plans and their cards, the recommended and current
// plans, the banner, loading and retry, purchases and their messages.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "screens/subscribe/subscribe_screen.h"

#include <QDateTime>
#include <QTest>
#include <ctime>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;
using Style = MessageQueue::Style;

namespace {
// Takes the row by value and edits that copy, so calls can be nested to change several fields.
// Inserting under a key that already exists replaces its value.
QVariantMap withField(QVariantMap row, const QString& key, const QVariant& value)
{
    row.insert(key, value);
    return row;
}

// Puts the fields under the "subscription" key, the shape the screen reads from the service's
// answer. The banner rows without a subscription build their map by hand instead.
QVariantMap subscriptionWith(const QVariantMap& fields)
{
    return {{u"subscription"_s, fields}};
}
} // namespace

// Each test fills in the fake's plans, subscription or purchase result, opens a screen on it, and
// then checks the screen, its plan model, the message queue and the fake's call records. Gates on
// the fake hold an answer back so that a state in between can be checked. The two raw pointers are
// created in init() and deleted in cleanup(), so no test may keep them.
class TestSubscribeScreen : public QObject {
    Q_OBJECT

    FakeSubscriptions* subscriptions = nullptr;
    MyApp* app = nullptr;

    // Does by hand what QML does when it creates the item. The app has to be set first, because
    // componentComplete() starts the first load through it. The screen may still be loading on
    // return, which the tests that hold plansGate rely on.
    std::unique_ptr<SubscribeScreen> open()
    {
        auto screen = std::make_unique<SubscribeScreen>();
        screen->setApp(app);
        screen->componentComplete();
        return screen;
    }
    // Opens a screen and waits for its first load to end. The fake's data must be in place before
    // this call, or the screen loads the defaults.
    std::unique_ptr<SubscribeScreen> loaded()
    {
        auto screen = open();
        // QTRY_VERIFY leaves its function with a plain return, which would not compile in a
        // function returning a pointer, so a void lambda wraps it. On a timeout the failure is
        // recorded and only the lambda is left: the caller still gets the screen.
        [&] { QTRY_VERIFY(!screen->loading()); }();
        return screen;
    }
    QStringList messages() const { return messagesOf(*app->messages()); }
    static QVariant role(const SubscribeScreen& screen, int row, PlanListModel::Role role)
    {
        return screen.plans()->data(screen.plans()->index(row), role);
    }
    // Collects the numbers of all rows where the role is true. Comparing the whole list also
    // catches a second row marked by mistake, which a check of one row would miss.
    static QList<int> rowsWith(const SubscribeScreen& screen, PlanListModel::Role which)
    {
        QList<int> rows;
        for (int row = 0; row < screen.plans()->count(); ++row)
            if (role(screen, row, which).toBool())
                rows.append(row);
        return rows;
    }

private slots:
    void initTestCase()
    {
        // The expected texts in the data tables are English, so the language is fixed before any
        // test runs.
        AppLocalizations::instance()->setLanguage(u"en"_s);
        // Eight hours east of UTC: an evening instant in UTC is the next day here.
        qputenv("TZ", "CST-8");
        // The C library takes up the changed TZ here. In the POSIX form the sign is what must be
        // added to local time to reach UTC, so -8 means local time is UTC plus 8.
        tzset();
    }

    // Qt Test runs this before every test function and again for every data row, so call counts,
    // gates and messages start afresh each time.
    void init()
    {
        subscriptions = new FakeSubscriptions;
        MyApp::Options options;
        // Long enough that a message is still in the queue when a test reads it after waiting for
        // other work.
        options.messages.duration = 10s;
        app = new MyApp(ScreenServices{nullptr, subscriptions}, options);
        // The connect screen lies underneath, so the subscribe screen has a route to go back to.
        app->navigator()->clearAndPush(Route::connectScreen);
        app->navigator()->open(Route::subscribeScreen);
    }

    // Also runs after a test that failed halfway, when gates may still be held. The order matters:
    // release the gates, let the event loop finish the resumed calls, then delete the app before
    // the fake service it points to.
    void cleanup()
    {
        subscriptions->plansGate.release();
        subscriptions->purchaseGate.release();
        for (auto& [plan, gate] : subscriptions->planGates)
            gate.release();
        // Calls resumed by the gates continue here, while the app and the fake they use still
        // exist.
        QTest::qWait(5);
        delete app;
        delete subscriptions;
    }

    // The recommended plan is the one with the lowest price per day, and the current plan is found
    // by comparing ids as text. The two are independent: one row can be both, or they can differ.
    void recommendedAndCurrentPlans_data()
    {
        QTest::addColumn<QVariantList>("plans");
        QTest::addColumn<QVariant>("subscription");
        QTest::addColumn<QList<int>>("recommended");
        QTest::addColumn<QList<int>>("current");

        const QVariant none;
        const QVariantList pair{planRow(u"1"_s, 30, 30), planRow(u"2"_s, 80, 90)};
        // 80 / 90 is about 0.89 a day against 30 / 30 = 1, so row 1 wins although its total price
        // is higher.
        QTest::newRow("80 for 90 days beats 30 for 30") << pair << none << QList<int>{1} << QList<int>{};
        // Both cost 1 a day, so a later plan must be strictly cheaper to replace an earlier one.
        QTest::newRow("equal value per day: the earlier")
            << QVariantList{planRow(u"1"_s, 10, 10), planRow(u"2"_s, 20, 20)} << none << QList<int>{0} << QList<int>{};
        // A price of zero does not count as the best value. With no paid plan to compare, the
        // choice falls back to row 0.
        QTest::newRow("only free plans: the first")
            << QVariantList{planRow(u"1"_s, 0, 30), planRow(u"2"_s, 0, 365)} << none << QList<int>{0} << QList<int>{};
        QTest::newRow("no durations: the first")
            << QVariantList{planRow(u"1"_s, 30, QVariant()), planRow(u"2"_s, 10, QVariant())} << none << QList<int>{0}
            << QList<int>{};
        // The id arrives as the double 7.0 and has to become "7", not "7.0", to match the first
        // plan. The recommended plan stays row 1.
        QTest::newRow("numeric embedded id 7 matches text id \"7\"")
            << QVariantList{planRow(u"7"_s, 30, 30), planRow(u"8"_s, 80, 90)}
            << QVariant(QVariantMap{{u"plan"_s, QVariantMap{{u"id"_s, 7.0}, {u"name"_s, u"Monthly"_s}}}})
            << QList<int>{1} << QList<int>{0};
        QTest::newRow("plan_id when nothing is embedded")
            << QVariantList{planRow(u"7"_s, 30, 30), planRow(u"8"_s, 80, 90)}
            << QVariant(QVariantMap{{u"plan_id"_s, 8}}) << QList<int>{1} << QList<int>{1};
        // The two ids disagree on purpose: plan_id 7 would mark row 0, but the embedded id "8"
        // marks row 1.
        QTest::newRow("the embedded plan's id alone, not plan_id")
            << QVariantList{planRow(u"7"_s, 30, 30), planRow(u"8"_s, 80, 90)}
            << QVariant(QVariantMap{{u"plan_id"_s, 7}, {u"plan"_s, QVariantMap{{u"id"_s, u"8"_s}}}}) << QList<int>{1}
            << QList<int>{1};
        // The "plan" key is present here but holds null, unlike the row above where the key is
        // left out of the map. Both must lead to plan_id.
        QTest::newRow("a null embedded plan falls back to plan_id")
            << QVariantList{planRow(u"7"_s, 30, 30), planRow(u"8"_s, 80, 90)}
            << QVariant(QVariantMap{{u"plan_id"_s, u"7"_s}, {u"plan"_s, QVariant::fromValue(nullptr)}}) << QList<int>{1}
            << QList<int>{0};
        QTest::newRow("no subscription: nothing current") << pair << none << QList<int>{1} << QList<int>{};
        // The text "7" is not a map of fields, so it yields no subscription and is not taken for a
        // plan id.
        QTest::newRow("a subscription that is not a record counts as none")
            << pair << QVariant(u"7"_s) << QList<int>{1} << QList<int>{};
    }

    void recommendedAndCurrentPlans()
    {
        QFETCH(QVariantList, plans);
        QFETCH(QVariant, subscription);
        QFETCH(QList<int>, recommended);
        QFETCH(QList<int>, current);
        subscriptions->plans = plans;
        // The value goes in as it is, without subscriptionWith(), because some rows need an entry
        // that is null or not a map.
        subscriptions->subscriptionResult = {{u"subscription"_s, subscription}};
        auto screen = loaded();
        QCOMPARE(screen->plans()->count(), plans.size());
        QCOMPARE(rowsWith(*screen, PlanListModel::RecommendedRole), recommended);
        QCOMPARE(rowsWith(*screen, PlanListModel::CurrentRole), current);
        // The model's role and the screen's own rule are checked separately, so they cannot drift
        // apart. The records are built from the same rows the service returned.
        QList<int> currentByRule;
        for (int row = 0; row < plans.size(); ++row)
            if (screen->_isCurrentPlan(recordOf<Plan>(plans.at(row).toMap())))
                currentByRule.append(row);
        QCOMPARE(currentByRule, current);
        // constFirst() needs a non-empty list, so every data row has to name a recommended plan.
        QCOMPARE(screen->_recommendedIndex(), recommended.constFirst());
    }

    // The period wording follows the duration: 365 days is a year, 89 already a quarter, 30 a
    // month, while 7 is spelled out in days. The days chip keeps the exact number, so 89 days
    // reads "per quarter" next to "89-day plan".
    void planCardTexts_data()
    {
        QTest::addColumn<QVariantMap>("plan");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QStringList>("features"); // after the description

        QTest::newRow("365 days") << planRow(u"y"_s, 298, 365) << u"¥298.00"_s << u"per year"_s
                                  << QStringList{u"1 device"_s, u"Unlimited bandwidth"_s, u"365-day plan"_s};
        QTest::newRow("89 days") << planRow(u"q"_s, 80, 89) << u"¥80.00"_s << u"per quarter"_s
                                 << QStringList{u"1 device"_s, u"Unlimited bandwidth"_s, u"89-day plan"_s};
        // Price and duration come as the texts "25" and "30" and must read the same as numbers.
        QTest::newRow("30 days, 3 devices, 100 GB")
            << withField(withField(planRow(u"m"_s, u"25"_s, u"30"_s), u"max_devices"_s, 3), u"bandwidth_gb"_s, 100)
            << u"¥25.00"_s << u"per month"_s << QStringList{u"3 devices"_s, u"100GB bandwidth"_s, u"30-day plan"_s};
        QTest::newRow("7 days") << planRow(u"w"_s, 5, 7) << u"¥5.00"_s << u"for 7 days"_s
                                << QStringList{u"1 device"_s, u"Unlimited bandwidth"_s, u"7-day plan"_s};
        QTest::newRow("no duration counts as 30 days")
            << planRow(u"n"_s, 9, QVariant()) << u"¥9.00"_s << u"per month"_s
            << QStringList{u"1 device"_s, u"Unlimited bandwidth"_s, u"30-day plan"_s};
        QTest::newRow("19.9 with one device")
            << withField(planRow(u"c"_s, 19.9, 30), u"max_devices"_s, 1) << u"¥19.90"_s << u"per month"_s
            << QStringList{u"1 device"_s, u"Unlimited bandwidth"_s, u"30-day plan"_s};
        // A price of zero shows "Free" and leaves the period empty, though the days chip still
        // shows the 30 days.
        QTest::newRow("free: no period") << planRow(u"f"_s, 0, 30) << u"Free"_s << QString()
                                         << QStringList{u"1 device"_s, u"Unlimited bandwidth"_s, u"30-day plan"_s};
        // Unreadable bandwidth differs from missing bandwidth: "lots" becomes 0GB, while a row
        // without the field shows unlimited. The price "cheap" reads as zero, so the card says
        // Free and has no period.
        QTest::newRow("unreadable numbers take the defaults")
            << withField(withField(planRow(u"u"_s, u"cheap"_s, u"long"_s), u"max_devices"_s, u"many"_s),
                         u"bandwidth_gb"_s, u"lots"_s)
            << u"Free"_s << QString() << QStringList{u"1 device"_s, u"0GB bandwidth"_s, u"30-day plan"_s};
    }

    void planCardTexts()
    {
        QFETCH(QVariantMap, plan);
        QFETCH(QString, price);
        QFETCH(QString, period);
        QFETCH(QStringList, features);
        subscriptions->plans = {plan};
        auto screen = loaded();
        QCOMPARE(role(*screen, 0, PlanListModel::PriceRole).toString(), price);
        QCOMPARE(role(*screen, 0, PlanListModel::PeriodRole).toString(), period);
        // The extra parentheses keep the commas inside the braces from being split into separate
        // macro arguments.
        QCOMPARE((QStringList{role(*screen, 0, PlanListModel::DevicesChipRole).toString(),
                              role(*screen, 0, PlanListModel::BandwidthRole).toString(),
                              role(*screen, 0, PlanListModel::DaysChipRole).toString()}),
                 features);
        // No row passes a name to planRow(), so every card shows this one.
        QCOMPARE(role(*screen, 0, PlanListModel::NameRole).toString(), u"Plan"_s);
    }

    // Dates are shown in the local zone set in initTestCase(). For example, 20:00 UTC on 6 March
    // is 04:00 on 7 March here, and 23:59:59 UTC on 31 January is 07:59:59 on 1 February.
    void formatDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("7 March 10:00 UTC") << u"2025-03-07T10:00:00Z"_s << u"2025-03-07"_s;
        QTest::newRow("evening in UTC is the next day here") << u"2025-03-06T20:00:00+00:00"_s << u"2025-03-07"_s;
        QTest::newRow("microseconds") << u"2025-01-31T23:59:59.123456+00:00"_s << u"2025-02-01"_s;
        // 01:00 local time is 17:00 on 6 March in UTC, so showing the UTC date would be a day
        // early.
        QTest::newRow("no zone: local time") << u"2025-03-07T01:00:00"_s << u"2025-03-07"_s;
        QTest::newRow("unparsable") << u"next spring"_s << u"next spring"_s;
        // It looks like a timestamp, but month 13 and day 45 do not exist, so the text is shown
        // unchanged rather than moved to a nearby date.
        QTest::newRow("impossible date") << u"2025-13-45T10:00:00Z"_s << u"2025-13-45T10:00:00Z"_s;
    }

    void formatDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // The result is dereferenced directly, so a text that is no date must still give a
        // timestamp that carries its text.
        QCOMPARE(SubscribeScreen::_formatDate(*Wire::timestamp(text)), shown);
    }

    void banner_data()
    {
        QTest::addColumn<QVariantMap>("result");
        QTest::addColumn<bool>("hasSubscription");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expiry");
        const QVariantMap monthly{{u"id"_s, 2}, {u"name"_s, u"Monthly"_s}};
        QTest::newRow("plan and expiry") << subscriptionWith(
                                                {{u"plan"_s, monthly}, {u"expires_at"_s, u"2025-03-07T10:00:00Z"_s}})
                                         << true << u"Active — Monthly"_s << u"Expires 2025-03-07"_s;
        QTest::newRow("no expiry") << subscriptionWith({{u"plan"_s, monthly}}) << true << u"Active — Monthly"_s
                                   << u"Active"_s;
        // Without an embedded plan the title uses the general word "Plan", even though plan_id is
        // known. The expiry "soon" cannot be parsed and is shown as it came.
        QTest::newRow("no embedded plan") << subscriptionWith({{u"plan_id"_s, 2}, {u"expires_at"_s, u"soon"_s}}) << true
                                          << u"Active — Plan"_s << u"Expires soon"_s;
        QTest::newRow("none") << QVariantMap{{u"subscription"_s, QVariant()}, {u"reason"_s, u"expired"_s}} << false
                              << QString() << QString();
        // A missing entry must act like the null entry in the row above: no subscription and two
        // empty texts.
        QTest::newRow("answer without the entry") << QVariantMap() << false << QString() << QString();
    }

    void banner()
    {
        QFETCH(QVariantMap, result);
        QFETCH(bool, hasSubscription);
        QFETCH(QString, title);
        QFETCH(QString, expiry);
        subscriptions->subscriptionResult = result;
        auto screen = loaded();
        QCOMPARE(screen->hasSubscription(), hasSubscription);
        QCOMPARE(screen->subscriptionTitle(), title);
        QCOMPARE(screen->subscriptionExpiry(), expiry);
    }

    void loadingFailureAndRetry()
    {
        // Held before the screen opens, since the load starts during open() and could otherwise
        // end before loading() is checked.
        subscriptions->plansGate.hold();
        auto screen = open();
        QVERIFY(screen->loading());
        subscriptions->plansGate.release();
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(screen->plans()->count(), 0); // the empty state

        subscriptions->plans = {planRow(u"1"_s, 30, 30)};
        subscriptions->plansGate.hold();
        screen->retry();
        QVERIFY(screen->loading()); // placeholders again
        subscriptions->plansGate.release();
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(screen->plans()->count(), 1);

        // A failed load keeps what is shown.
        subscriptions->plans.clear();
        // The fake's list is also empty now, so the one plan still shown can only come from the
        // earlier load.
        subscriptions->plansThrow = true;
        screen->retry();
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(screen->plans()->count(), 1);
        QCOMPARE(screen->planRecords().size(), 1);
    }

    // Only "paid" reloads the screen. "pending" is a warning, as the payment may still arrive, and
    // every other outcome, including a missing status, is an error. A message of nothing but
    // spaces counts as missing and gives way to the default text.
    void purchaseOutcome_data()
    {
        QTest::addColumn<QVariantMap>("result");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Style>("style");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("paid") << QVariantMap{{u"status"_s, u"paid"_s}} << false
                              << u"Payment received. Your membership is active."_s << Style::success << true;
        QTest::newRow("pending")
            << QVariantMap{{u"status"_s, u"pending"_s}} << false
            << u"Still waiting for the payment result. It will be applied automatically within a couple of minutes."_s
            << Style::warning << false;
        QTest::newRow("failed with the service's message")
            << QVariantMap{{u"status"_s, u"failed"_s}, {u"message"_s, u"Could not open the payment page."_s}} << false
            << u"Could not open the payment page."_s << Style::error << false;
        QTest::newRow("cancelled without a message") << QVariantMap{{u"status"_s, u"cancelled"_s}} << false
                                                     << u"Payment did not complete."_s << Style::error << false;
        QTest::newRow("blank message") << QVariantMap{{u"status"_s, u"failed"_s}, {u"message"_s, u"  "_s}} << false
                                       << u"Payment did not complete."_s << Style::error << false;
        QTest::newRow("no status") << QVariantMap() << false << u"Payment did not complete."_s << Style::error << false;
        QTest::newRow("the call fails") << QVariantMap() << true << u"Network error. Please try again."_s
                                        << Style::error << false;
    }

    void purchaseOutcome()
    {
        QFETCH(QVariantMap, result);
        QFETCH(bool, throws);
        QFETCH(QString, message);
        QFETCH(Style, style);
        QFETCH(bool, reloads);
        subscriptions->plans = {planRow(u"1"_s, 0, 30), planRow(u"2"_s, 25, 30, u"Monthly"_s)};
        auto screen = loaded();
        // The first load has already been counted, so later checks compare against this number.
        const int loads = subscriptions->getPlansCalls;
        subscriptions->purchaseResult = result;
        subscriptions->purchaseThrows = throws;
        // Changed after the first load, so the screen can learn of the subscription only by
        // loading again. That is why hasSubscription() below must equal the reloads column.
        subscriptions->subscriptionResult =
            subscriptionWith({{u"plan"_s, QVariantMap{{u"id"_s, 2}, {u"name"_s, u"Monthly"_s}}}});
        // Keeps the purchase open, so the busy state and the second tap can be checked before any
        // result arrives.
        subscriptions->purchaseGate.hold();

        screen->subscribe(u"2"_s);
        // Checked without waiting: subscribe() reaches the service before it returns.
        QCOMPARE(subscriptions->purchaseCalls, QStringList{u"2"_s});
        QVERIFY(screen->subscribing());
        QCOMPARE(screen->subscribingPlanId(), u"2"_s);
        screen->subscribe(u"2"_s); // its card is disabled: a second tap starts nothing
        QCOMPARE(subscriptions->purchaseCalls.size(), 1);

        subscriptions->purchaseGate.release();
        QTRY_VERIFY(!screen->subscribing());
        QCOMPARE(messages(), QStringList{message});
        QCOMPARE(app->messages()->style(), style);
        QCOMPARE(subscriptions->getPlansCalls, loads + (reloads ? 1 : 0));
        QCOMPARE(screen->hasSubscription(), reloads);
        QCOMPARE(rowsWith(*screen, PlanListModel::CurrentRole), reloads ? QList<int>{1} : QList<int>{});
        QVERIFY(!screen->loading()); // a reload keeps the cards on screen
    }

    // The screen remembers one plan id for the spinner, the latest one tapped. A purchase that
    // ends may clear it only if it is still its own id.
    void purchaseOnAnotherCardKeepsItsSpinner()
    {
        subscriptions->plans = {planRow(u"1"_s, 10, 30), planRow(u"2"_s, 25, 90)};
        auto screen = loaded();
        subscriptions->purchaseResult = {{u"status"_s, u"pending"_s}};
        // Each plan has its own gate here, so the first payment can end while the second is still
        // waiting.
        subscriptions->planGates[u"1"_s].hold();
        subscriptions->planGates[u"2"_s].hold();
        screen->subscribe(u"1"_s);
        screen->subscribe(u"2"_s); // the other card stays enabled
        QCOMPARE(subscriptions->purchaseCalls, (QStringList{u"1"_s, u"2"_s}));
        QCOMPARE(screen->subscribingPlanId(), u"2"_s);

        subscriptions->planGates[u"1"_s].release();
        QTRY_COMPARE(messages().size(), 1);
        // Plan 1 has ended and shown its message, but the id now belongs to plan 2 and must stay.
        QCOMPARE(screen->subscribingPlanId(), u"2"_s); // still waiting for its own payment

        subscriptions->planGates[u"2"_s].release();
        QTRY_COMPARE(messages().size(), 2);
        QVERIFY(!screen->subscribing());
    }

    // The checkout refuses a plan without a price: a free card starts nothing, and a paid current
    // plan is bought again to extend it.
    void freePlanIsNoPurchaseAndTheCurrentPlanRenews()
    {
        subscriptions->plans = {planRow(u"free"_s, 0, 3650, u"Free"_s), planRow(u"m"_s, 25, 30, u"Monthly"_s)};
        subscriptions->subscriptionResult = subscriptionWith({{u"plan"_s, QVariantMap{{u"id"_s, u"m"_s}}}});
        auto screen = loaded();
        QCOMPARE(rowsWith(*screen, PlanListModel::CurrentRole), QList<int>{1});
        screen->subscribe(u"free"_s);
        // No waiting is needed: a free plan is turned away before the busy state is set.
        QVERIFY(!screen->subscribing());
        screen->subscribe(u"m"_s);
        // The one entry proves both halves: the free plan never reached the service, and being
        // current did not block the paid one.
        QCOMPARE(subscriptions->purchaseCalls, QStringList{u"m"_s});
        QTRY_VERIFY(!screen->subscribing());
        QCOMPARE(messages(), QStringList{u"Payment received. Your membership is active."_s});
    }

    // The service call outlives the screen. When the gate opens, the waiting code must notice that
    // the screen is gone and neither show a message nor reload. The fake's default result is a
    // paid purchase, which on an open screen would do both.
    void closingDuringPurchaseShowsNothing()
    {
        subscriptions->plans = {planRow(u"1"_s, 25, 30)};
        auto screen = loaded();
        const int loads = subscriptions->getPlansCalls;
        subscriptions->purchaseGate.hold();
        screen->subscribe(u"1"_s);
        screen.reset();
        subscriptions->purchaseGate.release();
        // Something that must not happen cannot be polled for, so the event loop gets a fixed time
        // in which a late message or reload would show up.
        QTest::qWait(20);
        QCOMPARE(messages(), QStringList());
        QCOMPARE(subscriptions->getPlansCalls, loads);
    }

    // Destroys the screen while its first load is waiting. The single call counted at the end is
    // that load, so the late answer started no other.
    void closingWhileLoadingChangesNothing()
    {
        subscriptions->plansGate.hold();
        auto screen = open();
        screen.reset();
        subscriptions->plansGate.release();
        QTest::qWait(20);
        QCOMPARE(subscriptions->getPlansCalls, 1);
    }

    // Opening and closing the dialog only switches cancellationShown(). The call counts and the
    // empty message list show that neither step reaches the service or tells the user anything.
    void cancellationDialogSendsNothing()
    {
        subscriptions->subscriptionResult = subscriptionWith({{u"plan_id"_s, 1}});
        auto screen = loaded();
        const int loads = subscriptions->getPlansCalls;
        screen->cancelSubscription();
        QVERIFY(screen->cancellationShown());
        screen->closeCancellation();
        QVERIFY(!screen->cancellationShown());
        QCOMPARE(subscriptions->getPlansCalls, loads);
        QCOMPARE(subscriptions->purchaseCalls, QStringList());
        QCOMPARE(messages(), QStringList());
    }

    void backReturnsToTheAwaitingOpener()
    {
        // The connect screen opens the subscribe screen and reloads when it returns.
        app->navigator()->clearAndPush(Route::connectScreen);
        bool returned = false;
        // The pointers are passed as parameters, which are copied into the coroutine's frame.
        // Captures would stay in the lambda object and be tied to its lifetime.
        auto opener = [](Navigator* navigator, bool* done) -> QCoro::Task<> {
            co_await navigator->push(Route::subscribeScreen);
            *done = true;
        };
        // A QCoro task starts at once and runs to its first suspension, so the subscribe route is
        // already on the stack at the next line.
        QCoro::Task<> waiting = opener(app->navigator(), &returned);
        QCOMPARE(app->navigator()->routes(), (QList<Route>{Route::connectScreen, Route::subscribeScreen}));
        auto screen = loaded();
        QTest::qWait(10);
        // Finishing the load must not complete the push: the opener waits until the screen is
        // left.
        QVERIFY(!returned);
        screen->back();
        QCOMPARE(app->navigator()->routes(), QList<Route>{Route::connectScreen});
        // The route is gone as soon as back() returns, but the opener may resume later through the
        // event loop, so this check polls.
        QTRY_VERIFY(returned);
    }
};

QTEST_MAIN(TestSubscribeScreen)
#include "test_subscribe_screen.moc"
