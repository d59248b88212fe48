// The console's plans: the tiles, the current plan, load failures and checkout outcomes, with fake
// services.
#include "console_fixture.h"
#include "screens/console/sections/plans_section.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;
using Style = MessageQueue::Style;

// Plans and the subscription set on the fake service become the section's tiles, and
// purchaseResult decides how a checkout ends. Answers have to be in place before the step that
// reads them: plans and subscription before loading or retry(), the purchase result before
// checkout().
class TestConsolePlans : public QObject, ConsoleFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpClock(); }
    void init() { openConsole(); }
    void cleanup() { closeConsole(); }

    void plansTiles()
    {
        // A plan with is_active set to false gets no tile. The four plans therefore give three
        // tiles, and the indexes below are one lower than in the list handed to the service.
        QVariantMap hidden = planRow(u"old"_s, 10, 30, u"Old"_s);
        hidden.insert(u"is_active"_s, false);
        // A free plan has nothing to buy, so its button is labelled but disabled. Its device limit
        // is given as text and must still be read as 3.
        QVariantMap free = planRow(u"free"_s, 0, 7, u"Trial"_s);
        free.insert(u"max_devices"_s, u"3"_s);
        // The price as text and the duration as a decimal must look the same as plain numbers: ¥30
        // and 30 days. is_active is set to true here and left as planRow() makes it for the other
        // shown plans.
        QVariantMap monthly = planRow(u"m"_s, u"30.00"_s, 30.0, u"Monthly"_s);
        monthly.insert(u"is_active"_s, true);
        // This plan lacks a name and has a duration in words. The tile takes the general title and
        // puts the words into the duration line unchanged.
        QVariantMap odd = planRow(u"odd"_s, 19.9, u"a month"_s);
        subscriptions->plans = {hidden, free, monthly, odd};
        auto plans = loaded<PlansSection>();
        const QVariantList tiles = plans->tiles();
        QCOMPARE(tiles.size(), 3);
        const QVariantMap freeTile = tiles.at(0).toMap();
        QCOMPARE(freeTile.value(u"price"_s).toString(), u"Free"_s);
        QCOMPARE(freeTile.value(u"buttonLabel"_s).toString(), u"Default plan"_s);
        QCOMPARE(freeTile.value(u"buttonEnabled"_s).toBool(), false);
        QCOMPARE(freeTile.value(u"devicesLine"_s).toString(), u"Up to 3 devices"_s);
        const QVariantMap monthlyTile = tiles.at(1).toMap();
        QCOMPARE(monthlyTile.value(u"price"_s).toString(), u"¥30"_s);
        QCOMPARE(monthlyTile.value(u"durationLine"_s).toString(), u"30 days"_s);
        // A plan without max_devices has an empty devices line, not a line that mentions zero.
        QCOMPARE(monthlyTile.value(u"devicesLine"_s).toString(), QString());
        QCOMPARE(monthlyTile.value(u"buttonEnabled"_s).toBool(), true);
        const QVariantMap oddTile = tiles.at(2).toMap();
        QCOMPARE(oddTile.value(u"name"_s).toString(), u"Membership plan"_s);
        QCOMPARE(oddTile.value(u"price"_s).toString(), u"¥19.90"_s);
        QCOMPARE(oddTile.value(u"durationLine"_s).toString(), u"a month days"_s);
    }

    void plansCurrentPaidPlanIsRenewed()
    {
        subscriptions->plans = {planRow(u"m"_s, 30, 30, u"Monthly"_s), planRow(u"y"_s, 80, 90, u"Quarterly"_s),
                                planRow(u"x"_s, 200, 365, u"Yearly"_s)};
        // The current plan is found through the id of the embedded plan. The next tests name it by
        // plan_id instead.
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariantMap{{u"plan"_s, QVariantMap{{u"id"_s, u"m"_s}}}}}};
        auto plans = loaded<PlansSection>();
        // With the gate held the checkout stays unfinished, so its busy state can be read from the
        // tiles.
        subscriptions->purchaseGate.hold();
        plans->checkout(u"y"_s);
        // The tiles are copied after checkout() has begun; a list taken earlier would not show the
        // busy plan.
        const QVariantList tiles = plans->tiles();
        QCOMPARE(tiles.at(0).toMap().value(u"current"_s).toBool(), true);
        QCOMPARE(tiles.at(0).toMap().value(u"buttonLabel"_s).toString(), u"Renew"_s);
        QCOMPARE(tiles.at(0).toMap().value(u"buttonEnabled"_s).toBool(), true);
        QCOMPARE(tiles.at(1).toMap().value(u"busy"_s).toBool(), true);
        QCOMPARE(tiles.at(1).toMap().value(u"buttonEnabled"_s).toBool(), false);
        // The plan being bought loses its button for the time being, while the others keep theirs.
        QCOMPARE(tiles.at(2).toMap().value(u"buttonEnabled"_s).toBool(), true);
        QCOMPARE(subscriptions->purchaseCalls, QStringList{u"y"_s});
        subscriptions->purchaseGate.release();
        // The first checkout must be over before the next one starts. The second buys the plan
        // already held, which shows that renewing sends an ordinary purchase.
        QTRY_VERIFY(plans->busyPlanId().isEmpty());
        plans->checkout(u"m"_s);
        QCOMPARE(subscriptions->purchaseCalls, (QStringList{u"y"_s, u"m"_s}));
    }

    void plansCurrentFreePlanIsNotAPurchase()
    {
        subscriptions->plans = {planRow(u"free"_s, 0, 3650, u"Free"_s), planRow(u"m"_s, 30, 30, u"Monthly"_s)};
        // The held plan costs nothing, so it cannot be renewed: the button reads "Current plan"
        // and is off, where a paid current plan offers "Renew".
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariantMap{{u"plan_id"_s, u"free"_s}}}};
        const QVariantMap tile = loaded<PlansSection>()->tiles().at(0).toMap();
        QCOMPARE(tile.value(u"current"_s).toBool(), true);
        QCOMPARE(tile.value(u"buttonLabel"_s).toString(), u"Current plan"_s);
        QCOMPARE(tile.value(u"buttonEnabled"_s).toBool(), false);
    }

    void plansLoadFailures_data()
    {
        QTest::addColumn<QVariantMap>("subscription");
        QTest::addColumn<bool>("plansFail");
        // A null subscription without a reason is a normal answer, so in this row the list of
        // plans is the one thing that fails. The second row turns this round and fails the
        // subscription.
        QTest::newRow("plans") << QVariantMap{{u"subscription"_s, QVariant()}} << true;
        QTest::newRow("subscription") << QVariantMap{{u"subscription"_s, QVariant()}, {u"reason"_s, u"query_failed"_s}}
                                      << false;
    }

    void plansLoadFailures()
    {
        QFETCH(QVariantMap, subscription);
        QFETCH(bool, plansFail);
        // The plan is set from the start, so the failure comes from the reason given and not from
        // an empty list.
        subscriptions->plans = {planRow(u"m"_s, 30, 30, u"Monthly"_s)};
        subscriptions->plansReason = plansFail ? u"query_failed"_s : QString();
        subscriptions->subscriptionResult = subscription;
        auto plans = loaded<PlansSection>();
        QVERIFY(plans->loadFailed());
        // Both failures are cleared whichever one the row used, so that retry() can load the plan
        // and show its single tile.
        subscriptions->plansReason.clear();
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariant()}};
        plans->retry();
        QTRY_VERIFY(!plans->loadFailed());
        QCOMPARE(plans->tiles().size(), 1);
    }

    // The notice that payments are not set up follows the service's answer to a checkout.
    void plansPaymentNoticeFromTheCheckoutsAnswer()
    {
        subscriptions->plans = {planRow(u"m"_s, 30, 30, u"Monthly"_s)};
        auto plans = loaded<PlansSection>();
        QVERIFY(!plans->paymentsNotConfigured());
        // The reason raises the notice, and the section learns of it when the purchase is
        // answered; loading the plans alone left it off.
        subscriptions->purchaseResult = {{u"status"_s, u"failed"_s},
                                         {u"message"_s, u"Payments are not configured yet."_s},
                                         {u"reason"_s, u"payments_not_configured"_s}};
        plans->checkout(u"m"_s);
        QTRY_VERIFY(plans->paymentsNotConfigured());
        // A later answer without that reason takes the notice away again, even though this payment
        // is still pending.
        subscriptions->purchaseResult = {{u"status"_s, u"pending"_s}};
        plans->checkout(u"m"_s);
        QTRY_VERIFY(!plans->paymentsNotConfigured());
    }

    void plansCurrentFromThePlanId()
    {
        subscriptions->plans = {planRow(u"7"_s, 30, 30)};
        // plan_id is the number 7 while the plan's id is the text "7". The section has to hand out
        // the id as text for the two to match.
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariantMap{{u"plan_id"_s, 7}}}};
        QCOMPARE(loaded<PlansSection>()->_currentPlanId(), std::optional<QString>(u"7"_s));
    }

    void plansCheckoutOutcomes_data()
    {
        QTest::addColumn<QVariantMap>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Style>("style");
        // The total number of getPlans calls at the end, the first load included: 2 means that the
        // checkout made the section load again, 1 that it did not.
        QTest::addColumn<int>("loads");
        QTest::newRow("paid reloads") << QVariantMap{{u"status"_s, u"paid"_s}}
                                      << u"Payment received. Your membership is active."_s << Style::console << 2;
        // A pending payment is not an error and changes nothing yet, so it uses the normal style
        // and does not reload the plans.
        QTest::newRow("pending") << QVariantMap{{u"status"_s, u"pending"_s}} << texts_pending() << Style::console << 1;
        QTest::newRow("failure with message")
            << QVariantMap{{u"status"_s, u"failed"_s}, {u"message"_s, u"Checkout failed to start"_s}}
            << u"Checkout failed to start"_s << Style::consoleError << 1;
        // Without a message from the service the general error text is shown. The status "expired"
        // is treated as a failure just like "failed".
        QTest::newRow("failure without message") << QVariantMap{{u"status"_s, u"expired"_s}}
                                                 << u"Something went wrong. Please try again."_s << Style::consoleError << 1;
    }

    void plansCheckoutOutcomes()
    {
        QFETCH(QVariantMap, result);
        QFETCH(QString, message);
        QFETCH(Style, style);
        QFETCH(int, loads);
        subscriptions->plans = {planRow(u"m"_s, 30, 30, u"Monthly"_s)};
        subscriptions->purchaseResult = result;
        auto plans = loaded<PlansSection>();
        // The spy is created after the first load, so it counts changes made by a reload and
        // nothing earlier.
        QSignalSpy loading(plans.get(), &PlansSection::loadingChanged);
        plans->checkout(u"m"_s);
        // The answer comes back through the event loop, so the message has to be waited for; its
        // style can be compared directly afterwards.
        QTRY_COMPARE(shownMessage(), message);
        QCOMPARE(app->messages()->style(), style);
        QTRY_COMPARE(subscriptions->getPlansCalls, loads);
        QTRY_VERIFY(!plans->loading());
        QCOMPARE(loading.size(), loads == 2 ? 2 : 0); // the loading card, then fresh tiles
        // The busy mark must be cleared after failures as well as after payments, or the plan's
        // button would stay off.
        QCOMPARE(plans->busyPlanId(), QString());
    }

private:
    // Declared under plain private and not among the private slots, so Qt Test does not run it as
    // a test.
    static QString texts_pending()
    {
        return u"Still waiting for the payment result. It will be applied automatically within a couple of minutes."_s;
    }
};

QTEST_MAIN(TestConsolePlans)
#include "test_console_plans.moc"
