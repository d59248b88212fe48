// The account console: the shell's navigation and sign-out, and each section's controller with
// fake services and an injected clock.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "screens/console/console_section.h"
#include "screens/console/console_shell.h"
#include "screens/console/console_theme.h"
#include "screens/console/sections/account_section.h"
#include "screens/console/sections/devices_section.h"
#include "screens/console/sections/orders_section.h"
#include "screens/console/sections/overview_section.h"
#include "screens/console/sections/plans_section.h"
#include "utilities/launch.h"
#include "vpn/engine/vpn_engine.h"
#include "vpn/vpn_service.h"

#include <QSignalSpy>
#include <QTest>
#include <ctime>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;
using Style = MessageQueue::Style;

namespace {

// "Now" as the test sets it.
class FixedClock final : public Clock {
public:
    // Returns whatever the test last wrote, so time moves only when a test moves it. A section
    // that reads the clock twice in one load gets the same instant both times.
    QDateTime now() const override { return current; }
    // Public, because init() writes it directly. Until the first init() it is an invalid
    // QDateTime, so nothing may ask for the time before then.
    QDateTime current;
};

// An engine that does nothing: enough for the VPN service to be initialised and taken down.
class IdleEngine final : public VpnEngine {
public:
    // A QCoro task starts at once and this one has nothing to wait for, so it is finished when the
    // call returns. The three coroutines below work alike and report neither stages nor errors.
    QCoro::Task<> initialize(StageReporter) override { co_return; }
    QCoro::Task<> connect(std::shared_ptr<const VpnProfile>) override { co_return; }
    QCoro::Task<> disconnect() override { co_return; }
    bool reportsTraffic() const override { return false; }
    QString description() const override { return u"IdleEngine"_s; }
};

// Turns the end of an awaitable into a flag that QTRY_VERIFY can poll. Both arguments are plain
// pointers kept in the coroutine's frame, so what they point to has to outlive the coroutine. The
// flag is set only after initialize() has finished; if that throws, it stays false.
QCoro::Task<> initialiseThenMark(VpnService* vpn, bool* done)
{
    co_await vpn->initialize();
    *done = true;
}

// Builds the subscription map as the service would hand it over, with the expiry as ISO text. A
// UTC clock gives a text ending in "Z", for example "2025-03-10T12:00:00Z" for nine days after the
// time set in init().
QVariantMap subscriptionExpiringAt(const QDateTime& expiry, const QVariant& plan = {})
{
    QVariantMap subscription{{u"expires_at"_s, expiry.toString(Qt::ISODate)}};
    // The default plan is an invalid QVariant, and then the key is left out altogether rather than
    // stored with a null value.
    if (plan.isValid())
        subscription.insert(u"plan"_s, plan);
    return subscription;
}

// Row i gets the id "i" as text and the name "Device i". The removal tests count on this: removing
// row 0 must send "0", and the dialog for row 1 must name "Device 1".
QVariantList devicesNamed(int count)
{
    QVariantList devices;
    for (int i = 0; i < count; ++i)
        devices.append(QVariantMap{{u"id"_s, QString::number(i)}, {u"name"_s, u"Device %1"_s.arg(i)}});
    return devices;
}

// The orders are alike but for their number, each 30 and paid, since the pager tests only count
// rows. A count of 0 gives an empty list.
QVariantList ordersNumbered(int count)
{
    QVariantList orders;
    for (int i = 0; i < count; ++i)
        orders.append(QVariantMap{{u"plan_name"_s, u"Order %1"_s.arg(i)}, {u"amount"_s, 30}, {u"status"_s, u"paid"_s}});
    return orders;
}

} // namespace

// Qt Test runs the private slots: initTestCase() once, then init(), the test and cleanup() for
// each test and each of its data rows. The members below are therefore new for every row, except
// the clock, which lives through the whole run. The controllers are driven directly, without any
// QML.
class TestConsole : public QObject {
    Q_OBJECT

    FakeAuth* auth = nullptr;
    FakeSubscriptions* subscriptions = nullptr;
    FakeConsole* console = nullptr;
    AppLocalizations* texts = nullptr;
    // Not owned here. initTestCase() hands the object over with std::move and keeps this pointer
    // only to set the time, so cleanup() must not delete it.
    FixedClock* clock = nullptr;
    MyApp* app = nullptr;

    // Brings a controller up the way QML would: the app is set first and componentComplete()
    // follows, so the controller can rely on its app from then on. The caller owns the result. As
    // a local of the test it is destroyed before cleanup() deletes the app and the services it
    // uses.
    template <typename Controller> std::unique_ptr<Controller> open(std::unique_ptr<Controller> controller = {})
    {
        if (!controller)
            controller = std::make_unique<Controller>();
        controller->setApp(app);
        controller->componentComplete();
        return controller;
    }
    // Opens a section and runs the event loop until its first load has ended. It suits sections
    // that have loading(); a test that holds the console's gate has to use open(), or this would
    // wait for a load that cannot end.
    template <typename Section> std::unique_ptr<Section> loaded()
    {
        auto section = open<Section>();
        // QTRY_VERIFY contains a plain "return;" for the failing case, which would not compile in
        // a function that returns a pointer. The lambda returns void and takes it. After a timeout
        // the failure is recorded, but loaded() still returns the section and the test goes on.
        [&] { QTRY_VERIFY(!section->loading()); }();
        return section;
    }
    // Returns void so that the macros can leave it directly. A failure in here ends this helper
    // and is recorded, but the calling test continues with its next line.
    static void initialise(VpnService& vpn)
    {
        bool initialised = false;
        launch(initialiseThenMark(&vpn, &initialised));
        // Runs the event loop until the coroutine has set the flag, in case initialisation needs
        // more than one turn.
        QTRY_VERIFY(initialised);
        QVERIFY(vpn.isInitialized());
    }
    // Gives an empty string when no bar is showing, so comparing it with a non-empty text also
    // proves that a bar is up.
    QString shownMessage() const { return app->messages()->showing() ? app->messages()->text() : QString(); }

private slots:
    void initTestCase()
    {
        // Many expected texts are local times, such as "09:05" for 09:05Z, and hold only if local
        // time is UTC. tzset() makes the C library read the changed variable, and it has to happen
        // before the first conversion.
        qputenv("TZ", "UTC");
        tzset();
        auto fakeClock = std::make_unique<FixedClock>();
        // The raw pointer is taken before the move, because fakeClock is null afterwards.
        clock = fakeClock.get();
        Platform::registerClock(std::move(fakeClock));
    }

    // Makes new fakes for each row, so call counts start afresh and an answer or language set by
    // one test does not reach the next.
    void init()
    {
        auth = new FakeAuth;
        subscriptions = new FakeSubscriptions;
        console = new FakeConsole;
        texts = new AppLocalizations(u"en"_s);
        // The clock outlives the tests, so it is set back here each time. Tests with fixed dates
        // depend on this instant: an expiry on 7 March 2025 lies six days ahead of it.
        clock->current = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
        MyApp::Options options;
        // Ten seconds is longer than the five for which the QTRY macros wait by default, so a bar
        // doesn't run out while a test is still waiting to read it.
        options.messages.duration = 10s;
        options.messages.consoleDuration = 10s;
        options.texts = texts;
        // No vpn is named, so that field keeps its default. The sign-out tests that need a tunnel
        // replace the whole set through setServices().
        app = new MyApp(ScreenServices{.auth = auth, .subscriptions = subscriptions, .console = console}, options);
        // Leaves the stack as connect screen, then console. The tests compare the routes with
        // exactly this pair, or with what is left after the console has closed.
        app->navigator()->clearAndPush(Route::connectScreen);
        app->navigator()->open(Route::consoleShell);
    }

    void cleanup()
    {
        // A test that fails halfway returns with its gate still held. Releasing both gates first
        // lets the coroutines parked there come to their end while the app, the texts and the
        // fakes still exist.
        console->gate.release();
        subscriptions->purchaseGate.release();
        // Gives the event loop a few milliseconds in which the released coroutines can resume.
        QTest::qWait(5);
        // The app holds pointers to the texts and the services, so it goes before them.
        delete app;
        delete texts;
        delete console;
        delete subscriptions;
        delete auth;
    }

    // --- Shell ---------------------------------------------------------------------------------

    void sectionsHaveTheirOrderNamesAndTitles()
    {
        // toString() gives the qualified form, "ConsoleSection.overview", whereas the shell's body
        // key uses the short name, as in "overview-0". The two are not interchangeable.
        QCOMPARE(ConsoleSections::toString(ConsoleSection::overview), u"ConsoleSection.overview"_s);
        QCOMPARE(ConsoleSections::toString(ConsoleSection::account), u"ConsoleSection.account"_s);
        QStringList titles;
        for (const ConsoleSection section : ConsoleSections::all)
            titles.append(ConsoleSections::title(section, *texts));
        // Comparing the whole list fixes the number and the order of the sections as well as their
        // titles. The extra parentheses keep the macro from taking the commas inside the braces as
        // separators of its own arguments.
        QCOMPARE(titles, (QStringList{u"Overview"_s, u"Devices"_s, u"Plans"_s, u"Orders"_s, u"Account"_s}));
    }

    // Each layout choice at the widths around its threshold: the shell's side bar (1) or bars (0),
    // overview tiles per row, plan columns, the order table (1) or cards (0), account columns.
    void layoutsFollowTheWidth_data()
    {
        QTest::addColumn<QString>("layout");
        // A value streamed into a row must have exactly the type of its column. That is why the
        // widths are written 899.0 and not 899, which would be an int.
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("expected");
        // The neighbouring widths 899 and 900 pin the threshold exactly and show that it is
        // inclusive: 900 already has the side bar.
        QTest::newRow("shell 899") << u"shell"_s << 899.0 << 0;
        QTest::newRow("shell 900") << u"shell"_s << 900.0 << 1;
        // These two rows only bracket the change, which lies somewhere above 500 and at or below
        // 600. The plan rows do the same for two and three columns.
        QTest::newRow("overview 600") << u"overview"_s << 600.0 << 2;
        QTest::newRow("overview 500") << u"overview"_s << 500.0 << 1;
        QTest::newRow("plans 900") << u"plans"_s << 900.0 << 3;
        QTest::newRow("plans 860") << u"plans"_s << 860.0 << 3;
        QTest::newRow("plans 700") << u"plans"_s << 700.0 << 2;
        QTest::newRow("plans 500") << u"plans"_s << 500.0 << 1;
        // Again an exact edge: cards at 719, the table from 720. The account rows below fix theirs
        // at 760 in the same way.
        QTest::newRow("orders 719") << u"orders"_s << 719.0 << 0;
        QTest::newRow("orders 720") << u"orders"_s << 720.0 << 1;
        QTest::newRow("account 760") << u"account"_s << 760.0 << 2;
        QTest::newRow("account 759") << u"account"_s << 759.0 << 1;
    }

    void layoutsFollowTheWidth()
    {
        QFETCH(QString, layout);
        QFETCH(qreal, width);
        QFETCH(int, expected);
        int shown = -1;
        if (layout == u"shell"_s) {
            auto shell = open<ConsoleShell>();
            shell->setWindowWidth(width);
            // The bool becomes 0 or 1, which is how the table writes the shell's choice. The order
            // table further down is compared in the same way.
            shown = shell->wide();
        } else if (layout == u"overview"_s) {
            // The width is set after the load here, so the layout has to follow a change of width
            // and not just the width at creation.
            auto overview = loaded<OverviewSection>();
            overview->setAvailableWidth(width);
            shown = overview->tilesPerRow();
        } else if (layout == u"plans"_s) {
            auto plans = loaded<PlansSection>();
            plans->setAvailableWidth(width);
            shown = plans->columns();
        } else if (layout == u"orders"_s) {
            auto orders = loaded<OrdersSection>();
            orders->setAvailableWidth(width);
            shown = orders->table();
        } else {
            // Takes the "account" rows, and would take a misspelt layout name too. It uses open()
            // because the account section can be used at once, without a load to wait for.
            auto account = open<AccountSection>();
            account->setAvailableWidth(width);
            shown = account->twoColumns() ? 2 : 1;
        }
        QCOMPARE(shown, expected);
    }

    void goingToTheShownSectionChangesNothing()
    {
        auto shell = open<ConsoleShell>();
        // The key is the section's name with a count of refreshes. Changing section keeps the
        // number and a refresh raises it, so a changed key means that a new body is due.
        QCOMPARE(shell->bodyKey(), u"overview-0"_s);
        shell->openDrawer();
        // Created after the shell has opened, so that it counts only the changes caused below.
        QSignalSpy bodies(shell.get(), &ConsoleShell::bodyKeyChanged);
        shell->_go(ConsoleSection::overview);
        QCOMPARE(bodies.size(), 0);
        QVERIFY(shell->drawerOpen()); // the drawer stays open too

        // Going to another section closes the drawer and changes the key exactly once; the spy
        // still stood at 0 before this call.
        shell->_go(ConsoleSection::devices);
        QCOMPARE(shell->bodyKey(), u"devices-0"_s);
        QCOMPARE(shell->sectionTitle(), u"Devices"_s);
        QVERIFY(!shell->drawerOpen());
        QCOMPARE(bodies.size(), 1);
    }

    void leavingAndReturningMakesANewBodyAndTheRefreshToo()
    {
        auto shell = open<ConsoleShell>();
        QSignalSpy bodies(shell.get(), &ConsoleShell::bodyKeyChanged);
        shell->_go(ConsoleSection::orders);
        shell->_go(ConsoleSection::overview);
        // After overview, orders and overview again the key is back at "overview-0", yet both
        // moves were announced. Whoever follows the key has to go by the signal and not compare
        // the first value with the last.
        QCOMPARE(bodies.size(), 2);
        shell->_refresh();
        // The refresh stays on the same section and changes only the number, which is the third
        // announcement.
        QCOMPARE(shell->bodyKey(), u"overview-1"_s);
        QCOMPARE(bodies.size(), 3);

        // A section made for each body loads again: two overview bodies, two loads.
        auto first = loaded<OverviewSection>();
        auto second = loaded<OverviewSection>();
        // Nothing is kept between the two sections: each asks for the subscription once and for
        // the devices once. A cache shared by the sections would break these counts.
        QCOMPARE(subscriptions->getCurrentSubscriptionCalls, 2);
        QCOMPARE(console->listDevicesCalls, 2);
    }

    void emailLineOnlyWithAKnownAddress()
    {
        // Each check opens a shell of its own, which lives to the end of its statement. The
        // address is set before the second one opens, so nothing is said here about a shell that
        // is already open when the address changes.
        QCOMPARE(open<ConsoleShell>()->email(), QString());
        console->emailAddress = u"ann@example.com"_s;
        QCOMPARE(open<ConsoleShell>()->email(), u"ann@example.com"_s);
    }

    void cancellingSignOutChangesNothing()
    {
        auto shell = open<ConsoleShell>();
        shell->_go(ConsoleSection::plans);
        shell->_signOut();
        QVERIFY(shell->signOutConfirmationOpen());
        shell->cancelSignOut();
        QVERIFY(!shell->signOutConfirmationOpen());
        // A sign-out started by mistake might reach the service only in a later turn of the event
        // loop. Without this wait the count of 0 could be read too early to mean anything.
        QTest::qWait(20);
        QCOMPARE(console->signOutCalls, 0);
        // The user is still in the section from which sign-out was asked, with no refresh in
        // between, and the stack of screens is as init() left it.
        QCOMPARE(shell->bodyKey(), u"plans-0"_s);
        QCOMPARE(app->navigator()->routes(), (QList<Route>{Route::connectScreen, Route::consoleShell}));
    }

    void signOutTakesTheTunnelDownAndLeavesOnlyTheWelcomeScreen()
    {
        // The first argument is the factory for the engine, so the service works with IdleEngine
        // and no real tunnel is touched. It is declared before the shell and so outlives it.
        VpnService vpn({[] { return std::make_unique<IdleEngine>(); }, nullptr, {}});
        initialise(vpn);
        // setServices() takes a complete set. The three fakes must be named again, since a field
        // left out would fall back to its default.
        app->setServices(ScreenServices{.auth = auth, .subscriptions = subscriptions, .console = console, .vpn = &vpn});

        auto shell = open<ConsoleShell>();
        shell->_signOut();
        // Held before the confirmation so that the service's sign-out stops midway and the state
        // in between can be examined. Held afterwards, the call might already have passed the
        // gate.
        console->gate.hold();
        shell->confirmSignOut();
        QVERIFY(shell->signingOut());
        QVERIFY(vpn.isInitialized()); // the session ends first
        console->gate.release();
        // Replacing the routes comes after the tunnel is taken down: as soon as the welcome screen
        // is seen, the checks below find the VPN service shut down without any further wait.
        QTRY_COMPARE(app->navigator()->routes(), QList<Route>{Route::welcomeScreen});
        QCOMPARE(console->signOutCalls, 1);
        QVERIFY(!vpn.isInitialized());
        // Being down is not enough. The wish to be connected must be gone too.
        QVERIFY(!vpn.wantConnected());
    }

    // While the session ends, back (the top bar's arrow, the side bar's first tile) leaves the
    // console where it is: the connect screen behind it would greet a signed-out user with the
    // tunnel down. Should the console go all the same, the end is the same.
    void signOutEndsOnTheWelcomeScreenWhateverHappensMeanwhile_data()
    {
        // One column chooses between the two ways to disturb a sign-out that is waiting at the
        // gate; the expected end is the same and so needs no column.
        QTest::addColumn<bool>("consoleGoes");
        QTest::newRow("back pressed") << false;
        QTest::newRow("console gone") << true;
    }

    void signOutEndsOnTheWelcomeScreenWhateverHappensMeanwhile()
    {
        QFETCH(bool, consoleGoes);
        VpnService vpn({[] { return std::make_unique<IdleEngine>(); }, nullptr, {}});
        initialise(vpn);
        app->setServices(ScreenServices{.auth = auth, .subscriptions = subscriptions, .console = console, .vpn = &vpn});
        const QList<Route> consoleOpen{Route::connectScreen, Route::consoleShell};

        auto shell = open<ConsoleShell>();
        shell->_signOut();
        console->gate.hold();
        shell->confirmSignOut();
        if (consoleGoes) {
            // Destroys the controller while its sign-out is parked at the gate. What follows the
            // release can't rely on the shell any more, yet it must still shut the VPN service
            // down and change the routes.
            shell.reset();
        } else {
            // Called twice because two screens are on the stack. Neither the first press nor a
            // repeated one may take a screen away while the session is ending.
            shell->close();
            shell->close();
            QTest::qWait(20);
            QCOMPARE(app->navigator()->routes(), consoleOpen);
            QVERIFY(shell->signingOut());
        }
        // In both cases the tunnel is still up at this point, because the service has not answered
        // yet.
        QVERIFY(vpn.isInitialized());
        console->gate.release();
        QTRY_COMPARE(app->navigator()->routes(), QList<Route>{Route::welcomeScreen});
        QVERIFY(!vpn.isInitialized());
        // Neither the presses nor the loss of the shell led to a second request.
        QCOMPARE(console->signOutCalls, 1);
    }

    void closeReturnsToTheScreenThatOpenedIt()
    {
        auto shell = open<ConsoleShell>();
        shell->close();
        // With no sign-out running, close() takes away the console alone. The connect screen that
        // init() put below it remains. This is the counterpart of the test above, where the same
        // call is refused.
        QCOMPARE(app->navigator()->routes(), QList<Route>{Route::connectScreen});
    }

    void consoleMessageReplacesTheBarShown()
    {
        // The first text is shown and the second has to queue behind it, so there is both a bar to
        // replace and a waiting message to drop.
        app->messages()->show(u"first"_s);
        app->messages()->show(u"waiting"_s);
        showConsoleMessage(app, u"Device removed."_s);
        QCOMPARE(shownMessage(), u"Device removed."_s);
        // The console's message does not join the queue: it takes the place of the bar and empties
        // what was waiting, so an older text can't appear after it.
        QCOMPARE(app->messages()->waiting(), QStringList());
        QCOMPARE(app->messages()->style(), Style::console);
        // The third argument chooses the error style; without it the plain console style is used,
        // as checked just before.
        showConsoleMessage(app, u"Failed"_s, true);
        QCOMPARE(app->messages()->style(), Style::consoleError);
    }

    // --- Overview ------------------------------------------------------------------------------

    void overviewWithoutASubscription()
    {
        // A null subscription with the reason "expired" is an answer that was read, so the section
        // explains the missing plan. Reasons such as "query_failed" count as a failed load
        // instead; see overviewLoadFailures().
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariant()}, {u"reason"_s, u"expired"_s}};
        auto overview = loaded<OverviewSection>();
        QVERIFY(!overview->active());
        QCOMPARE(overview->planTitle(), u"No active plan"_s);
        QCOMPARE(overview->statusText(), u"Inactive"_s);
        QCOMPARE(overview->expiresText(), u"—"_s);
        QVERIFY(!overview->showDaysLeft());
        QCOMPARE(overview->reasonText(), texts->consoleReasonExpired());
        // Without a plan there is no limit, so the count stands alone and not as "0 / n".
        QCOMPARE(overview->usageText(), u"0"_s);
        QSignalSpy navigate(overview.get(), &OverviewSection::navigate);
        overview->go(int(ConsoleSection::plans));
        // The spy is a list of argument lists. Reading it with value() and not at() stays within
        // bounds even if no signal came.
        QCOMPARE(navigate.value(0).value(0).toInt(), int(ConsoleSection::plans));
    }

    void overviewReasons_data()
    {
        QTest::addColumn<QVariant>("reason");
        // Holds the name of a localised text, which the test looks up through texts->text(). An
        // empty name means that no reason may be shown.
        QTest::addColumn<QString>("text");
        QTest::newRow("unverified") << QVariant(u"unverified_no_expiry"_s) << u"consoleReasonUnverified"_s;
        // A reason the section does not know gets the general text, while a missing reason gets
        // none at all. The "other" and "none" rows keep these two cases apart.
        QTest::newRow("other") << QVariant(u"cancelled"_s) << u"consoleReasonNone"_s;
        QTest::newRow("none") << QVariant() << QString();
    }

    // A plan or a device list that could not be read is never shown as no plan and no devices.
    void overviewLoadFailures_data()
    {
        QTest::addColumn<QVariantMap>("subscription");
        QTest::addColumn<QVariantMap>("devices");
        // Null without a reason is a good answer: the user simply has no subscription. In the
        // device rows the failure can therefore come only from the device list.
        const QVariantMap none{{u"subscription"_s, QVariant()}};
        const QVariantMap twoDevices{{u"devices"_s, devicesNamed(2)}};
        // Each of the three reasons strikes each of the two sources on its own, which makes six
        // rows. One failed source is enough for the whole section to count as failed, even though
        // the other was read.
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
        // Three days of free time are known here, and still the failed load must be reported. Free
        // time must not cover up an unknown plan or device list.
        subscriptions->entitlement = clock->current.addDays(3);
        auto overview = loaded<OverviewSection>();
        QVERIFY(overview->loadFailed());
        // A failed load is not explained as a reason for having no plan; reasonText() stays empty
        // and loadFailed() speaks instead.
        QCOMPARE(overview->reasonText(), QString());

        subscriptions->subscriptionResult = {{u"subscription"_s, subscriptionExpiringAt(clock->current.addDays(9),
                                                                                        QVariantMap{{u"name"_s, u"Pro"_s}, {u"max_devices"_s, 3}})}};
        console->devicesResult = {{u"devices"_s, devicesNamed(2)}};
        // Both answers are good by now, so retry() has to fetch both sources again. The plan's
        // name proves the new subscription and "2 / 3" the new device list together with the
        // plan's limit.
        overview->retry();
        QTRY_VERIFY(!overview->loadFailed());
        QCOMPARE(overview->planTitle(), u"Pro"_s);
        QCOMPARE(overview->usageText(), u"2 / 3"_s);
    }

    // Free time counts as the side menu counts it: active until it ends.
    void overviewFreeTime_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("daysLeft");
        // The seconds come to 255600, or 2.96 days, and "2 days" is shown: only whole days count
        // and nothing is rounded up. The qint64 casts are needed to match the type of the column.
        QTest::newRow("2 days 23 hours") << qint64(2 * 86400 + 23 * 3600) << true << u"Free time"_s << u"2 days"_s;
        QTest::newRow("ended an hour ago") << qint64(-3600) << false << u"No active plan"_s << QString();
    }

    void overviewFreeTime()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(bool, active);
        QFETCH(QString, title);
        QFETCH(QString, daysLeft);
        // With no subscription at all, the entitlement on the next line is the only thing that can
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
        // The expected date takes the road of a service timestamp, as ISO text and then through
        // Wire::timestamp(). For the first row that is 11:00 on 4 March 2025. Free time that has
        // ended shows a dash and not the past date.
        QCOMPARE(overview->expiresText(), active ? ConsoleFormat::date(Wire::timestamp(clock->current.addSecs(secondsLeft).toString(Qt::ISODate))) : u"—"_s);
    }

    void overviewReasons()
    {
        QFETCH(QVariant, reason);
        QFETCH(QString, text);
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariant()}};
        // For the "none" row the key is left out, which is not the same as a reason that is
        // present but unknown.
        if (reason.isValid())
            subscriptions->subscriptionResult.insert(u"reason"_s, reason);
        QCOMPARE(loaded<OverviewSection>()->reasonText(), text.isEmpty() ? QString() : texts->text(text));
    }

    void overviewDaysLeft_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("warning");
        // Three hours beyond five days still read "5 days", as the part of a day is dropped. Five
        // days also fall within the span that is shown as a warning.
        QTest::newRow("5 days 3 hours") << qint64(5 * 86400 + 3 * 3600) << u"5 days"_s << true;
        // A minute over seven days is still seven whole days and still a warning. The next row, at
        // exactly eight days, is the first without one.
        QTest::newRow("7 days") << qint64(7 * 86400 + 60) << u"7 days"_s << true;
        QTest::newRow("8 days") << qint64(8 * 86400) << u"8 days"_s << false;
        // Less than a whole day leaves no number to show, so the text changes to "Expires today".
        QTest::newRow("20 hours") << qint64(20 * 3600) << u"Expires today"_s << true;
        // An expiry two hours in the past reads the same, never as a negative number of days. A
        // subscription that the service still returns keeps its row of days, unlike free time that
        // has ended.
        QTest::newRow("ended 2 hours ago") << qint64(-2 * 3600) << u"Expires today"_s << true;
    }

    void overviewDaysLeft()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(QString, shown);
        QFETCH(bool, warning);
        // The subscription carries an expiry and no plan, so the days shown depend on the date
        // alone.
        subscriptions->subscriptionResult = {{u"subscription"_s, subscriptionExpiringAt(clock->current.addSecs(secondsLeft))}};
        auto overview = loaded<OverviewSection>();
        QVERIFY(overview->showDaysLeft());
        QCOMPARE(overview->daysLeftText(), shown);
        QCOMPARE(overview->daysLeftWarning(), warning);
    }

    void overviewDaysInChinese()
    {
        // Set before the section is opened, so its texts are Chinese from the start. The texts
        // object is made anew for each test and does not stay in this language.
        texts->setLanguage(u"zh"_s);
        subscriptions->subscriptionResult = {{u"subscription"_s, subscriptionExpiringAt(clock->current.addDays(5))}};
        QCOMPARE(loaded<OverviewSection>()->daysLeftText(), u"5 天"_s);
    }

    void overviewExpiryDate_data()
    {
        QTest::addColumn<QVariant>("expiresAt");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("daysRow");
        // The date is written without padding, "2025/3/7". The order rows differ: there the same
        // day appears as "2025/03/07" with a time.
        QTest::newRow("no leading zeros") << QVariant(u"2025-03-07T09:05:00Z"_s) << u"2025/3/7"_s << true;
        // One in the morning at +08:00 is 17:00 UTC on the day before, so the date shown is the
        // 6th. It holds because initTestCase() makes local time UTC.
        QTest::newRow("offset taken to local time") << QVariant(u"2025-03-07T01:00:00+08:00"_s) << u"2025/3/6"_s << true;
        // A text that can't be read as a date is still shown to the user, but days can't be
        // counted from it, so that row disappears. A missing expiry loses the row too and shows a
        // dash.
        QTest::newRow("unparsable shown unchanged") << QVariant(u"soon"_s) << u"soon"_s << false;
        QTest::newRow("missing") << QVariant() << u"—"_s << false;
    }

    void overviewExpiryDate()
    {
        QFETCH(QVariant, expiresAt);
        QFETCH(QString, shown);
        QFETCH(bool, daysRow);
        // The name stands directly on the subscription as plan_name here, not in an embedded plan.
        // planTitle() must find it in either place.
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
        // Over the limit means strictly more devices than allowed; the next row, 3 of 3, is full
        // but not over.
        QTest::newRow("4 of 3") << QVariant(3) << 4 << u"4 / 3"_s << true;
        QTest::newRow("3 of 3") << QVariant(3) << 3 << u"3 / 3"_s << false;
        QTest::newRow("no limit") << QVariant() << 4 << u"4"_s << false;
        QTest::newRow("limit as text") << QVariant(u"5"_s) << 2 << u"2 / 5"_s << false;
        // The decimal is cut to 3 and not rounded to 4. With four devices that decides the result:
        // "4 / 3" is over the limit, where "4 / 4" would not be.
        QTest::newRow("limit as decimal") << QVariant(3.9) << 4 << u"4 / 3"_s << true;
        // A limit that can't be read as a number counts as no limit: the count stands alone and
        // can't be over.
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
        subscriptions->subscriptionResult = {
            {u"subscription"_s, subscriptionExpiringAt(clock->current.addDays(30), QVariantMap{{u"max_devices"_s, 2}})}};
        auto overview = loaded<OverviewSection>();
        // The embedded plan has a limit but no name. The title then says that a plan is active,
        // and does not fall back to "No active plan" or to an empty line.
        QCOMPARE(overview->planTitle(), u"Active plan"_s);
        QCOMPARE(overview->statusText(), u"Active"_s);
        QCOMPARE(overview->reasonText(), QString());
    }

    void overviewDropsResultsAfterItWasDiscarded()
    {
        console->gate.hold();
        // Uses open(), because loaded() would wait for a load that the gate is holding back.
        auto overview = open<OverviewSection>();
        // Destroys the section while its device list is pending. The answer then arrives for an
        // object that is gone and has to be dropped.
        overview.reset();
        console->gate.release();
        QTest::qWait(10); // nothing to crash on
        QCOMPARE(console->listDevicesCalls, 1);
    }

    // --- Plans ---------------------------------------------------------------------------------

    void plansTiles()
    {
        // The arguments are the id, the price, the duration and then the name. This plan is marked
        // inactive below and must not become a tile, so four plans give three tiles and the free
        // one comes first.
        QVariantMap hidden = planRow(u"old"_s, 10, 30, u"Old"_s);
        hidden.insert(u"is_active"_s, false);
        QVariantMap free = planRow(u"free"_s, 0, 7, u"Trial"_s);
        // The limit comes as text and still has to give "Up to 3 devices".
        free.insert(u"max_devices"_s, u"3"_s);
        // The service may send the price as text and the duration as a decimal. The tile shows
        // neither tail: "30.00" becomes "¥30" and 30.0 becomes "30 days".
        QVariantMap monthly = planRow(u"m"_s, u"30.00"_s, 30.0, u"Monthly"_s);
        monthly.insert(u"is_active"_s, true);
        // Has no name, so the tile takes the general "Membership plan". Its duration is not a
        // number and goes into the line as it stands, which gives "a month days".
        QVariantMap odd = planRow(u"odd"_s, 19.9, u"a month"_s);
        subscriptions->plans = {hidden, free, monthly, odd};
        auto plans = loaded<PlansSection>();
        const QVariantList tiles = plans->tiles();
        QCOMPARE(tiles.size(), 3);
        const QVariantMap freeTile = tiles.at(0).toMap();
        QCOMPARE(freeTile.value(u"price"_s).toString(), u"Free"_s);
        // A free plan can't be bought, so its button is a disabled label. When it is also the
        // current plan the label differs; see plansCurrentFreePlanIsNotAPurchase().
        QCOMPARE(freeTile.value(u"buttonLabel"_s).toString(), u"Default plan"_s);
        QCOMPARE(freeTile.value(u"buttonEnabled"_s).toBool(), false);
        QCOMPARE(freeTile.value(u"devicesLine"_s).toString(), u"Up to 3 devices"_s);
        const QVariantMap monthlyTile = tiles.at(1).toMap();
        QCOMPARE(monthlyTile.value(u"price"_s).toString(), u"¥30"_s);
        QCOMPARE(monthlyTile.value(u"durationLine"_s).toString(), u"30 days"_s);
        // No limit is given for this plan, so the line stays empty and claims nothing about the
        // number of devices.
        QCOMPARE(monthlyTile.value(u"devicesLine"_s).toString(), QString());
        QCOMPARE(monthlyTile.value(u"buttonEnabled"_s).toBool(), true);
        const QVariantMap oddTile = tiles.at(2).toMap();
        QCOMPARE(oddTile.value(u"name"_s).toString(), u"Membership plan"_s);
        // An amount with a fraction gets two decimals, 19.9 becoming "¥19.90", while whole amounts
        // have none.
        QCOMPARE(oddTile.value(u"price"_s).toString(), u"¥19.90"_s);
        QCOMPARE(oddTile.value(u"durationLine"_s).toString(), u"a month days"_s);
    }

    void plansCurrentPaidPlanIsRenewed()
    {
        subscriptions->plans = {planRow(u"m"_s, 30, 30, u"Monthly"_s), planRow(u"y"_s, 80, 90, u"Quarterly"_s),
                                planRow(u"x"_s, 200, 365, u"Yearly"_s)};
        // Only the id of the embedded plan is given, and that is enough to find the current tile.
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariantMap{{u"plan"_s, QVariantMap{{u"id"_s, u"m"_s}}}}}};
        auto plans = loaded<PlansSection>();
        // Holds the checkout open so that the tiles can be read while one plan is busy.
        subscriptions->purchaseGate.hold();
        plans->_checkout(u"y"_s);
        const QVariantList tiles = plans->tiles();
        QCOMPARE(tiles.at(0).toMap().value(u"current"_s).toBool(), true);
        QCOMPARE(tiles.at(0).toMap().value(u"buttonLabel"_s).toString(), u"Renew"_s);
        // A current plan that costs money can be bought again, and the checkout of another plan
        // does not block it. Only the tile being paid for is disabled.
        QCOMPARE(tiles.at(0).toMap().value(u"buttonEnabled"_s).toBool(), true);
        QCOMPARE(tiles.at(1).toMap().value(u"busy"_s).toBool(), true);
        QCOMPARE(tiles.at(1).toMap().value(u"buttonEnabled"_s).toBool(), false);
        QCOMPARE(tiles.at(2).toMap().value(u"buttonEnabled"_s).toBool(), true);
        // Read without waiting: the purchase has reached the service by the time _checkout()
        // returns.
        QCOMPARE(subscriptions->purchaseCalls, QStringList{u"y"_s});
        subscriptions->purchaseGate.release();
        // The second checkout may begin only once the first is over, and the empty busy id is the
        // sign of that.
        QTRY_VERIFY(plans->busyPlanId().isEmpty());
        plans->_checkout(u"m"_s);
        QCOMPARE(subscriptions->purchaseCalls, (QStringList{u"y"_s, u"m"_s}));
    }

    void plansCurrentFreePlanIsNotAPurchase()
    {
        subscriptions->plans = {planRow(u"free"_s, 0, 3650, u"Free"_s), planRow(u"m"_s, 30, 30, u"Monthly"_s)};
        // The current plan is given by plan_id this time, without an embedded plan, which is the
        // other form a subscription can take.
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariantMap{{u"plan_id"_s, u"free"_s}}}};
        // The section is a temporary and is gone after this line. The tile is a copy of the map
        // and stays valid.
        const QVariantMap tile = loaded<PlansSection>()->tiles().at(0).toMap();
        QCOMPARE(tile.value(u"current"_s).toBool(), true);
        QCOMPARE(tile.value(u"buttonLabel"_s).toString(), u"Current plan"_s);
        QCOMPARE(tile.value(u"buttonEnabled"_s).toBool(), false);
    }

    // The section needs both answers, so either failure alone must fail it. In the "subscription"
    // row the plans themselves are read without trouble.
    void plansLoadFailures_data()
    {
        QTest::addColumn<QVariantMap>("subscription");
        QTest::addColumn<bool>("plansFail");
        QTest::newRow("plans") << QVariantMap{{u"subscription"_s, QVariant()}} << true;
        QTest::newRow("subscription") << QVariantMap{{u"subscription"_s, QVariant()}, {u"reason"_s, u"query_failed"_s}}
                                      << false;
    }

    void plansLoadFailures()
    {
        QFETCH(QVariantMap, subscription);
        QFETCH(bool, plansFail);
        subscriptions->plans = {planRow(u"m"_s, 30, 30, u"Monthly"_s)};
        // An empty reason stands for success. The plan is listed in the fake in both rows, so the
        // reason alone makes the difference.
        subscriptions->plansReason = plansFail ? u"query_failed"_s : QString();
        subscriptions->subscriptionResult = subscription;
        auto plans = loaded<PlansSection>();
        QVERIFY(plans->loadFailed());
        subscriptions->plansReason.clear();
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariant()}};
        plans->retry();
        QTRY_VERIFY(!plans->loadFailed());
        // The plan that was there all along appears only now, after a retry in which both answers
        // were good.
        QCOMPARE(plans->tiles().size(), 1);
    }

    // The notice that payments are not set up follows the service's answer to a checkout.
    void plansPaymentNoticeFromTheCheckoutsAnswer()
    {
        subscriptions->plans = {planRow(u"m"_s, 30, 30, u"Monthly"_s)};
        auto plans = loaded<PlansSection>();
        QVERIFY(!plans->paymentsNotConfigured());
        // The reason in this answer is what sets this failure apart from an ordinary one, such as
        // those in plansCheckoutOutcomes().
        subscriptions->purchaseResult = {{u"status"_s, u"failed"_s},
                                         {u"message"_s, u"Payments are not configured yet."_s},
                                         {u"reason"_s, u"payments_not_configured"_s}};
        plans->_checkout(u"m"_s);
        QTRY_VERIFY(plans->paymentsNotConfigured());
        // An answer without that reason takes the notice away again, even though nothing has been
        // paid yet. The notice reflects the latest checkout and does not stick.
        subscriptions->purchaseResult = {{u"status"_s, u"pending"_s}};
        plans->_checkout(u"m"_s);
        QTRY_VERIFY(!plans->paymentsNotConfigured());
    }

    void plansCurrentFromThePlanId()
    {
        subscriptions->plans = {planRow(u"7"_s, 30, 30)};
        // The subscription has the number 7 where the plan has the text "7". Ids are compared as
        // text, so the two must still match.
        subscriptions->subscriptionResult = {{u"subscription"_s, QVariantMap{{u"plan_id"_s, 7}}}};
        QCOMPARE(loaded<PlansSection>()->_currentPlanId(), std::optional<QString>(u"7"_s));
    }

    void plansCheckoutOutcomes_data()
    {
        QTest::addColumn<QVariantMap>("result");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Style>("style");
        // Counts the requests for the plans in total, the first load included: 2 means that the
        // checkout caused a reload and 1 that it did not.
        QTest::addColumn<int>("loads");
        // Only a completed payment can change the current plan, so it is the one outcome that
        // loads again.
        QTest::newRow("paid reloads") << QVariantMap{{u"status"_s, u"paid"_s}}
                                      << u"Payment received. Your membership is active."_s << Style::console << 2;
        QTest::newRow("pending") << QVariantMap{{u"status"_s, u"pending"_s}} << texts_pending() << Style::console << 1;
        QTest::newRow("failure with message")
            << QVariantMap{{u"status"_s, u"failed"_s}, {u"message"_s, u"Checkout failed to start"_s}}
            << u"Checkout failed to start"_s << Style::consoleError << 1;
        // A status that is neither paid nor pending is treated as a failure. Without words from
        // the service the general error text is shown, never an empty bar.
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
        // Attached after the first load has ended, so it sees only the reload: loading goes to
        // true and back to false, which makes two signals.
        QSignalSpy loading(plans.get(), &PlansSection::loadingChanged);
        plans->_checkout(u"m"_s);
        QTRY_COMPARE(shownMessage(), message);
        QCOMPARE(app->messages()->style(), style);
        // The reload may start after the message has appeared, so the count is waited for before
        // the end of loading is checked.
        QTRY_COMPARE(subscriptions->getPlansCalls, loads);
        QTRY_VERIFY(!plans->loading());
        QCOMPARE(loading.size(), loads == 2 ? 2 : 0); // the loading card, then fresh tiles
        QCOMPARE(plans->busyPlanId(), QString());
    }

    // --- Orders --------------------------------------------------------------------------------

    void ordersPager_data()
    {
        QTest::addColumn<int>("total");
        // Pages are counted from 0 here, while the text for the user counts from 1; the test adds
        // the 1 when it compares pageText().
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("forward");
        // A page has 20 orders. Exactly 20 must not produce an empty second page, whereas 21 need
        // one.
        QTest::newRow("20: one page") << 20 << 0 << 1 << false << false;
        QTest::newRow("21: first of two") << 21 << 0 << 2 << false << true;
        QTest::newRow("21: last page") << 21 << 1 << 2 << true << false;
        // An empty list still counts as one page, so the pager never says "1 of 0".
        QTest::newRow("0") << 0 << 0 << 1 << false << false;
    }

    void ordersPager()
    {
        QFETCH(int, total);
        QFETCH(int, page);
        QFETCH(int, pageCount);
        QFETCH(bool, back);
        QFETCH(bool, forward);
        console->orderRows = ordersNumbered(total);
        auto orders = loaded<OrdersSection>();
        if (page > 0) {
            orders->nextPage();
            // nextPage() has to be loading already when it returns, or this wait would pass at
            // once and the checks would see the old page.
            QTRY_VERIFY(!orders->loading());
        }
        QCOMPARE(orders->page(), page);
        QCOMPARE(orders->pageCount(), pageCount);
        QCOMPARE(orders->canGoBack(), back);
        QCOMPARE(orders->canGoForward(), forward);
        QCOMPARE(orders->pageText(), texts->consolePageOf(page + 1, pageCount));
        // Without orders there is no count line at all, not a line that says 0.
        QCOMPARE(orders->countText(), total > 0 ? texts->consoleOrderCountLabel(total) : QString());
        // For 21 orders on page 1 this is min(20, 21 - 20), so one row. With no orders it is 0.
        QCOMPARE(orders->rows().size(), qMin(20, total - page * 20));
    }

    void ordersPagesAreAskedByOffset()
    {
        console->orderRows = ordersNumbered(45);
        auto orders = loaded<OrdersSection>();
        orders->nextPage();
        QTRY_VERIFY(!orders->loading());
        orders->nextPage();
        QTRY_VERIFY(!orders->loading());
        // A page before the first is ignored: no request is sent and the rows stay. The fake
        // records the offset of each request, so a fourth entry would show it.
        orders->_goToPage(-1);
        QCOMPARE(console->listOrdersCalls, (QList<int>{0, 20, 40}));
        // The last page starts at offset 40, which leaves 5 of the 45 orders.
        QCOMPARE(orders->rows().size(), 5);
    }

    void ordersEmptyStates_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("not signed in") << u"not_signed_in"_s << true;
        QTest::newRow("no backend") << u"no_backend"_s << true;
        QTest::newRow("query failed") << u"query_failed"_s << true;
    }

    void ordersEmptyStates()
    {
        QFETCH(QString, reason);
        QFETCH(bool, unavailable);
        // While this is set the fake answers with the failure; reset() below brings back the
        // ordinary rows. The total of 0 must not be shown as a count, because the list was never
        // read.
        console->ordersFailure = QVariantMap{{u"orders"_s, QVariantList()}, {u"total"_s, 0}, {u"reason"_s, reason}};
        auto orders = loaded<OrdersSection>();
        QCOMPARE(orders->rows().size(), 0);
        QCOMPARE(orders->unavailable(), unavailable);
        QCOMPARE(orders->countText(), QString());
        console->ordersFailure.reset();
        console->orderRows = ordersNumbered(2);
        orders->retry();
        QTRY_COMPARE(orders->rows().size(), 2);
        QVERIFY(!orders->unavailable());
    }

    void ordersAmounts_data()
    {
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QVariant>("currency");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CNY whole") << QVariant(u"30.00"_s) << QVariant(u"CNY"_s) << u"¥30"_s;
        QTest::newRow("USD cents") << QVariant(12.5) << QVariant(u"USD"_s) << u"$12.50"_s;
        QTest::newRow("EUR") << QVariant(9.99) << QVariant(u"EUR"_s) << u"€9.99"_s;
        // A currency without a sign of its own is shown by its code, a space and the amount.
        QTest::newRow("other code") << QVariant(5) << QVariant(u"GBP"_s) << u"GBP 5"_s;
        // Orders without a currency are taken as yuan.
        QTest::newRow("missing currency") << QVariant(30) << QVariant() << u"¥30"_s;
        // An amount that can't be read is shown as 0, as is a missing one, so the cell is never
        // empty and never repeats the raw text.
        QTest::newRow("unparsable amount") << QVariant(u"lots"_s) << QVariant(u"CNY"_s) << u"¥0"_s;
        QTest::newRow("missing amount") << QVariant() << QVariant(u"USD"_s) << u"$0"_s;
    }

    void ordersAmounts()
    {
        QFETCH(QVariant, amount);
        QFETCH(QVariant, currency);
        QFETCH(QString, shown);
        QVariantMap order;
        if (amount.isValid())
            order.insert(u"amount"_s, amount);
        if (currency.isValid())
            order.insert(u"currency"_s, currency);
        // The function is static and works on a record made straight from the map, so no section
        // has to be loaded.
        QCOMPARE(OrdersSection::_amount(recordOf<Order>(order)), shown);
    }

    void ordersRows_data()
    {
        QTest::addColumn<QVariantMap>("order");
        // Lists only the fields that matter to the row. Anything it leaves out is not compared.
        QTest::addColumn<QVariantMap>("shown");
        // The spoken line joins service, amount, method, status and time in that order. This order
        // has no amount, which is why it reads "¥0" there.
        QTest::newRow("paid by wechat")
            << QVariantMap{{u"status"_s, u"paid"_s}, {u"payment_method"_s, u"wechat"_s}, {u"plan_name"_s, u"Pro"_s},
                           {u"created_at"_s, u"2025-03-07T09:05:00Z"_s}}
            << QVariantMap{{u"statusText"_s, u"Paid"_s}, {u"statusTone"_s, u"success"_s}, {u"method"_s, u"WeChat Pay"_s},
                           {u"service"_s, u"Pro"_s}, {u"time"_s, u"2025/03/07 09:05"_s},
                           {u"spokenName"_s, u"Pro, ¥0, WeChat Pay, Paid, 2025/03/07 09:05"_s}};
        // The reader's line takes the figures as they are, a "{…}" in them included.
        QTest::newRow("braces in the plan's name")
            << QVariantMap{{u"status"_s, u"paid"_s}, {u"amount"_s, 30}, {u"plan_name"_s, u"{amount} {time}"_s},
                           {u"payment_method"_s, u"{status}"_s}}
            << QVariantMap{{u"service"_s, u"{amount} {time}"_s},
                           {u"spokenName"_s, u"{amount} {time}, ¥30, {status}, Paid, —"_s}};
        // A status or method without a translation is shown as the service sent it, with a neutral
        // icon. An empty plan name counts as a missing one, and a date that can't be read is kept
        // as text.
        QTest::newRow("expired is a dim pill")
            << QVariantMap{{u"status"_s, u"expired"_s}, {u"payment_method"_s, u"paypal"_s}, {u"plan_name"_s, u""_s},
                           {u"created_at"_s, u"yesterday"_s}}
            << QVariantMap{{u"statusText"_s, u"expired"_s}, {u"statusTone"_s, u"dim"_s}, {u"statusIcon"_s, u"help_outlined"_s},
                           {u"method"_s, u"paypal"_s}, {u"service"_s, u"Membership plan"_s}, {u"time"_s, u"yesterday"_s}};
        // An order without any fields must still give a complete row: the status becomes "unknown"
        // and the gaps are filled with dashes.
        QTest::newRow("nothing known")
            << QVariantMap{}
            << QVariantMap{{u"statusText"_s, u"unknown"_s}, {u"statusTone"_s, u"dim"_s}, {u"method"_s, u"—"_s},
                           {u"time"_s, u"—"_s}};
        QTest::newRow("refunded by card")
            << QVariantMap{{u"status"_s, u"refunded"_s}, {u"payment_method"_s, u"stripe"_s}}
            << QVariantMap{{u"statusText"_s, u"Refunded"_s}, {u"statusTone"_s, u"muted"_s}, {u"method"_s, u"Card"_s}};
        QTest::newRow("cancelled, alipay")
            << QVariantMap{{u"status"_s, u"cancelled"_s}, {u"payment_method"_s, u"alipay"_s}}
            << QVariantMap{{u"statusText"_s, u"Cancelled"_s}, {u"statusTone"_s, u"dim"_s}, {u"method"_s, u"Alipay"_s}};
        QTest::newRow("failed, pending")
            << QVariantMap{{u"status"_s, u"failed"_s}}
            << QVariantMap{{u"statusText"_s, u"Failed"_s}, {u"statusTone"_s, u"danger"_s}};
    }

    void ordersRows()
    {
        QFETCH(QVariantMap, order);
        QFETCH(QVariantMap, shown);
        console->orderRows = {order};
        // If there were no rows, value(0) would give an empty map, and the comparison below would
        // fail instead of reading out of range.
        const QVariantMap row = loaded<OrdersSection>()->rows().value(0).toMap();
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            QCOMPARE(row.value(it.key()).toString(), it.value().toString());
    }

    // --- Devices -------------------------------------------------------------------------------

    void devicePlatforms_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("label");
        // The label only raises the first letter and leaves the rest alone, hence "IPadOS" and,
        // below, "MacOS".
        QTest::newRow("iPadOS") << u"iPadOS"_s << u"phone_iphone_outlined"_s << u"IPadOS"_s;
        QTest::newRow("macOS") << u"macOS"_s << u"laptop_mac_outlined"_s << u"MacOS"_s;
        QTest::newRow("Linux") << u"Linux"_s << u"laptop_outlined"_s << u"Linux"_s;
        QTest::newRow("android") << u"android"_s << u"phone_android_outlined"_s << u"Android"_s;
        QTest::newRow("windows") << u"windows"_s << u"laptop_windows_outlined"_s << u"Windows"_s;
        // An unknown type gets the general icon, but its own name still appears as the label.
        QTest::newRow("toaster") << u"toaster"_s << u"devices_other_outlined"_s << u"Toaster"_s;
    }

    void devicePlatforms()
    {
        QFETCH(QString, type);
        QFETCH(QString, icon);
        QFETCH(QString, label);
        QCOMPARE(DevicesSection::_platformIcon(type), icon);
        QCOMPARE(DevicesSection::_platformLabel(type), label);
    }

    void deviceRows_data()
    {
        QTest::addColumn<QVariantMap>("device");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("details");
        QTest::addColumn<bool>("active");
        // The name is trimmed. With both dates present the last connection is used, not the day of
        // creation. The type and the address are joined with single spaces round the dot, the last
        // part with double ones.
        QTest::newRow("everything")
            << QVariantMap{{u"id"_s, 1}, {u"name"_s, u" Ann's Mac "_s}, {u"device_type"_s, u"macos"_s},
                           {u"ip_address"_s, u"10.0.0.2"_s}, {u"is_active"_s, true},
                           {u"last_connected_at"_s, u"2025-03-07T09:05:00Z"_s}, {u"created_at"_s, u"2024-01-01T00:00:00Z"_s}}
            << u"Ann's Mac"_s << u"Macos · 10.0.0.2  ·  Last seen 2025/3/7 09:05"_s << true;
        // A name of nothing but spaces counts as missing, and the creation date steps in for the
        // connection that never was. The text "true" is not accepted as active; the flag must be a
        // real boolean.
        QTest::newRow("a name of spaces, only created")
            << QVariantMap{{u"id"_s, 2}, {u"name"_s, u"   "_s}, {u"created_at"_s, u"2024-01-02T03:04:00Z"_s},
                           {u"is_active"_s, u"true"_s}}
            << u"Unknown device"_s << u"Last seen 2024/1/2 03:04"_s << false;
        QTest::newRow("nothing at all") << QVariantMap{{u"id"_s, 3}} << u"Unknown device"_s << QString() << false;
        // Without a type the address begins the line and no stray separator precedes it. The date
        // that can't be read is shown as sent.
        QTest::newRow("unparsable date")
            << QVariantMap{{u"id"_s, 4}, {u"name"_s, u"Phone"_s}, {u"ip_address"_s, u"1.2.3.4"_s},
                           {u"last_connected_at"_s, u"never"_s}}
            << u"Phone"_s << u"1.2.3.4  ·  Last seen never"_s << false;
    }

    void deviceRows()
    {
        QFETCH(QVariantMap, device);
        QFETCH(QString, name);
        QFETCH(QString, details);
        QFETCH(bool, active);
        console->devicesResult = {{u"devices"_s, QVariantList{device}}};
        auto devices = loaded<DevicesSection>();
        const QVariantMap row = devices->rows().value(0).toMap();
        QCOMPARE(row.value(u"name"_s).toString(), name);
        QCOMPARE(row.value(u"details"_s).toString(), details);
        QCOMPARE(row.value(u"active"_s).toBool(), active);
        // The label names the device as the list shows it, so it follows the trimming and the
        // "Unknown device" text too.
        QCOMPARE(row.value(u"removeLabel"_s).toString(), u"Remove device "_s + name);
        QCOMPARE(devices->countText(), u"1 registered"_s);
    }

    void devicesEmptyStates_data()
    {
        QTest::addColumn<QVariantMap>("result");
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("not signed in") << QVariantMap{{u"devices"_s, QVariantList()}, {u"reason"_s, u"not_signed_in"_s}} << true;
        QTest::newRow("no backend") << QVariantMap{{u"devices"_s, QVariantList()}, {u"reason"_s, u"no_backend"_s}} << true;
        QTest::newRow("query failed") << QVariantMap{{u"devices"_s, QVariantList()}, {u"reason"_s, u"query_failed"_s}} << true;
        // An empty list without a reason is a real answer, so the section is available and simply
        // has no devices. An answer with no list in it, as in the next row, is read the same way.
        QTest::newRow("none yet") << QVariantMap{{u"devices"_s, QVariantList()}} << false;
        QTest::newRow("no list at all") << QVariantMap{} << false;
    }

    void devicesEmptyStates()
    {
        QFETCH(QVariantMap, result);
        QFETCH(bool, unavailable);
        console->devicesResult = result;
        auto devices = loaded<DevicesSection>();
        QCOMPARE(devices->rows().size(), 0);
        QCOMPARE(devices->unavailable(), unavailable);
        // "0 registered" only for a list that was read.
        QCOMPARE(devices->countText(), unavailable ? QString() : u"0 registered"_s);
        console->devicesResult = {{u"devices"_s, devicesNamed(1)}};
        // Loads again in the same section. A failure seen before must be cleared when a list
        // arrives.
        devices->retry();
        QTRY_COMPARE(devices->rows().size(), 1);
        QVERIFY(!devices->unavailable());
    }

    void cancellingRemovalSendsNothing()
    {
        console->devicesResult = {{u"devices"_s, devicesNamed(2)}};
        auto devices = loaded<DevicesSection>();
        // Takes the index of the row, not the id, and only opens the dialog. Nothing is sent
        // before confirmRemoval().
        devices->_confirmRemove(1);
        QVERIFY(devices->removalConfirmationOpen());
        QCOMPARE(devices->removalConfirmationText(), texts->consoleRemoveDeviceBody(u"Device 1"_s));
        devices->cancelRemoval();
        devices->confirmRemoval(); // a late tap of the closed dialog
        // Leaves time for a request that should not exist, so that the empty list of calls below
        // means something.
        QTest::qWait(10);
        QCOMPARE(console->removeCalls, QStringList());
        QCOMPARE(devices->rows().size(), 2);
    }

    void removalShowsOneMessageThenAsksForAFreshSection()
    {
        console->devicesResult = {{u"devices"_s, devicesNamed(2)}};
        auto shell = open<ConsoleShell>();
        shell->_go(ConsoleSection::devices);
        auto devices = loaded<DevicesSection>();
        // The two controllers are created separately, so the test joins them itself. A removal
        // then makes the shell raise its refresh count.
        connect(devices.get(), &DevicesSection::refreshRequested, shell.get(), &ConsoleShell::_refresh);
        // Holds the service's answer so that the row can be seen in its removing state. Only the
        // chosen row may have it.
        console->gate.hold();
        devices->_confirmRemove(0);
        devices->confirmRemoval();
        QCOMPARE(devices->rows().value(0).toMap().value(u"removing"_s).toBool(), true);
        QCOMPARE(devices->rows().value(1).toMap().value(u"removing"_s).toBool(), false);
        console->gate.release();
        // The new key shows that the section asked for a refresh after the answer came. The shell
        // is on the devices section, so "devices-0" turns into "devices-1".
        QTRY_COMPARE(shell->bodyKey(), u"devices-1"_s);
        QCOMPARE(console->removeCalls, QStringList{u"0"_s});
        QCOMPARE(shownMessage(), u"Device removed."_s);
        // Nothing is queued behind the message, so the removal reported itself only once.
        QCOMPARE(app->messages()->waiting(), QStringList());
        QCOMPARE(devices->rows().size(), 1);
    }

    void failedRemovalKeepsTheList_data()
    {
        QTest::addColumn<QVariantMap>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("service's words") << QVariantMap{{u"ok"_s, false}, {u"message"_s, u"Not signed in."_s}}
                                         << u"Not signed in."_s;
        // A refusal without a message gets the same general text as a failed checkout.
        QTest::newRow("no words") << QVariantMap{{u"ok"_s, false}} << u"Something went wrong. Please try again."_s;
    }

    void failedRemovalKeepsTheList()
    {
        QFETCH(QVariantMap, result);
        QFETCH(QString, message);
        console->devicesResult = {{u"devices"_s, devicesNamed(2)}};
        console->removeResult = result;
        auto devices = loaded<DevicesSection>();
        QSignalSpy refresh(devices.get(), &DevicesSection::refreshRequested);
        devices->_confirmRemove(0);
        devices->confirmRemoval();
        // The message marks the end of the attempt. Only after it do the unchanged list and the
        // missing refresh signal prove anything.
        QTRY_COMPARE(shownMessage(), message);
        QCOMPARE(app->messages()->style(), Style::consoleError);
        QCOMPARE(devices->rows().size(), 2);
        QCOMPARE(refresh.size(), 0);
    }

    // --- Account -------------------------------------------------------------------------------

    void nicknameStopsAtTwentyCharacters()
    {
        console->nicknameText = u"Ann"_s;
        auto account = open<AccountSection>();
        QCOMPARE(account->nickname(), u"Ann"_s);
        // One character too many. The setter itself cuts the text, so the input never holds more
        // than 20, and _saveNickname() sends the shortened text.
        account->setNickname(QString(21, u'a'));
        QCOMPARE(account->nickname(), QString(20, u'a'));
        account->_saveNickname();
        QTRY_COMPARE(shownMessage(), u"Nickname updated."_s);
        QCOMPARE(console->nicknameCalls, QStringList{QString(20, u'a')});
    }

    void serviceRefusalsAreShownInItsWords()
    {
        // The refusal comes from the service. Its message has to reach the bar unchanged and in
        // the error style.
        console->saveResult = {{u"ok"_s, false}, {u"message"_s, u"Nickname cannot be empty."_s}};
        auto account = open<AccountSection>();
        account->setNickname(u"   "_s);
        account->_saveNickname();
        QTRY_COMPARE(shownMessage(), u"Nickname cannot be empty."_s);
        QCOMPARE(app->messages()->style(), Style::consoleError);
        QCOMPARE(account->nickname(), u"   "_s); // kept as typed
        QVERIFY(!account->savingNickname());
    }

    void passwordMismatchIsANoticeAndSendsNothing()
    {
        auto account = open<AccountSection>();
        account->setCurrentPassword(u"old password"_s);
        account->setNewPassword(u"new password"_s);
        // Differs from the new password by a trailing space only. Passwords are compared exactly
        // and not trimmed, so this is a mismatch.
        account->setConfirmPassword(u"new password "_s);
        account->_savePassword();
        // The notice is there as soon as _savePassword() returns, because this check is made
        // before any request. It appears in the section and not as a message bar.
        QCOMPARE(account->notice(), u"The two passwords do not match."_s);
        QTest::qWait(10);
        QCOMPARE(console->passwordCalls.size(), 0);
        QVERIFY(!app->messages()->showing());
        account->closeNotice();
        QCOMPARE(account->notice(), QString());
    }

    void passwordSavedEmptiesTheInputs()
    {
        auto account = open<AccountSection>();
        account->setCurrentPassword(u"old password"_s);
        account->setNewPassword(u"new password"_s);
        account->setConfirmPassword(u"new password"_s);
        account->_savePassword();
        QTRY_COMPARE(shownMessage(), u"Password updated."_s);
        // The service gets the old password first and then the new one; the repeated one is for
        // the section's own check and is not sent.
        QCOMPARE(console->passwordCalls, (QList<QStringList>{{u"old password"_s, u"new password"_s}}));
        // The three inputs joined together are empty only if each of them is.
        QCOMPARE(account->currentPassword() + account->newPassword() + account->confirmPassword(), QString());
    }

    void unchangedEmailIsRefused()
    {
        console->emailAddress = u"ann@example.com"_s;
        console->emailResult = {{u"ok"_s, false}, {u"message"_s, u"That is already your email address."_s}};
        auto account = open<AccountSection>();
        account->setNewEmail(u"ann@example.com"_s);
        account->_saveEmail();
        QTRY_COMPARE(shownMessage(), u"That is already your email address."_s);
        // A refused address stays in the input so that it can be corrected. An accepted change
        // empties it, as the next test shows.
        QCOMPARE(account->newEmail(), u"ann@example.com"_s);
    }

    void emailChangeWaitsForConfirmation()
    {
        console->emailAddress = u"ann@example.com"_s;
        auto account = open<AccountSection>();
        account->setNewEmail(u"new@example.com"_s);
        console->gate.hold();
        account->_saveEmail();
        // Each form has its own saving flag, so a pending change of address doesn't make the
        // nickname form look busy.
        QVERIFY(account->savingEmail());
        QVERIFY(!account->savingNickname());
        console->gate.release();
        QTRY_VERIFY(!account->savingEmail());
        QCOMPARE(account->newEmail(), QString());
        // The bar disappears after a while but the change is still open, so the same text also
        // stays in the section as a notice.
        QCOMPARE(account->notice(), texts->consoleEmailPending());
        QCOMPARE(shownMessage(), texts->consoleEmailPending());
        // The old address remains the current one: accepting the request does not yet change it.
        QCOMPARE(account->currentEmail(), u"ann@example.com"_s);

        // A new save takes the notice away.
        account->_saveNickname();
        QCOMPARE(account->notice(), QString());
    }

    void accountWithoutAKnownAddress()
    {
        // Here an unknown address is shown as a dash, whereas the shell's email() is empty in that
        // case.
        QCOMPARE(open<AccountSection>()->currentEmail(), u"—"_s);
    }

    void passwordVisibilityToggles()
    {
        auto account = open<AccountSection>();
        QVERIFY(account->hideCurrent() && account->hideNew() && account->hideConfirm());
        account->toggleHideNew();
        // Each input has a switch of its own: showing the new password leaves the other two
        // hidden.
        QVERIFY(account->hideCurrent() && !account->hideNew() && account->hideConfirm());
    }

private:
    // Stands under a plain "private:" because Qt Test would run a function among the private slots
    // as a test. The data function further up can call it all the same, since member bodies see
    // the whole class.
    static QString texts_pending()
    {
        return u"Still waiting for the payment result. It will be applied automatically within a couple of minutes."_s;
    }
};

// Supplies main() with an application object, which the waits need for their event loop. The class
// is declared in a .cpp file with Q_OBJECT, so its generated .moc has to be included after it.
QTEST_MAIN(TestConsole)
#include "test_console.moc"
