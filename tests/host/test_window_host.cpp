// The window's life: closing quits unless the tray keeps the service, a scene closed into the
// tray is freed and comes back in the same language on the right first screen, the window's
// frame is kept across launches and fits the screen it opens on, and quitting with the tunnel
// up asks first.
#include "fake_services.h"
#include "host_test_support.h"
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "qml/scene_helpers.h"
#include "screens/connect/connect_screen.h"
#include "screens/foundation/my_app.h"
#include "services/desktop_settings.h"
#include "settings_preferences_store.h"
#include "support/log_capture.h"
#include "window_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QQuickStyle>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;
using Choice = WindowHost::QuitChoice;

namespace {
// A host over the real service, as the program builds it, with fakes behind the screens.
struct HostUnderTest {
    // Declared before host, so it is destroyed after it: the host is given raw pointers to this
    // service and to desktop, and its callbacks capture this struct. Keep host the last member.
    VpnUnderTest vpn;
    FakeAuth auth;
    DesktopSettings desktop{{true, QString(), QString()}};
    QList<Choice> answers; // what the user answers, in order
    // Counts the calls of askQuitChoice. Tests compare it with 0 to prove that a quit went
    // through, or a window closed, without a question.
    int asked = 0;
    std::unique_ptr<WindowHost> host;

    // The real preferences file of the run (the test points the configuration folder elsewhere).
    explicit HostUnderTest(bool keepInTray, const QVariant& storedFrame = {})
    {
        // The store must be registered before a frame is written through it, and both come before
        // the host is built, so the host finds the frame as if an earlier run had left it.
        Platform::registerPreferencesStore(std::make_unique<SettingsPreferencesStore>());
        // An invalid variant leaves the key absent, as on a first start. An empty QRect inside a
        // variant is still valid and does get stored, so the two cases can be tested apart.
        if (storedFrame.isValid())
            Platform::preferencesStore()->setValue(WindowHost::geometryKey(), storedFrame);
        desktop.setKeepInTray(keepInTray);
        WindowHost::Options options;
        options.importPaths = {QStringLiteral(TOLVARIN_QML_IMPORT_DIR)};
        // The root is made a child of the engine, so it is deleted with it, and root() can find it
        // by searching the engine's children.
        options.makeRoot = [this](QQmlApplicationEngine* engine) {
            MyApp::Options appOptions;
            appOptions.splashWait = 10ms;
            auto* root = new MyApp(ScreenServices{&auth, nullptr, &desktop}, appOptions, engine);
            root->showRoot();
            return root;
        };
        // When the list runs out the answer is cancel, so a question a test did not expect keeps
        // the program running and shows up in asked.
        options.askQuitChoice = [this] {
            ++asked;
            return answers.isEmpty() ? Choice::cancel : answers.takeFirst();
        };
        options.disconnectWait = 2s;
        host = std::make_unique<WindowHost>(vpn.service.get(), &desktop, options);
    }

    // Looks the root up anew on each call because a reopened scene has a different MyApp. It is
    // null while no scene is loaded, so tests that close the window wait for the new scene before
    // using it.
    MyApp* root() const { return host->engine() ? host->engine()->findChild<MyApp*>() : nullptr; }
};
} // namespace

// Each test builds its own HostUnderTest as a local, so the host is gone before cleanup() runs.
// What outlives a test is the language, the preferences file and the Platform registrations;
// init() resets the first two and cleanup() the last.
class TestWindowHost : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    QMargins m_decorations; // the title bar and borders the platform puts around a window

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Set before a test opens the preferences, so that they land in the temporary folder and
        // not in the user's own configuration.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        QQuickStyle::setStyle(u"Basic"_s);
        // The margins are known once the platform window exists. create() makes it without showing
        // it, which is enough to read them.
        QWindow probe;
        probe.create();
        m_decorations = probe.frameMargins();
    }

    void init()
    {
        // The localizations object is shared by the whole process, so a language set by one test
        // would carry into the next. The test that reopens the welcome screen relies on zh being
        // the start value.
        AppLocalizations::instance()->setLanguage(u"zh"_s);
        // QSettings works out the file's path from the same names. Without this removal, a frame
        // saved when one test closes its window would be restored in the next, and the first start
        // row would not be a first start.
        QFile::remove(
            QSettings(QSettings::NativeFormat, QSettings::UserScope, u"tolvarin"_s, u"tolvarin-vpn"_s).fileName());
    }

    void cleanup() { Platform::reset(); }

    void closingQuitsWhenTheTraySettingIsOff()
    {
        HostUnderTest t(false);
        QSignalSpy quit(t.host.get(), &WindowHost::readyToQuit);
        t.host->showWindow();
        QVERIFY(t.host->window());
        QVERIFY(QTest::qWaitForWindowExposed(t.host->window()));
        t.host->window()->close();
        // Compared without waiting: with no tunnel up, readyToQuit has to be emitted from within
        // close() itself.
        QCOMPARE(quit.size(), 1);
        QCOMPARE(t.asked, 0); // no tunnel, nothing to ask
    }

    void closingIntoTheTrayFreesTheSceneAndKeepsTheTunnel()
    {
        HostUnderTest t(true);
        // With a session the first screen is the connect screen; without one it is the welcome
        // screen.
        t.auth.loggedIn = true;
        QVERIFY(t.vpn.initialize());
        QVERIFY(t.vpn.connectTo(serverNamed(u"jp"_s, u"Japan"_s)));
        QSignalSpy quit(t.host.get(), &WindowHost::readyToQuit);
        QSignalSpy closed(t.host.get(), &WindowHost::sceneClosed);

        t.host->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(t.host->window()));
        QTRY_COMPARE(t.root()->navigator()->routes(), QList<Route>{Route::connectScreen});
        // Differs from the zh that init() sets, so finding en after reopening proves the choice
        // outlived the scene it was made in.
        t.root()->setLocale(u"en"_s);
        // A QPointer turns null when its object is deleted, which tells a freed scene from one
        // that is merely hidden.
        QPointer<QQmlApplicationEngine> engine = t.host->engine();
        QPointer<QQuickWindow> window = t.host->window();
        QPointer<MyApp> root = t.root();

        window->close();
        // The scene is taken down after close() returns, hence the wait. Once sceneClosed has been
        // seen, the engine, the window and the root must all be gone, as the next checks do not
        // wait.
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!engine);
        QVERIFY(!window);
        QVERIFY(!root);
        QCOMPARE(quit.size(), 0);
        QCOMPARE(t.asked, 0);
        QCOMPARE(t.vpn.service->stage(), std::optional(VPNStage::connected));
        // The stage alone would also be connected after a drop and a reconnect. The engine's
        // counter shows that no disconnect was requested at all.
        QCOMPARE(t.vpn.engine->disconnectCalls, 0);

        // Show window from the tray: a new scene, in the language left behind, on the first
        // screen the stored session calls for.
        t.host->showWindow();
        QVERIFY(t.host->window());
        QVERIFY(t.host->engine() != nullptr);
        QCOMPARE(t.root()->locale(), u"en"_s);
        QTRY_COMPARE(t.root()->navigator()->routes(), QList<Route>{Route::connectScreen});
    }

    void aSceneLoadedAgainWithoutASessionOpensWelcome()
    {
        HostUnderTest t(true);
        t.host->showWindow();
        QTRY_COMPARE(t.root()->navigator()->routes(), QList<Route>{Route::welcomeScreen});
        t.host->window()->close();
        // Waits for the old engine to go, so the next showWindow() has to build a new scene and
        // cannot just raise the old one.
        QTRY_VERIFY(!t.host->engine());
        t.host->showWindow();
        QTRY_COMPARE(t.root()->navigator()->routes(), QList<Route>{Route::welcomeScreen});
        QCOMPARE(t.root()->locale(), u"zh"_s);
    }

    void quitWhileConnectedAsks_data()
    {
        // A row gives the answer to the question, whether readyToQuit follows, and how many
        // disconnects the engine must have seen.
        QTest::addColumn<Choice>("answer");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<int>("disconnects");
        QTest::newRow("leave the tunnel up") << Choice::leaveConnected << true << 0;
        QTest::newRow("take it down first") << Choice::disconnectFirst << true << 1;
        QTest::newRow("cancel") << Choice::cancel << false << 0;
    }

    void quitWhileConnectedAsks()
    {
        QFETCH(Choice, answer);
        QFETCH(bool, quits);
        QFETCH(int, disconnects);
        HostUnderTest t(false);
        // One answer only: a second question would be answered with cancel and would make asked 2.
        t.answers = {answer};
        QVERIFY(t.vpn.initialize());
        QVERIFY(t.vpn.connectTo(serverNamed(u"jp"_s, u"Japan"_s)));
        QSignalSpy quit(t.host.get(), &WindowHost::readyToQuit);
        t.host->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(t.host->window()));

        t.host->window()->close(); // the tray setting is off: closing means quitting
        // The question is asked inside close(), so the count is right as soon as it returns.
        QCOMPARE(t.asked, 1);
        // Taking the tunnel down first needs the event loop, so the signal may come later. For
        // cancel this passes at once with 0, which is why that case waits another 100 ms below
        // before it checks again.
        QTRY_COMPARE(quit.size(), quits ? 1 : 0);
        QCOMPARE(t.vpn.engine->disconnectCalls, disconnects);
        // No wait here: by the time readyToQuit has been seen, the tunnel must already be down.
        if (disconnects)
            QCOMPARE(t.vpn.service->stage(), std::optional(VPNStage::disconnected));
        if (!quits) {
            // Cancel has to refuse the close as well as the quit, so the window the user tried to
            // close is still there.
            QVERIFY(t.host->window()->isVisible());
            QTest::qWait(100);
            QCOMPARE(quit.size(), 0);
        }
    }

    void quitWhileTheTunnelComesUpAsksToo()
    {
        HostUnderTest t(true);
        t.answers = {Choice::cancel};
        QVERIFY(t.vpn.initialize());
        // Started without waiting for its result, so the test can catch the tunnel halfway, at
        // authorizing. No window is shown in this test: the question must work with no scene
        // loaded.
        launch(t.vpn.service->connect(serverNamed(u"jp"_s, u"Japan"_s)));
        QTRY_COMPARE(t.vpn.service->stage(), std::optional(VPNStage::authorizing));
        QSignalSpy quit(t.host.get(), &WindowHost::readyToQuit);
        t.host->requestQuit(); // the tray's Quit
        QCOMPARE(t.asked, 1);
        // A cancelled quit gives no signal to wait for, so a short wait lets a late readyToQuit
        // show itself.
        QTest::qWait(50);
        QCOMPARE(quit.size(), 0);
    }

    // The session ends (SIGTERM): no question, the tunnel stays for the next start to pick up.
    // The window's shortcuts, pressed on the window as a person does.
    void ctrlQQuitsThroughTheQuitQuestion_data()
    {
        QTest::addColumn<bool>("tunnelUp");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("quits");
        QTest::newRow("no tunnel: quits at once") << false << 0 << 1;
        QTest::newRow("tunnel up: asks, and Cancel stays") << true << 1 << 0;
    }

    void ctrlQQuitsThroughTheQuitQuestion()
    {
        QFETCH(bool, tunnelUp);
        QFETCH(int, asked);
        QFETCH(int, quits);
        // The tray setting is on, so closing the window would keep the program running. The first
        // row therefore shows that Ctrl+Q quits regardless of that setting.
        HostUnderTest t(true);
        t.answers = {Choice::cancel};
        if (tunnelUp) {
            QVERIFY(t.vpn.initialize());
            QVERIFY(t.vpn.connectTo(serverNamed(u"jp"_s, u"Japan"_s)));
        }
        QSignalSpy quit(t.host.get(), &WindowHost::readyToQuit);
        t.host->showWindow();
        // Active, not just exposed: shortcuts are matched against the active window.
        QVERIFY(QTest::qWaitForWindowActive(t.host->window()));
        QTest::keyClick(t.host->window(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(t.asked, asked);
        QCOMPARE(quit.size(), quits);
        // Held down, the key repeats: it is not asked again.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, QString(), true);
        // keyClick() makes fresh presses, so the repeat is built by hand, with the last
        // constructor argument marking it as auto-repeat, and delivered straight to the window.
        QCoreApplication::sendEvent(t.host->window(), &repeat);
        QCOMPARE(t.asked, asked);
        QCOMPARE(quit.size(), quits);
    }

    void ctrlWClosesIntoTheTrayOnly_data()
    {
        QTest::addColumn<bool>("keepInTray");
        QTest::newRow("tray keeps the service: the scene goes") << true;
        QTest::newRow("closing would quit: nothing happens") << false;
    }

    void ctrlWClosesIntoTheTrayOnly()
    {
        QFETCH(bool, keepInTray);
        HostUnderTest t(keepInTray);
        QSignalSpy quit(t.host.get(), &WindowHost::readyToQuit);
        QSignalSpy closed(t.host.get(), &WindowHost::sceneClosed);
        t.host->showWindow();
        QVERIFY(QTest::qWaitForWindowActive(t.host->window()));
        QTest::keyClick(t.host->window(), Qt::Key_W, Qt::ControlModifier);
        // Unlike closing the window by its button, Ctrl+W must not quit in either row. It frees
        // the scene when the tray keeps the service and is ignored otherwise.
        if (keepInTray) {
            QTRY_COMPARE(closed.size(), 1);
            QVERIFY(!t.host->window());
        } else {
            // Nothing is expected to happen, so there is nothing to wait for; the pause gives a
            // wrong close time to appear.
            QTest::qWait(50);
            QCOMPARE(closed.size(), 0);
            QVERIFY(t.host->window()->isVisible());
        }
        QCOMPARE(quit.size(), 0);
        QCOMPARE(t.asked, 0);
    }

    void ctrlCommaOpensTheSettingsFromTheConnectScreen_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("open"); // what is open over the connect screen
        QTest::addColumn<QList<Route>>("routes");
        const QList<Route> settingsOnTop{Route::connectScreen, Route::settingsScreen};
        // A row sets up the session and what lies over the connect screen, then gives the whole
        // route stack expected after the shortcut. In the sheet and welcome rows the stack stays
        // as it was.
        QTest::newRow("connect screen") << true << QString() << settingsOnTop;
        QTest::newRow("its menu open: the menu closes") << true << u"menu"_s << settingsOnTop;
        QTest::newRow("its server sheet open: the sheet keeps the keyboard")
            << true << u"sheet"_s << QList<Route>{Route::connectScreen};
        QTest::newRow("welcome: not reachable from there") << false << QString() << QList<Route>{Route::welcomeScreen};
    }

    void ctrlCommaOpensTheSettingsFromTheConnectScreen()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, open);
        QFETCH(QList<Route>, routes);
        HostUnderTest t(true);
        t.auth.loggedIn = signedIn;
        t.host->showWindow();
        QVERIFY(QTest::qWaitForWindowActive(t.host->window()));
        // One route is also what the splash screen has, so the next line waits for the splash to
        // be replaced. Checking the size first makes constFirst() valid there.
        QTRY_COMPARE(t.root()->navigator()->routes().size(), 1);
        QTRY_VERIFY(t.root()->navigator()->routes().constFirst() != Route::splashScreen);
        // Null on the welcome screen. The check below ties it to signedIn, so the rows that open
        // the menu or the sheet can use the pointer without testing it.
        QPointer<ConnectScreen> connectScreen = findUnder<ConnectScreen>(t.host->window()->contentItem());
        QCOMPARE(!connectScreen.isNull(), signedIn);
        if (open == u"menu"_s)
            connectScreen->openMenu();
        if (open == u"sheet"_s)
            connectScreen->picker()->showServerPicker();
        QTest::keyClick(t.host->window(), Qt::Key_Comma, Qt::ControlModifier);
        QTRY_COMPARE(t.root()->navigator()->routes(), routes);
        if (connectScreen) {
            // The menu is closed in each row, either because it was not opened or because the
            // shortcut closed it. The sheet must still be open in the row that opened it, since
            // there the shortcut does nothing.
            QVERIFY(!connectScreen->menuOpen());
            QCOMPARE(connectScreen->picker()->pickerOpen(), open == u"sheet"_s);
        }
        // Pressed again on the settings page, it opens no second one.
        QTest::keyClick(t.host->window(), Qt::Key_Comma, Qt::ControlModifier);
        // An unwanted second page would arrive after the key press, and the routes are already
        // right before it, so waiting for a match would prove nothing.
        QTest::qWait(50);
        QCOMPARE(t.root()->navigator()->routes(), routes);
    }

    void sessionEndQuitsWithoutAskingAndLeavesTheTunnel()
    {
        // Tunnel up and tray setting off: the same state in which closing the window asks. Only
        // the way of quitting differs, so asked staying 0 is down to quitForSessionEnd().
        HostUnderTest t(false);
        QVERIFY(t.vpn.initialize());
        QVERIFY(t.vpn.connectTo(serverNamed(u"jp"_s, u"Japan"_s)));
        t.host->showWindow();
        QSignalSpy quit(t.host.get(), &WindowHost::readyToQuit);
        LogCapture log;
        t.host->quitForSessionEnd();
        QCOMPARE(quit.size(), 1);
        QCOMPARE(t.asked, 0);
        QCOMPARE(t.vpn.engine->disconnectCalls, 0);
        QVERIFY(
            log.contains(u"host: the session is ending: quitting with the tunnel up; the next start picks it up"_s));
        t.host->quitForSessionEnd(); // once only
        QCOMPARE(quit.size(), 1);
    }

    void theWindowKeepsItsFrameAcrossLaunches()
    {
        QRect frame;
        {
            HostUnderTest t(false);
            t.host->showWindow();
            QVERIFY(QTest::qWaitForWindowExposed(t.host->window()));
            // Set away from the default size, so that a restored frame cannot be mistaken for a
            // first start.
            t.host->window()->setGeometry(QRect(30, 20, 420, 700));
            QTRY_COMPARE(t.host->window()->geometry().size(), QSize(420, 700));
            // Read back from the window instead of reusing the rectangle above, because the
            // platform may settle on another position; only the size was waited for.
            frame = t.host->window()->geometry();
            t.host->window()->close();
            // What is stored is geometry(), the area inside the title bar and borders, and it is
            // written by the time close() returns.
            QCOMPARE(Platform::preferencesStore()->value(WindowHost::geometryKey()).toRect(), frame);
            // Drops the first run's store. The second host registers its own, which has to get the
            // frame from the file.
            Platform::reset();
        }
        HostUnderTest next(false); // a new run, reading the same file
        QCOMPARE(Platform::preferencesStore()->value(WindowHost::geometryKey()).toRect(), frame);
        next.host->showWindow();
        // The frame is applied before showWindow() returns, so no wait is needed.
        QCOMPARE(next.host->window()->geometry(), frame);
    }

    void fitToScreen_data()
    {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("fitted");
        // The rows share a minimum of 380 × 640. A size is first cut to the available area but not
        // below that minimum, then the frame is moved the least that brings it inside.
        const QRect laptop(0, 0, 1280, 800);
        QTest::newRow("fits") << QRect(30, 20, 420, 700) << laptop << QRect(30, 20, 420, 700);
        QTest::newRow("too tall") << QRect(100, 0, 460, 860) << laptop << QRect(100, 0, 460, 800);
        QTest::newRow("larger both ways") << QRect(-100, -100, 1500, 1000) << laptop << laptop;
        // The right edge would be 1000 + 460 = 1460, past 1280, so x moves to 1280 - 460 = 820 and
        // the size stays.
        QTest::newRow("past the right edge") << QRect(1000, 100, 460, 700) << laptop << QRect(820, 100, 460, 700);
        QTest::newRow("above and left") << QRect(-50, -20, 420, 700) << laptop << QRect(0, 0, 420, 700);
        // The panel leaves y from 32 to 800. The height drops from 860 to 768 and y moves from 0
        // to 32; the x of 200 already fits.
        QTest::newRow("below a top panel")
            << QRect(200, 0, 460, 860) << QRect(0, 32, 1280, 768) << QRect(200, 32, 460, 768);
        QTest::newRow("second screen") << QRect(1300, -40, 600, 1300) << QRect(1280, 0, 1920, 1200)
                                       << QRect(1300, 0, 600, 1200);
        // Only 600 is available but the height stops at the minimum of 640. It cannot fit, so y
        // goes to 0: the top stays reachable and the lower 40 pixels hang over.
        QTest::newRow("shorter than the minimum")
            << QRect(100, 100, 460, 860) << QRect(0, 0, 800, 600) << QRect(100, 0, 460, 640);
        // The same sideways: the width stops at 380 on a screen 300 wide, and x goes to 0 so the
        // left edge stays visible.
        QTest::newRow("narrower than the minimum")
            << QRect(50, 0, 460, 700) << QRect(0, 0, 300, 800) << QRect(0, 0, 380, 700);
    }

    void fitToScreen()
    {
        QFETCH(QRect, wanted);
        QFETCH(QRect, available);
        QFETCH(QRect, fitted);
        // The leading colons are needed: inside the class the plain name means this test method,
        // which hides the function under test.
        QCOMPARE(::fitToScreen(wanted, available, QSize(380, 640)), fitted);
    }

    // The first start, and frames that cannot be shown: the window's own width, as tall as the
    // primary screen (the laptop's 1280 × 800) lets it be, title bar included, and centred on it.
    void withoutAFrameToShowTheWindowIsCentred_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("first start") << QVariant();
        // The two screens together end at x = 3200, so this frame touches neither.
        QTest::newRow("off every screen") << QVariant(QRect(20000, 20000, 420, 700));
        // A string does not convert to a rectangle: toRect() gives a null one, so this row ends up
        // like the empty frame.
        QTest::newRow("not a frame") << QVariant(u"garbage"_s);
        QTest::newRow("empty") << QVariant(QRect());
    }

    void withoutAFrameToShowTheWindowIsCentred()
    {
        QFETCH(QVariant, stored);
        HostUnderTest t(false, stored);
        t.host->showWindow();
        QVERIFY(t.host->window());
        QVERIFY(QTest::qWaitForWindowExposed(t.host->window()));
        const QQuickWindow* window = t.host->window();
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window->screen(), QGuiApplication::primaryScreen());
        QVERIFY(available.contains(window->frameGeometry()));
        QCOMPARE(window->width(), 460);
        // It is the outer frame that fills the height, so the window's own height is the available
        // height less the title bar and borders.
        QCOMPARE(window->frameGeometry().height(), available.height());
        // QRect::center() rounds to whole pixels, so a centred window may be one pixel off.
        QVERIFY(qAbs(window->frameGeometry().center().x() - available.center().x()) <= 1);
    }

    // A stored frame larger than its screen opens within that screen, moved the least. Frames
    // here include the title bar and borders.
    void aFrameLargerThanItsScreenIsFitted_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QRect>("shown");
        // The height is cut from 1000 to 800, which forces y from 20 to 0. The right edge at 930
        // is within 1280, so x and the width stay.
        QTest::newRow("laptop") << QRect(30, 20, 900, 1000) << u"laptop"_s << QRect(30, 0, 900, 800);
        // The frame spans x from 1200 to 1900: 80 pixels on the laptop and 620 on the monitor, so
        // the monitor is chosen. Then x moves to 1280 and the height is cut from 1400 to 1200.
        QTest::newRow("mostly on the monitor")
            << QRect(1200, 100, 700, 1400) << u"monitor"_s << QRect(1280, 0, 700, 1200);
    }

    void aFrameLargerThanItsScreenIsFitted()
    {
        QFETCH(QRect, stored);
        QFETCH(QString, screen);
        QFETCH(QRect, shown);
        // The preferences hold the inner geometry, while the rows speak of outer frames, so the
        // decorations are taken off before storing.
        HostUnderTest t(false, stored.marginsRemoved(m_decorations));
        t.host->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(t.host->window()));
        QCOMPARE(t.host->window()->screen()->name(), screen);
        QCOMPARE(t.host->window()->frameGeometry(), shown);
        QVERIFY(t.host->window()->screen()->availableGeometry().contains(t.host->window()->frameGeometry()));
    }
};

// The offscreen platform's one screen is 800 × 600 unless told otherwise, shorter than the
// window's minimum: these tests run on a 1280 × 800 laptop with a 1920 × 1200 monitor to its right.
int main(int argc, char* argv[])
{
    // The platform plug-in is chosen when the application object is constructed, so this must come
    // first. That is why the test has its own main() instead of QTEST_MAIN.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TOLVARIN_TESTS_SOURCE_DIR "/host/offscreen_screens.json");
    QApplication application(argc, argv);
    TestWindowHost test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_window_host.moc"
