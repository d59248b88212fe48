// The account console's shell: its sections and layouts, going between them, closing, sign-out and
// its message bar, with fake services.
#include "console_fixture.h"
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

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;
using Style = MessageQueue::Style;

namespace {

// An engine that does nothing: enough for the VPN service to be initialised and taken down.
class IdleEngine final : public VpnEngine {
public:
    // Returns without suspending, so initialising the service never has to wait for a tunnel.
    QCoro::Task<> initialize(StageReporter) override { co_return; }
    QCoro::Task<> connect(std::shared_ptr<const VpnProfile>) override { co_return; }
    QCoro::Task<> disconnect() override { co_return; }
    bool reportsTraffic() const override { return false; }
    QString description() const override { return u"IdleEngine"_s; }
};

// Sets the flag once initialize() has finished, which gives code outside a coroutine something to
// wait on. Both pointers are used after the suspension, so the service and the flag must live
// until then.
QCoro::Task<> initialiseThenMark(VpnService* vpn, bool* done)
{
    co_await vpn->initialize();
    *done = true;
}

} // namespace

// Most tests here open a shell and watch its body key, the navigator's routes and the calls the
// fake services count. The sign-out tests also put a real VpnService on an idle engine behind the
// app, so that they can see when the tunnel is taken down.
class TestConsoleShell : public QObject, ConsoleFixture {
    Q_OBJECT

    static void initialise(VpnService& vpn)
    {
        // The flag lives in this stack frame. QTRY_VERIFY runs the event loop until the coroutine
        // has written it, and only then is the service checked.
        bool initialised = false;
        launch(initialiseThenMark(&vpn, &initialised));
        QTRY_VERIFY(initialised);
        QVERIFY(vpn.isInitialized());
    }

private slots:
    void initTestCase() { setUpClock(); }
    void init() { openConsole(); }
    void cleanup() { closeConsole(); }

    void sectionsHaveTheirOrderNamesAndTitles()
    {
        QCOMPARE(ConsoleSections::toString(ConsoleSection::overview), u"ConsoleSection.overview"_s);
        QCOMPARE(ConsoleSections::toString(ConsoleSection::account), u"ConsoleSection.account"_s);
        QStringList titles;
        // The titles are gathered by walking ConsoleSections::all, so this fixes the order of the
        // sections as well as their names.
        for (const ConsoleSection section : ConsoleSections::all)
            titles.append(ConsoleSections::title(section, *texts));
        QCOMPARE(titles, (QStringList{u"Overview"_s, u"Devices"_s, u"Plans"_s, u"Orders"_s, u"Account"_s}));
    }

    // Each layout choice at the widths around its threshold: the shell's side bar (1) or bars (0),
    // overview tiles per row, plan columns, the order table (1) or cards (0), account columns.
    void layoutsFollowTheWidth_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("expected");
        QTest::newRow("shell 899") << u"shell"_s << 899.0 << 0;
        // 900 is the first width with a side bar. The order table at 720 and the two account
        // columns at 760 are tested in the same way, one unit either side of the change.
        QTest::newRow("shell 900") << u"shell"_s << 900.0 << 1;
        QTest::newRow("overview 600") << u"overview"_s << 600.0 << 2;
        QTest::newRow("overview 500") << u"overview"_s << 500.0 << 1;
        QTest::newRow("plans 900") << u"plans"_s << 900.0 << 3;
        QTest::newRow("plans 860") << u"plans"_s << 860.0 << 3;
        QTest::newRow("plans 700") << u"plans"_s << 700.0 << 2;
        QTest::newRow("plans 500") << u"plans"_s << 500.0 << 1;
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
        // No row expects -1, so a layout that set nothing could not pass by chance.
        int shown = -1;
        if (layout == u"shell"_s) {
            auto shell = open<ConsoleShell>();
            shell->setWindowWidth(width);
            // The bool turns into 1 or 0, which is how the table writes side bar or bars. The
            // orders case below does the same with table().
            shown = shell->wide();
        } else if (layout == u"overview"_s) {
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
            auto account = open<AccountSection>();
            account->setAvailableWidth(width);
            shown = account->twoColumns() ? 2 : 1;
        }
        QCOMPARE(shown, expected);
    }

    void goingToTheShownSectionChangesNothing()
    {
        auto shell = open<ConsoleShell>();
        // The body key is the section's name and a number. A changed key stands for a new body,
        // which is why the tests count its changes.
        QCOMPARE(shell->bodyKey(), u"overview-0"_s);
        // The drawer is opened first so that the test can tell a move that does nothing from one
        // to another section, which closes it.
        shell->openDrawer();
        QSignalSpy bodies(shell.get(), &ConsoleShell::bodyKeyChanged);
        shell->showSection(ConsoleSection::overview);
        QCOMPARE(bodies.size(), 0);
        QVERIFY(shell->drawerOpen()); // the drawer stays open too

        // Another section changes the name in the key but leaves the number at 0; the number goes
        // up on refresh().
        shell->showSection(ConsoleSection::devices);
        QCOMPARE(shell->bodyKey(), u"devices-0"_s);
        QCOMPARE(shell->sectionTitle(), u"Devices"_s);
        QVERIFY(!shell->drawerOpen());
        QCOMPARE(bodies.size(), 1);
    }

    void leavingAndReturningMakesANewBodyAndTheRefreshToo()
    {
        auto shell = open<ConsoleShell>();
        QSignalSpy bodies(shell.get(), &ConsoleShell::bodyKeyChanged);
        shell->showSection(ConsoleSection::orders);
        shell->showSection(ConsoleSection::overview);
        // Leaving and coming back are two changes, although the key ends up as it began.
        QCOMPARE(bodies.size(), 2);
        // refresh() keeps the section and raises the number from 0 to 1, so the same section still
        // gets a new key.
        shell->refresh();
        QCOMPARE(shell->bodyKey(), u"overview-1"_s);
        QCOMPARE(bodies.size(), 3);

        // A section made for each body loads again: two overview bodies, two loads.
        auto first = loaded<OverviewSection>();
        // The first section is still alive when the second is made, and each asks both services
        // for itself. The shell opened above adds no loads of its own to the two counted.
        auto second = loaded<OverviewSection>();
        QCOMPARE(subscriptions->getCurrentSubscriptionCalls, 2);
        QCOMPARE(console->listDevicesCalls, 2);
    }

    void emailLineOnlyWithAKnownAddress()
    {
        QCOMPARE(open<ConsoleShell>()->email(), QString());
        // The address is set between two shells: the first had none to show, and a newly opened
        // one picks it up.
        console->emailAddress = u"ann@example.com"_s;
        QCOMPARE(open<ConsoleShell>()->email(), u"ann@example.com"_s);
    }

    void cancellingSignOutChangesNothing()
    {
        auto shell = open<ConsoleShell>();
        // Moving off the first section makes a reset visible: had cancelling rebuilt the shell,
        // the key would not be "plans-0".
        shell->showSection(ConsoleSection::plans);
        shell->askToSignOut();
        QVERIFY(shell->signOutConfirmationOpen());
        shell->cancelSignOut();
        QVERIFY(!shell->signOutConfirmationOpen());
        // Gives a sign-out started by mistake time to reach the fake service before its calls are
        // counted.
        QTest::qWait(20);
        QCOMPARE(console->signOutCalls, 0);
        QCOMPARE(shell->bodyKey(), u"plans-0"_s);
        QCOMPARE(app->navigator()->routes(), (QList<Route>{Route::connectScreen, Route::consoleShell}));
    }

    void signOutTakesTheTunnelDownAndLeavesOnlyTheWelcomeScreen()
    {
        // The first member is a factory that gives the service its engine. The service is
        // initialised before the shell opens, so that there is something for the sign-out to take
        // down.
        VpnService vpn({[] { return std::make_unique<IdleEngine>(); }, nullptr, {}});
        initialise(vpn);
        // The services are replaced before open(), so the shell works with this VPN service. The
        // shell is declared after vpn and is therefore destroyed before it.
        app->setServices(ScreenServices{.auth = auth, .subscriptions = subscriptions, .console = console, .vpn = &vpn});

        auto shell = open<ConsoleShell>();
        shell->askToSignOut();
        // The gate is held before the confirmation, which stops the sign-out at its first step:
        // signingOut() is already true while the tunnel is still up.
        console->gate.hold();
        shell->confirmSignOut();
        QVERIFY(shell->signingOut());
        QVERIFY(vpn.isInitialized()); // the session ends first
        console->gate.release();
        // Once the welcome screen is alone on the stack the VPN is checked without another wait,
        // so the tunnel has to be down before the navigation happens.
        QTRY_COMPARE(app->navigator()->routes(), QList<Route>{Route::welcomeScreen});
        QCOMPARE(console->signOutCalls, 1);
        QVERIFY(!vpn.isInitialized());
        QVERIFY(!vpn.wantConnected());
    }

    // While the session ends, back (the top bar's arrow, the side bar's first tile) leaves the
    // console where it is: the connect screen behind it would greet a signed-out user with the
    // tunnel down. Should the console go all the same, the end is the same.
    void signOutEndsOnTheWelcomeScreenWhateverHappensMeanwhile_data()
    {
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
        shell->askToSignOut();
        console->gate.hold();
        shell->confirmSignOut();
        if (consoleGoes) {
            // Destroys the shell in the middle of the sign-out. The steps that remain, ending the
            // tunnel and going to the welcome screen, must not depend on it.
            shell.reset();
        } else {
            // Back is pressed twice, and neither press may remove the console's route while the
            // sign-out is running.
            shell->close();
            shell->close();
            // Lets a navigation that was merely delayed show up before the routes are compared.
            QTest::qWait(20);
            QCOMPARE(app->navigator()->routes(), consoleOpen);
            QVERIFY(shell->signingOut());
        }
        // In both cases the tunnel stays up until the session has ended, which the held gate still
        // prevents.
        QVERIFY(vpn.isInitialized());
        console->gate.release();
        QTRY_COMPARE(app->navigator()->routes(), QList<Route>{Route::welcomeScreen});
        QVERIFY(!vpn.isInitialized());
        // Neither closing the shell nor destroying it may send the sign-out a second time.
        QCOMPARE(console->signOutCalls, 1);
    }

    void closeReturnsToTheScreenThatOpenedIt()
    {
        auto shell = open<ConsoleShell>();
        // With no sign-out running, close() does remove the console's route and uncovers the
        // connect screen beneath it.
        shell->close();
        QCOMPARE(app->navigator()->routes(), QList<Route>{Route::connectScreen});
    }

    void consoleMessageReplacesTheBarShown()
    {
        app->messages()->show(u"first"_s);
        // The second message queues behind the first, so the test covers a shown bar and a waiting
        // one: the console's message replaces the first and drops the second.
        app->messages()->show(u"waiting"_s);
        showConsoleMessage(app, u"Device removed."_s);
        QCOMPARE(shownMessage(), u"Device removed."_s);
        QCOMPARE(app->messages()->waiting(), QStringList());
        QCOMPARE(app->messages()->style(), Style::console);
        // The third argument selects the error style; without it the plain console style is used.
        showConsoleMessage(app, u"Failed"_s, true);
        QCOMPARE(app->messages()->style(), Style::consoleError);
    }
};

QTEST_MAIN(TestConsoleShell)
#include "test_console_shell.moc"
