// The console's overview: plan, status, expiry, days left, devices against the plan's limit and
// why no plan is active, with fake services and a fixed clock.
#include "console_fixture.h"
#include "screens/console/console_section.h"
#include "screens/console/console_theme.h"
#include "screens/console/sections/overview_section.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;
using Style = MessageQueue::Style;

namespace {

// Builds a subscription as the service would send it. The expiry is written in ISO form without
// milliseconds, so it is cut to a whole second. Without a valid plan the "plan" key is absent,
// which the section must treat as a subscription with no embedded plan.
QVariantMap subscriptionExpiringAt(const QDateTime& expiry, const QVariant& plan = {})
{
    QVariantMap subscription{{u"expires_at"_s, expiry.toString(Qt::ISODate)}};
    if (plan.isValid())
        subscription.insert(u"plan"_s, plan);
    return subscription;
}

} // namespace

// The section under test joins two services: subscriptions supplies the plan, the reason and the
// entitlement, and console supplies the devices. Both answers are set before the section is made,
// since it reads them while loading, and times are taken from the fixture's clock so that the
// number of days left does not depend on when the tests run.
class TestConsoleOverview : public QObject, ConsoleFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpClock(); }
    void init() { openConsole(); }
    void cleanup() { closeConsole(); }

    void overviewWithoutASubscription()
    {
        // A null subscription with the reason "expired" is a proper answer and not a failed load,
        // so the section shows its inactive state with a sentence that explains it.
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariant()}, {u"reason"_s, u"expired"_s}};
        auto overview = loaded<OverviewSection>();
        QVERIFY(!overview->active());
        QCOMPARE(overview->planTitle(), u"No active plan"_s);
        QCOMPARE(overview->statusText(), u"Inactive"_s);
        QCOMPARE(overview->expiresText(), u"—"_s);
        QVERIFY(!overview->showDaysLeft());
        QCOMPARE(overview->reasonText(), texts->consoleReasonExpired());
        // Without a plan there is no limit to compare with, so the usage is the bare count and not
        // a pair such as "0 / 3".
        QCOMPARE(overview->usageText(), u"0"_s);
        // go() does not change the section shown; it emits navigate with the target as an int. The
        // spy must be in place before the call to catch it.
        QSignalSpy navigate(overview.get(), &OverviewSection::navigate);
        overview->go(int(ConsoleSection::plans));
        QCOMPARE(navigate.value(0).value(0).toInt(), int(ConsoleSection::plans));
    }

    void overviewReasons_data()
    {
        QTest::addColumn<QVariant>("reason");
        // This column holds the name of a text, which overviewReasons() looks up, and not the
        // sentence itself. An empty name means that no reason is shown.
        QTest::addColumn<QString>("text");
        QTest::newRow("unverified") << QVariant(u"unverified_no_expiry"_s) << u"consoleReasonUnverified"_s;
        // A reason without a sentence of its own falls back to the general one, while a missing
        // reason gives no sentence at all.
        QTest::newRow("other") << QVariant(u"cancelled"_s) << u"consoleReasonNone"_s;
        QTest::newRow("none") << QVariant() << QString();
    }

    // A plan or a device list that could not be read is never shown as no plan and no devices.
    void overviewLoadFailures_data()
    {
        QTest::addColumn<QVariantMap>("subscription");
        QTest::addColumn<QVariantMap>("devices");
        const QVariantMap none{{u"subscription"_s, QVariant()}};
        const QVariantMap twoDevices{{u"devices"_s, devicesNamed(2)}};
        // Three reasons for each of two services make six rows. In every row the other service
        // answers normally, so one failure alone must be enough to mark the whole overview as
        // failed.
        for (const QString& reason : {u"query_failed"_s, u"not_signed_in"_s, u"no_backend"_s}) {
            QTest::addRow("subscription: %s", qPrintable(reason))
                << QVariantMap{{u"subscription"_s, QVariant()}, {u"reason"_s, reason}} << twoDevices;
            QTest::addRow("devices: %s", qPrintable(reason))
                << none << QVariantMap{{u"devices"_s, QVariantList()}, {u"reason"_s, reason}};
        }
    }

    void overviewLoadFailures()
    {
        QFETCH(QVariantMap, subscription);
        QFETCH(QVariantMap, devices);
        subscriptions->subscriptionResult = subscription;
        console->devicesResult = devices;
        // Three days of entitlement are left on purpose: time remaining must not cover up the
        // failed load.
        subscriptions->entitlement = clock->current.addDays(3);
        auto overview = loaded<OverviewSection>();
        QVERIFY(overview->loadFailed());
        QCOMPARE(overview->reasonText(), QString());

        // Both answers are replaced before retry() because the failing one differs from row to
        // row. The reason is gone from them, which lets the second load succeed.
        subscriptions->subscriptionResult = {{u"subscription"_s, subscriptionExpiringAt(clock->current.addDays(9),
                                                                                        QVariantMap{{u"name"_s, u"Pro"_s}, {u"max_devices"_s, 3}})}};
        console->devicesResult = {{u"devices"_s, devicesNamed(2)}};
        overview->retry();
        QTRY_VERIFY(!overview->loadFailed());
        QCOMPARE(overview->planTitle(), u"Pro"_s);
        // Two devices against max_devices of 3, which shows that the retry read both services
        // again.
        QCOMPARE(overview->usageText(), u"2 / 3"_s);
    }

    // Free time counts as the side menu counts it: active until it ends.
    void overviewFreeTime_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("daysLeft");
        // Days are counted whole and the rest is dropped: 2 * 86400 + 23 * 3600 = 255600 seconds
        // is almost three days but reads "2 days".
        QTest::newRow("2 days 23 hours") << qint64(2 * 86400 + 23 * 3600) << true << u"Free time"_s << u"2 days"_s;
        // Once the entitlement has ended the overview is the same as with no plan: inactive, a
        // dash for the date and no days row.
        QTest::newRow("ended an hour ago") << qint64(-3600) << false << u"No active plan"_s << QString();
    }

    void overviewFreeTime()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(bool, active);
        QFETCH(QString, title);
        QFETCH(QString, daysLeft);
        // With neither a subscription nor a reason, the entitlement is the sole thing that can
        // make the overview active.
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariant()}};
        subscriptions->entitlement = clock->current.addSecs(secondsLeft);
        auto overview = loaded<OverviewSection>();
        QVERIFY(!overview->loadFailed());
        QCOMPARE(overview->active(), active);
        QVERIFY(!overview->hasPlan()); // choose a plan rather than renew one
        QCOMPARE(overview->planTitle(), title);
        QCOMPARE(overview->statusText(), active ? u"Active"_s : u"Inactive"_s);
        QCOMPARE(overview->showDaysLeft(), active);
        QCOMPARE(overview->daysLeftText(), daysLeft);
        // The expected date goes through the same parsing and formatting helpers, so this checks
        // which moment is shown, the end of the entitlement. How a date is written is checked in
        // overviewExpiryDate().
        QCOMPARE(overview->expiresText(), active ? ConsoleFormat::date(Wire::timestamp(clock->current.addSecs(secondsLeft).toString(Qt::ISODate))) : u"—"_s);
    }

    void overviewReasons()
    {
        QFETCH(QVariant, reason);
        QFETCH(QString, text);
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariant()}};
        // A row without a reason leaves the key out of the answer, so the section meets a missing
        // field and not an empty one.
        if (reason.isValid())
            subscriptions->subscriptionResult.insert(u"reason"_s, reason);
        QCOMPARE(loaded<OverviewSection>()->reasonText(), text.isEmpty() ? QString() : texts->text(text));
    }

    void overviewDaysLeft_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("warning");
        // 5 * 86400 + 3 * 3600 = 442800 seconds hold five whole days, and the three hours are
        // dropped.
        QTest::newRow("5 days 3 hours") << qint64(5 * 86400 + 3 * 3600) << u"5 days"_s << true;
        // The warning covers seven days and fewer. The extra 60 seconds keep this row clear of the
        // edge where it would drop to six.
        QTest::newRow("7 days") << qint64(7 * 86400 + 60) << u"7 days"_s << true;
        // Exactly eight days, the first count without a warning. It has no spare seconds, so it
        // relies on the fixture's clock standing on a whole second: a lost fraction would make it
        // seven days.
        QTest::newRow("8 days") << qint64(8 * 86400) << u"8 days"_s << false;
        // Less than one whole day reads as "Expires today" instead of "0 days".
        QTest::newRow("20 hours") << qint64(20 * 3600) << u"Expires today"_s << true;
        // A subscription past its date keeps its days row and the warning, unlike ended free time
        // in overviewFreeTime(), where the row disappears.
        QTest::newRow("ended 2 hours ago") << qint64(-2 * 3600) << u"Expires today"_s << true;
    }

    void overviewDaysLeft()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(QString, shown);
        QFETCH(bool, warning);
        subscriptions->subscriptionResult = {{u"subscription"_s, subscriptionExpiringAt(clock->current.addSecs(secondsLeft))}};
        auto overview = loaded<OverviewSection>();
        QVERIFY(overview->showDaysLeft());
        QCOMPARE(overview->daysLeftText(), shown);
        QCOMPARE(overview->daysLeftWarning(), warning);
    }

    void overviewDaysInChinese()
    {
        // The language is set before the section is made, so its texts are asked for in Chinese
        // from the start.
        texts->setLanguage(u"zh"_s);
        subscriptions->subscriptionResult = {{u"subscription"_s, subscriptionExpiringAt(clock->current.addDays(5))}};
        QCOMPARE(loaded<OverviewSection>()->daysLeftText(), u"5 天"_s);
    }

    void overviewExpiryDate_data()
    {
        QTest::addColumn<QVariant>("expiresAt");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("daysRow");
        QTest::newRow("no leading zeros") << QVariant(u"2025-03-07T09:05:00Z"_s) << u"2025/3/7"_s << true;
        // 01:00 at +08:00 is 17:00 UTC on the day before, so with UTC as local time the date shown
        // is the 6th and not the 7th.
        QTest::newRow("offset taken to local time") << QVariant(u"2025-03-07T01:00:00+08:00"_s) << u"2025/3/6"_s << true;
        // Text that is not a date is still shown to the user, but no days can be counted from it,
        // so the days row is hidden.
        QTest::newRow("unparsable shown unchanged") << QVariant(u"soon"_s) << u"soon"_s << false;
        QTest::newRow("missing") << QVariant() << u"—"_s << false;
    }

    void overviewExpiryDate()
    {
        QFETCH(QVariant, expiresAt);
        QFETCH(QString, shown);
        QFETCH(bool, daysRow);
        // The plan's name stands on the subscription itself here, with no embedded plan, and must
        // still become the title whatever the expiry holds.
        QVariantMap subscription{{u"plan_name"_s, u"Pro"_s}};
        if (expiresAt.isValid())
            subscription.insert(u"expires_at"_s, expiresAt);
        subscriptions->subscriptionResult = {{u"subscription"_s, subscription}};
        auto overview = loaded<OverviewSection>();
        QCOMPARE(overview->expiresText(), shown);
        QCOMPARE(overview->showDaysLeft(), daysRow);
        QCOMPARE(overview->planTitle(), u"Pro"_s);
    }

    void overviewDeviceUsage_data()
    {
        QTest::addColumn<QVariant>("limit");
        QTest::addColumn<int>("devices");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<bool>("over");
        // Being over means more devices than the limit: 4 of 3 is over, 3 of 3 is not.
        QTest::newRow("4 of 3") << QVariant(3) << 4 << u"4 / 3"_s << true;
        QTest::newRow("3 of 3") << QVariant(3) << 3 << u"3 / 3"_s << false;
        QTest::newRow("no limit") << QVariant() << 4 << u"4"_s << false;
        // The limit may arrive as text, which is read as a number.
        QTest::newRow("limit as text") << QVariant(u"5"_s) << 2 << u"2 / 5"_s << false;
        // A decimal limit is cut, not rounded: 3.9 becomes 3, so four devices are over it.
        // Rounding would give "4 / 4" and no excess.
        QTest::newRow("limit as decimal") << QVariant(3.9) << 4 << u"4 / 3"_s << true;
        // An unreadable limit counts as no limit, so just the number of devices is shown and
        // nothing can be over.
        QTest::newRow("limit unreadable") << QVariant(u"many"_s) << 2 << u"2"_s << false;
    }

    void overviewDeviceUsage()
    {
        QFETCH(QVariant, limit);
        QFETCH(int, devices);
        QFETCH(QString, usage);
        QFETCH(bool, over);
        QVariantMap plan{{u"name"_s, u"Family"_s}};
        if (limit.isValid())
            plan.insert(u"max_devices"_s, limit);
        subscriptions->subscriptionResult = {{u"subscription"_s, subscriptionExpiringAt(clock->current.addDays(30), plan)}};
        console->devicesResult = {{u"devices"_s, devicesNamed(devices)}};
        auto overview = loaded<OverviewSection>();
        QCOMPARE(overview->usageText(), usage);
        QCOMPARE(overview->usageOverLimit(), over);
        QCOMPARE(overview->planTitle(), u"Family"_s);
    }

    void overviewTitleOfAnUnnamedEmbeddedPlan()
    {
        // The embedded plan has a limit but no name. The general title must say that a plan is
        // active, so that it is not mistaken for the title used without one.
        subscriptions->subscriptionResult = {
            {u"subscription"_s, subscriptionExpiringAt(clock->current.addDays(30), QVariantMap{{u"max_devices"_s, 2}})}};
        auto overview = loaded<OverviewSection>();
        QCOMPARE(overview->planTitle(), u"Active plan"_s);
        QCOMPARE(overview->statusText(), u"Active"_s);
        QCOMPARE(overview->reasonText(), QString());
    }

    void overviewDropsResultsAfterItWasDiscarded()
    {
        // Holding the gate keeps the device request unanswered, so the section can be destroyed
        // while its load is under way.
        console->gate.hold();
        // open() is used instead of loaded(), because the load cannot finish while the gate is
        // held.
        auto overview = open<OverviewSection>();
        overview.reset();
        console->gate.release();
        // Releasing the gate lets the late answer come back; the short wait runs the event loop so
        // that it arrives while the test can still notice trouble.
        QTest::qWait(10); // nothing to crash on
        // One call proves that the load had really started before the section went, so there was
        // an answer to drop.
        QCOMPARE(console->listDevicesCalls, 1);
    }
};

QTEST_MAIN(TestConsoleOverview)
#include "test_console_overview.moc"
