// The account console with the keyboard alone and with a screen reader: Tab in reading order,
// the section tiles by arrows and Enter in the side bar, the drawer and the bottom bar, the
// dialogs keeping the focus and handing it back, sign-out by keys, and what a reader is told of
// the icon buttons, the order rows and the loading state in both languages.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "scene_helpers.h"
#include "screen_view.h"
#include "screens/console/console_shell.h"
#include "screens/foundation/my_app.h"

#include <QAccessible>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using Route = Navigator::Route;

namespace {
const QSize wideWindow(1280, 800);
const QSize narrowWindow(460, 860);

// The console over the fakes: an account with a plan, one device, one order.
class ConsoleScene {
public:
    FakeAuth auth;
    FakeSubscriptions subscriptions;
    FakeConsole console;
    QQuickView view;
    MyApp* app = nullptr;

    ConsoleScene()
    {
        subscriptions.plans = {planRow(u"m"_s, 30, 30, u"Monthly"_s)};
        subscriptions.subscriptionResult = {
            {u"subscription"_s, QVariantMap{{u"plan_id"_s, u"m"_s}, {u"expires_at"_s, u"2099-01-01T00:00:00Z"_s}}}};
        console.emailAddress = u"ann@example.com"_s;
        console.devicesResult = {
            {u"devices"_s,
             QVariantList{QVariantMap{
                 {u"id"_s, 7}, {u"name"_s, u"Mac"_s}, {u"device_type"_s, u"macos"_s}, {u"is_active"_s, true}}}}};
        console.orderRows = {QVariantMap{{u"status"_s, u"paid"_s},
                                         {u"amount"_s, 30},
                                         {u"payment_method"_s, u"wechat"_s},
                                         {u"plan_name"_s, u"Monthly"_s},
                                         {u"created_at"_s, u"2025-03-07T09:05:00Z"_s}}};
    }

    bool show(QSize size)
    {
        const ScreenServices services{.auth = &auth, .subscriptions = &subscriptions, .console = &console};
        app = new MyApp(services, MyApp::Options{}, view.engine());
        showScreen(view, app, Route::consoleShell, size);
        view.requestActivate();
        return QTest::qWaitForWindowActive(&view) && view.status() == QQuickView::Ready && shell();
    }

    ConsoleShell* shell() { return findUnder<ConsoleShell>(view.rootObject()); }
    QQuickItem* item(const QString& name) { return qobject_cast<QQuickItem*>(findNamed(view.rootObject(), name)); }
    QString focused()
    {
        QQuickItem* focus = view.activeFocusItem();
        return focus ? focus->objectName() : QString();
    }
    void press(Qt::Key key) { QTest::keyClick(&view, key); }
    // Presses Tab until `name` has the focus; false when a round of the window passed it by.
    bool tabTo(const QString& name)
    {
        for (int i = 0; i < 40 && focused() != name; ++i)
            press(Qt::Key_Tab);
        return focused() == name;
    }
    bool opened(const QString& popup) { return findNamed(view.rootObject(), popup)->property("opened").toBool(); }
    bool shown(const QString& popup) { return findNamed(view.rootObject(), popup)->property("visible").toBool(); }
};

QAccessibleInterface* readerOf(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// What a reader says of `object`; empty when it is not in the tree at all.
QString nameOf(QObject* object)
{
    QAccessibleInterface* reader = readerOf(object);
    return reader ? reader->text(QAccessible::Name) : QString();
}

// What a reader says of each order card shown.
QStringList spokenOrderCards(QObject* root)
{
    QStringList spoken;
    for (QObject* object : objectsUnder(root)) {
        auto* item = qobject_cast<QQuickItem*>(object);
        if (!item || !item->isVisible())
            continue;
        if (QAccessibleInterface* reader = readerOf(item); reader && reader->role() == QAccessible::ListItem)
            spoken.append(reader->text(QAccessible::Name));
    }
    return spoken;
}
} // namespace

class TestConsoleKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QAccessible::setActive(true); }
    void init() { AppLocalizations::instance()->setLanguage(u"en"_s); }

    // Tab walks the console as it reads, round again, and Backtab goes back. Wide: the way back,
    // the tiles, sign-out, the section's heading, then the overview's buttons and links. Narrow:
    // the top bar, the overview, the bottom bar.
    void tabFollowsReadingOrder_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("order");
        const QStringList overview{u"manageDevicesButton"_s, u"renewButton"_s, u"actionTile_devices"_s,
                                   u"actionTile_orders"_s, u"actionTile_account"_s};
        QTest::newRow("wide") << wideWindow
                              << QStringList{u"consoleCloseTile"_s,    u"sidebarTile_overview"_s,
                                             u"sidebarTile_devices"_s, u"sidebarTile_plans"_s,
                                             u"sidebarTile_orders"_s,  u"sidebarTile_account"_s,
                                             u"sidebarSignOut"_s,      u"sectionHeading"_s} +
                                     overview + QStringList{u"consoleCloseTile"_s};
        QTest::newRow("narrow") << narrowWindow
                                << QStringList{u"consoleBackButton"_s, u"consoleMenuButton"_s} + overview +
                                       QStringList{u"bottomTab_overview"_s, u"bottomTab_devices"_s,
                                                   u"bottomTab_plans"_s,    u"bottomTab_orders"_s,
                                                   u"bottomTab_account"_s,  u"consoleBackButton"_s};
    }

    void tabFollowsReadingOrder()
    {
        QFETCH(QSize, size);
        QFETCH(QStringList, order);
        ConsoleScene scene;
        QVERIFY(scene.show(size));
        QTRY_VERIFY(scene.item(u"manageDevicesButton"_s) && scene.item(u"manageDevicesButton"_s)->isVisible());
        QStringList walked;
        for (qsizetype i = 0; i < order.size(); ++i) {
            scene.press(Qt::Key_Tab);
            walked.append(scene.focused());
        }
        QCOMPARE(walked, order);
        scene.press(Qt::Key_Backtab);
        QCOMPARE(scene.focused(), order[order.size() - 2]);
    }

    // Side bar: arrows move between the section tiles, Enter opens one, the heading takes the
    // focus and the next Tab goes into the section; the tile shown is read as checked.
    void sideBarByArrowsAndEnter()
    {
        ConsoleScene scene;
        QVERIFY(scene.show(wideWindow));
        QVERIFY(scene.tabTo(u"sidebarTile_overview"_s));
        const QList<QPair<Qt::Key, QString>> moves{
            {Qt::Key_Up, u"sidebarTile_overview"_s}, // the first stays
            {Qt::Key_Down, u"sidebarTile_devices"_s},  {Qt::Key_Down, u"sidebarTile_plans"_s},
            {Qt::Key_End, u"sidebarTile_account"_s},   {Qt::Key_Down, u"sidebarTile_account"_s},
            {Qt::Key_Home, u"sidebarTile_overview"_s}, {Qt::Key_Down, u"sidebarTile_devices"_s},
        };
        for (const auto& [key, expected] : moves) {
            scene.press(key);
            QCOMPARE(scene.focused(), expected);
        }
        QCOMPARE(scene.shell()->section(), ConsoleSection::overview); // moving opens nothing
        scene.press(Qt::Key_Return);
        QCOMPARE(scene.shell()->section(), ConsoleSection::devices);
        QTRY_COMPARE(scene.focused(), u"sectionHeading"_s);
        QCOMPARE(scene.view.activeFocusItem()->property("focusReason").toInt(), int(Qt::TabFocusReason));
        QCOMPARE(nameOf(scene.item(u"sectionHeading"_s)), u"Devices"_s);
        QCOMPARE(readerOf(scene.item(u"sectionHeading"_s))->role(), QAccessible::Heading);
        QTRY_VERIFY(scene.item(u"removeDeviceButton_0"_s));
        scene.press(Qt::Key_Tab);
        QCOMPARE(scene.focused(), u"removeDeviceButton_0"_s);

        QVERIFY(readerOf(scene.item(u"sidebarTile_devices"_s))->state().checkable);
        QVERIFY(readerOf(scene.item(u"sidebarTile_devices"_s))->state().checked);
        QVERIFY(!readerOf(scene.item(u"sidebarTile_overview"_s))->state().checked);
        QVERIFY(!readerOf(scene.item(u"sidebarSignOut"_s))->state().checkable); // an action, not a place
        // Space opens as Enter does.
        QVERIFY(scene.tabTo(u"sidebarTile_orders"_s));
        scene.press(Qt::Key_Space);
        QCOMPARE(scene.shell()->section(), ConsoleSection::orders);
        QTRY_COMPARE(scene.focused(), u"sectionHeading"_s);
    }

    // Narrow: the menu button opens the drawer on the tile shown, arrows and Enter choose, the
    // drawer closes and the focus is back on the menu button, which names the section; Escape
    // closes the drawer the same way. The bottom bar moves by Left and Right.
    void drawerAndBottomBarByKeys()
    {
        ConsoleScene scene;
        QVERIFY(scene.show(narrowWindow));
        QVERIFY(!scene.shell()->wide());
        QVERIFY(scene.tabTo(u"consoleMenuButton"_s));
        QCOMPARE(nameOf(scene.item(u"consoleMenuButton"_s)), u"Menu"_s);
        QCOMPARE(readerOf(scene.item(u"consoleMenuButton"_s))->text(QAccessible::Description), u"Overview"_s);
        scene.press(Qt::Key_Return);
        QTRY_VERIFY(scene.opened(u"consoleDrawer"_s));
        QVERIFY(scene.shell()->drawerOpen());
        QTRY_COMPARE(scene.focused(), u"drawerTile_overview"_s);
        scene.press(Qt::Key_Down);
        scene.press(Qt::Key_Down);
        QCOMPARE(scene.focused(), u"drawerTile_plans"_s);
        scene.press(Qt::Key_Return);
        QCOMPARE(scene.shell()->section(), ConsoleSection::plans);
        QTRY_VERIFY(!scene.shown(u"consoleDrawer"_s));
        QVERIFY(!scene.shell()->drawerOpen());
        QTRY_COMPARE(scene.focused(), u"consoleMenuButton"_s);
        QCOMPARE(readerOf(scene.item(u"consoleMenuButton"_s))->text(QAccessible::Description), u"Plans"_s);

        // Again: it opens on the tile now shown; Escape closes it and tells the controller.
        scene.press(Qt::Key_Return);
        QTRY_VERIFY(scene.opened(u"consoleDrawer"_s));
        QTRY_COMPARE(scene.focused(), u"drawerTile_plans"_s);
        // Tab stays within the drawer.
        for (int i = 0; i < 8; ++i) {
            scene.press(Qt::Key_Tab);
            QVERIFY2(scene.focused().startsWith(u"drawer"_s), qPrintable(scene.focused()));
        }
        scene.press(Qt::Key_Escape);
        QTRY_VERIFY(!scene.shown(u"consoleDrawer"_s));
        QVERIFY(!scene.shell()->drawerOpen());
        QCOMPARE(scene.shell()->section(), ConsoleSection::plans);
        QTRY_COMPARE(scene.focused(), u"consoleMenuButton"_s);

        // The bottom bar: the tab keeps the focus and is read as the one shown.
        QVERIFY(scene.tabTo(u"bottomTab_plans"_s));
        const QList<QPair<Qt::Key, QString>> moves{
            {Qt::Key_Right, u"bottomTab_orders"_s},  {Qt::Key_End, u"bottomTab_account"_s},
            {Qt::Key_Right, u"bottomTab_account"_s}, {Qt::Key_Home, u"bottomTab_overview"_s},
            {Qt::Key_Left, u"bottomTab_overview"_s}, {Qt::Key_Right, u"bottomTab_devices"_s},
        };
        for (const auto& [key, expected] : moves) {
            scene.press(key);
            QCOMPARE(scene.focused(), expected);
        }
        scene.press(Qt::Key_Return);
        QCOMPARE(scene.shell()->section(), ConsoleSection::devices);
        QCOMPARE(scene.focused(), u"bottomTab_devices"_s);
        QVERIFY(readerOf(scene.item(u"bottomTab_devices"_s))->state().checked);
        QVERIFY(!readerOf(scene.item(u"bottomTab_plans"_s))->state().checked);
    }

    // The removal dialog: opened from its button it is on Cancel, Tab goes round its two
    // buttons, Escape refuses and the focus is back on the button; confirmed by keys, it removes
    // and the focus is at the start of the section made anew.
    void removalDialogKeepsTheFocusAndGivesItBack()
    {
        ConsoleScene scene;
        QVERIFY(scene.show(wideWindow));
        scene.shell()->showSection(ConsoleSection::devices);
        QTRY_VERIFY(scene.item(u"removeDeviceButton_0"_s));
        QVERIFY(scene.tabTo(u"removeDeviceButton_0"_s));
        scene.press(Qt::Key_Return);
        QTRY_VERIFY(scene.opened(u"removalDialog"_s));
        QTRY_COMPARE(scene.focused(), u"removalDialogCancel"_s);
        for (const QString& next : {u"removalDialogConfirm"_s, u"removalDialogCancel"_s, u"removalDialogConfirm"_s}) {
            scene.press(Qt::Key_Tab);
            QCOMPARE(scene.focused(), next);
        }
        scene.press(Qt::Key_Backtab);
        QCOMPARE(scene.focused(), u"removalDialogCancel"_s);
        scene.press(Qt::Key_Escape);
        QTRY_VERIFY(!scene.shown(u"removalDialog"_s));
        QTRY_COMPARE(scene.focused(), u"removeDeviceButton_0"_s);
        QCOMPARE(scene.console.removeCalls, QStringList());
        // Closed by Escape, it opens again.
        scene.press(Qt::Key_Return);
        QTRY_VERIFY(scene.opened(u"removalDialog"_s));
        QTRY_COMPARE(scene.focused(), u"removalDialogCancel"_s);
        scene.press(Qt::Key_Tab);
        scene.press(Qt::Key_Return);
        QTRY_COMPARE(scene.console.removeCalls, QStringList{u"7"_s});
        // The button went with the device: the focus is at the section's start, Tab goes on.
        QTRY_COMPARE(scene.focused(), u"sectionHeading"_s);
        scene.press(Qt::Key_Tab);
        QCOMPARE(scene.focused(), u"removeDeviceButton_0"_s);
    }

    // Sign-out with the keys alone, in both layouts: Escape first (nothing happens, the focus
    // comes back), then Tab to confirm and Enter.
    void signOutByKeys_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("opener"); // what the focus comes back to
        QTest::newRow("side bar") << wideWindow << u"sidebarSignOut"_s;
        QTest::newRow("drawer") << narrowWindow << u"consoleMenuButton"_s;
    }

    void signOutByKeys()
    {
        QFETCH(QSize, size);
        QFETCH(QString, opener);
        ConsoleScene scene;
        QVERIFY(scene.show(size));
        const auto askToSignOut = [&] {
            if (scene.shell()->wide())
                return scene.tabTo(u"sidebarSignOut"_s) && (scene.press(Qt::Key_Return), true);
            if (!scene.tabTo(u"consoleMenuButton"_s))
                return false;
            scene.press(Qt::Key_Return);
            if (!QTest::qWaitFor([&] { return scene.focused() == u"drawerTile_overview"_s; }))
                return false;
            if (!scene.tabTo(u"drawerSignOut"_s))
                return false;
            scene.press(Qt::Key_Return);
            return true;
        };
        QVERIFY(askToSignOut());
        QTRY_VERIFY(scene.opened(u"signOutDialog"_s));
        QVERIFY(!scene.shown(u"consoleDrawer"_s));
        QTRY_COMPARE(scene.focused(), u"signOutDialogCancel"_s);
        scene.press(Qt::Key_Escape);
        QTRY_VERIFY(!scene.shown(u"signOutDialog"_s));
        QVERIFY(!scene.shell()->signOutConfirmationOpen());
        QTRY_COMPARE(scene.focused(), opener);
        QCOMPARE(scene.console.signOutCalls, 0);

        QVERIFY(askToSignOut());
        QTRY_COMPARE(scene.focused(), u"signOutDialogCancel"_s);
        scene.press(Qt::Key_Tab);
        QCOMPARE(scene.focused(), u"signOutDialogConfirm"_s);
        scene.press(Qt::Key_Return);
        QVERIFY(scene.shell()->signingOut());
        QTRY_COMPARE(scene.console.signOutCalls, 1);
    }

    // What a reader says, in the chosen language and again after a switch: the icon-only buttons
    // say what they do (the remove button names its device), an order row gives its figures,
    // and a section still loading says so.
    void readerNamesInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("names"); // back, menu, remove, order row, loading
        QTest::newRow("en") << u"en"_s
                            << QStringList{u"Back"_s, u"Menu"_s, u"Remove device Mac"_s,
                                           u"Monthly, ¥30, WeChat Pay, Paid, 2025/03/07 09:05"_s, u"Loading…"_s};
        QTest::newRow("zh") << u"zh"_s
                            << QStringList{u"返回"_s, u"菜单"_s, u"移除设备「Mac」"_s,
                                           u"Monthly，¥30，微信支付，已完成，2025/03/07 09:05"_s, u"正在加载…"_s};
    }

    void readerNamesInBothLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, names);
        const QString other = language == u"en"_s ? u"zh"_s : u"en"_s;
        AppLocalizations::instance()->setLanguage(other);
        ConsoleScene scene;
        // Narrow and with the order cards: the top bar's buttons are shown.
        QVERIFY(scene.show(narrowWindow));
        scene.app->toggleLocale(); // names follow a switch made while the console is open
        QCOMPARE(AppLocalizations::instance()->language(), language);
        QCOMPARE(nameOf(scene.item(u"consoleBackButton"_s)), names[0]);
        QCOMPARE(nameOf(scene.item(u"consoleMenuButton"_s)), names[1]);
        scene.shell()->showSection(ConsoleSection::devices);
        QTRY_VERIFY(scene.item(u"removeDeviceButton_0"_s));
        QCOMPARE(nameOf(scene.item(u"removeDeviceButton_0"_s)), names[2]);

        scene.shell()->showSection(ConsoleSection::orders);
        QTRY_VERIFY(!spokenOrderCards(scene.view.rootObject()).isEmpty());
        QCOMPARE(spokenOrderCards(scene.view.rootObject()), QStringList{names[3]});

        // Loading: the spinner is read.
        scene.console.gate.hold();
        scene.shell()->showSection(ConsoleSection::devices);
        QTRY_VERIFY(scene.item(u"consoleLoading"_s) && scene.item(u"consoleLoading"_s)->isVisible());
        QCOMPARE(nameOf(scene.item(u"consoleLoading"_s)), names[4]);
        scene.console.gate.release();
    }
};

QTEST_MAIN(TestConsoleKeyboard)
#include "test_console_keyboard.moc"
