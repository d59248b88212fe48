// The client with the keyboard alone, as a person who uses no pointer meets it: started as the
// host starts it against the local control plane, the window as the host loads it (with its
// focus ring), and every step a key press on that window. Twice in one run, as two accounts:
// from the welcome screen to sign-in, the address and password typed and sent with Enter, the
// power button (which has the focus) pressed with Enter to connect and again to disconnect, another
// server picked in the sheet with Down and Enter, connect and disconnect once more, the side menu
// to the console, and sign-out through its confirmation. The engine is a fake that reports the
// tunnel up when told: no tunnel is needed to see what the keys do.
#include "l10n/app_localizations.h"
#include "scene_helpers.h"
#include "screens/connect/connect_screen.h"
#include "screens/foundation/my_app.h"
#include "service_test_support.h"
#include "services/auth_service.h"
#include "services/desktop_settings.h"
#include "startup.h"
#include "vpn/vpn_connection.h"
#include "vpn_service_fakes.h"
#include "window_host.h"

#include <QAccessible>
#include <QQuickStyle>
#include <QTest>

using namespace service_test;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;

namespace {
// One device belongs to one account: each person signs in on a machine of their own.
class SettableIdentity final : public DeviceIdentityResolver {
public:
    QCoro::Task<DeviceIdentity> resolve() override
    {
        co_return DeviceIdentity{deviceId, u"Test desktop"_s, u"linux"_s, u"test"_s};
    }
    QString deviceId;
};

struct Account {
    QString email;
    QString password;
    QString deviceId;
};

// The focused control's objectName; for an unnamed item, its class and the named item it is in.
QString focusedName(QQuickWindow* window)
{
    QQuickItem* item = window->activeFocusItem();
    if (!item)
        return u"(nothing)"_s;
    if (!item->objectName().isEmpty())
        return item->objectName();
    QQuickItem* named = item->parentItem();
    while (named && named->objectName().isEmpty())
        named = named->parentItem();
    return u"(unnamed %1 in %2)"_s.arg(QString::fromLatin1(item->metaObject()->className()),
                                         named ? named->objectName() : u"the window"_s);
}

QRectF sceneFrame(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Whether the window's focus ring is shown around the item that has the focus.
bool ringAroundFocus(QQuickWindow* window)
{
    auto* ring = qobject_cast<QQuickItem*>(findNamed(window->contentItem(), u"focusIndicator"_s));
    QQuickItem* focused = window->activeFocusItem();
    return ring && focused && ring->isVisible() &&
           reach::within(sceneFrame(focused), sceneFrame(ring));
}

// What a screen reader reads for `item`.
QString accessibleName(QObject* item)
{
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return node ? node->text(QAccessible::Name) : QString();
}
} // namespace

class TestKeyboardE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<ControlPlaneProcess> m_server;
    std::unique_ptr<FakeMachine> m_machine;
    SettableIdentity m_identity;
    std::unique_ptr<Startup> m_startup;
    QPointer<FakeEngine> m_engine;
    std::unique_ptr<DesktopSettings> m_desktop;
    std::unique_ptr<WindowHost> m_host;
    QQuickWindow* m_window = nullptr;
    MyApp* m_app = nullptr;

    Route topScreen() const { return m_app->navigator()->routes().constLast(); }
    QObject* named(const QString& name) const { return findNamed(m_window->contentItem(), name); }
    ConnectScreen* connectScreen() const { return findUnder<ConnectScreen>(m_window->contentItem()); }
    QString statusShown() const { return named(u"statusLine"_s)->property("text").toString(); }
    QString status(VpnConnection::State state) const
    {
        return VpnConnection::statusText(state, *AppLocalizations::instance());
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window, key, modifiers);
    }

    void type(const QString& text)
    {
        for (const QChar character : text)
            QTest::keyClick(m_window, character.toLatin1());
    }

    // Tab, as a person does, until the focus is on `name` (at most `presses` times); the ring is
    // then around it.
    void tabTo(const QString& name, int presses = 25)
    {
        for (int pressed = 0; pressed < presses && focusedName(m_window) != name; ++pressed)
            press(Qt::Key_Tab);
        QVERIFY2(focusedName(m_window) == name,
                 qPrintable(u"%1 Tab presses did not reach %2; the focus is on %3"_s.arg(presses).arg(name,
                                                                                          focusedName(m_window))));
        QTRY_VERIFY2(ringAroundFocus(m_window), qPrintable(u"no focus ring around "_s + name));
    }

    // From the welcome screen to the connect screen.
    void signInByKeys(const Account& account)
    {
        QTRY_COMPARE_WITH_TIMEOUT(topScreen(), Route::welcomeScreen, 10000);
        tabTo(u"signInLink"_s);
        press(Qt::Key_Return);
        QTRY_COMPARE(topScreen(), Route::loginScreen);
        // The address field has the focus as the screen comes in, without a ring until Tab.
        QTRY_COMPARE(focusedName(m_window), u"emailField"_s);
        // Whatever the field holds (an address handed over) goes, as a person clears it.
        press(Qt::Key_A, Qt::ControlModifier);
        type(account.email);
        press(Qt::Key_Tab);
        QCOMPARE(focusedName(m_window), u"passwordField"_s);
        QTRY_VERIFY(ringAroundFocus(m_window));
        type(account.password);
        QCOMPARE(named(u"emailField"_s)->property("text").toString(), account.email);
        press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(topScreen(), Route::connectScreen, 15000);
    }

    // Enter on the power button: up through the fake engine, and down again.
    void connectAndDisconnectByKeys()
    {
        QCOMPARE(focusedName(m_window), u"powerButton"_s);
        QObject* power = named(u"powerButton"_s);
        const QString offName = accessibleName(power);
        QVERIFY(!offName.isEmpty());
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_engine && m_startup->vpnService()->stage() == VPNStage::authorizing, 10000);
        // The fake engine, like the real one, waits for the administrator's permission first.
        QTRY_COMPARE(statusShown(), status(VpnConnection::State::authorizing));
        m_engine->report(VPNStage::connected);
        QTRY_COMPARE(statusShown(), status(VpnConnection::State::connected));
        QCOMPARE(focusedName(m_window), u"powerButton"_s);
        // Its name now says what Enter does next.
        QVERIFY(!accessibleName(power).isEmpty() && accessibleName(power) != offName);
        press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(statusShown(), status(VpnConnection::State::idle), 10000);
        QCOMPARE(accessibleName(power), offName);
    }

    // The server chip by Tab and Enter, the next row by Down, chosen with Enter.
    void pickTheNextServerByKeys()
    {
        ConnectScreen* screen = connectScreen();
        tabTo(u"serverChip"_s);
        press(Qt::Key_Return);
        QObject* sheet = named(u"serverSheet"_s);
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The focus is on a row of the sheet: the chosen server's.
        QTRY_VERIFY2(focusedName(m_window).startsWith(u"serverRow"_s), qPrintable(focusedName(m_window)));
        const int row = focusedName(m_window).mid(9).toInt();
        const QVariantList rows = screen->picker()->serverRows();
        QVERIFY2(row + 1 < rows.size(), "the chosen server is the last row: Down has nowhere to go");
        QVERIFY(rows.at(row).toMap().value(u"selected"_s).toBool());
        press(Qt::Key_Down);
        QCOMPARE(focusedName(m_window), u"serverRow%1"_s.arg(row + 1));
        QTRY_VERIFY(ringAroundFocus(m_window));
        const QString next = rows.at(row + 1).toMap().value(u"country"_s).toString();
        press(Qt::Key_Return);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        // Back on the chip, which now names the server.
        QTRY_COMPARE(focusedName(m_window), u"serverChip"_s);
        QCOMPARE(screen->picker()->serverCountry(), next);
        QVERIFY2(accessibleName(named(u"serverChip"_s)).contains(next), qPrintable(accessibleName(named(u"serverChip"_s))));
        QTRY_VERIFY(ringAroundFocus(m_window));
    }

    // The side menu to the console, and sign-out confirmed in its dialog.
    void signOutThroughTheConsoleByKeys()
    {
        tabTo(u"menuButton"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY(named(u"sideMenu"_s)->property("opened").toBool());
        tabTo(u"menuProfile"_s);
        press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(topScreen(), Route::consoleShell, 10000);
        QTRY_VERIFY(!named(u"sideMenu"_s)->property("visible").toBool());
        // The window is narrow: the console's places are in its drawer.
        tabTo(u"consoleMenuButton"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY(named(u"consoleDrawer"_s)->property("opened").toBool());
        tabTo(u"drawerSignOut"_s);
        press(Qt::Key_Return);
        QTRY_VERIFY(named(u"signOutDialog"_s)->property("opened").toBool());
        tabTo(u"signOutDialogConfirm"_s, 6);
        press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->navigator()->routes(), QList<Route>{Route::welcomeScreen}, 15000);
        QVERIFY(!await(m_startup->authService()->isLoggedIn()));
    }

    void roundAs(const Account& account)
    {
        m_identity.deviceId = account.deviceId;
        signInByKeys(account);
        if (QTest::currentTestFailed())
            return;
        ConnectScreen* screen = connectScreen();
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(m_startup->vpnService()->isInitialized() && !screen->picker()->serverRows().isEmpty(), 15000);
        // The power button has the focus once the screen is in, with no ring until Tab.
        QTRY_COMPARE(focusedName(m_window), u"powerButton"_s);
        QVERIFY(!ringAroundFocus(m_window));
        QCOMPARE(statusShown(), status(VpnConnection::State::idle));
        for (auto step : {&TestKeyboardE2e::connectAndDisconnectByKeys, &TestKeyboardE2e::pickTheNextServerByKeys}) {
            (this->*step)();
            if (QTest::currentTestFailed())
                return;
        }
        // From the chip back to the power button, and round once more.
        tabTo(u"powerButton"_s);
        connectAndDisconnectByKeys();
        if (QTest::currentTestFailed())
            return;
        signOutThroughTheConsoleByKeys();
    }

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(u"Basic"_s);
        AppLocalizations::instance()->setLanguage(u"en"_s);
        m_server = std::make_unique<ControlPlaneProcess>(QStringList{u"--pbkdf2-iterations"_s, u"1000"_s});
        QVERIFY(started(m_server));
        // A second account with a plan of its own, so that it may connect to any server.
        m_server->test("POST", u"/__test/users"_s,
                       QJsonObject{{"email", "second@tolvarin.test"}, {"password", "second-pass-2026"},
                                   {"name", "Second"}, {"confirmed", true}, {"plan_id", 2}, {"plan_days", 30}});
        m_machine = std::make_unique<FakeMachine>();

        StartupOptions options;
        options.resolver.downloadOrigin = m_server->origin();
        options.resolver.fallbackOrigin = m_server->origin();
        options.publicApiKey = m_server->publicKey();
        options.initializeNotifications = []() -> QCoro::Task<> { co_return; };
        options.identityResolver = &m_identity;
        options.vpnEngineFactory = [this] {
            auto engine = std::make_unique<FakeEngine>();
            m_engine = engine.get();
            return engine;
        };
        m_startup = std::make_unique<Startup>(options);

        m_desktop = std::make_unique<DesktopSettings>(DesktopSettings::Options{true, QString(), QString()});
        WindowHost::Options hostOptions;
        hostOptions.importPaths = {QStringLiteral(TOLVARIN_QML_IMPORT_DIR)};
        hostOptions.makeRoot = [this](QQmlApplicationEngine* engine) {
            MyApp::Options appOptions;
            appOptions.splashWait = 10ms;
            auto* root = new MyApp(m_startup->screenServices(m_desktop.get()), appOptions, engine);
            root->followSession(m_startup->backendClient());
            QObject::connect(m_startup.get(), &Startup::showRoot, root, &MyApp::showRoot);
            return root;
        };
        m_host = std::make_unique<WindowHost>(m_startup->vpnService(), m_desktop.get(), hostOptions);
        m_host->showWindow();
        m_window = m_host->window();
        QVERIFY(m_window);
        // The usual window: narrow, so the console shows its drawer.
        m_window->resize(460, 760);
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        await(m_startup->run());
        m_app = m_host->engine()->findChild<MyApp*>();
        QVERIFY(m_app);
    }

    void cleanupTestCase()
    {
        m_host.reset();
        m_startup.reset();
        m_desktop.reset();
        m_machine.reset();
        m_server.reset();
    }

    void twoAccountsUseTheClientByKeysAlone()
    {
        roundAs({u"demo@tolvarin.test"_s, u"demo-pass-2026"_s, u"keyboard-device-1"_s});
        if (QTest::currentTestFailed())
            return;
        roundAs({u"second@tolvarin.test"_s, u"second-pass-2026"_s, u"keyboard-device-2"_s});
        if (QTest::currentTestFailed())
            return;
        // Signed out, the way in is open again.
        tabTo(u"signInLink"_s);
        press(Qt::Key_Return);
        QTRY_COMPARE(topScreen(), Route::loginScreen);
        QTRY_COMPARE(focusedName(m_window), u"emailField"_s);
    }
};

QTEST_MAIN(TestKeyboardE2e)
#include "test_keyboard_e2e.moc"
