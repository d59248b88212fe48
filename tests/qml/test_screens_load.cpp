// Every screen loads offscreen in both languages without a QML warning; every control a person
// can use carries an objectName, is in the accessibility tree with a role and a name, takes the
// focus from Tab, and can be reached (or scrolled to) in the smallest window as in the usual and
// the wide one.
#include "accessibility_tree.h"
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "scene_helpers.h"
#include "screen_view.h"
#include "screens/connect/connect_screen.h"
#include "screens/console/console_shell.h"
#include "screens/foundation/my_app.h"
#include "screens/proxy/proxy_subscription_screen.h"
#include "screens/register/register_screen.h"
#include "screens/subscribe/subscribe_screen.h"
#include "services/desktop_settings.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;

namespace {
// Shared by the message handler and the tests, because a Qt message handler is a plain function
// and cannot carry state. It keeps its contents from one data row to the next, so a test has to
// clear it before installing the handler.
QStringList capturedWarnings;

// While this is installed it replaces the usual handler and prints nothing. A check that fails for
// a QML reason therefore has to put the captured list in its own message, or the cause would not
// be seen.
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        capturedWarnings.append(message);
}

// Every control carries an objectName: the tests and the screenshots find them by it.
QStringList controlsWithoutObjectName(QObject* root)
{
    // The Qt Quick Controls classes are matched by class name through the meta-object, so no
    // private Qt header is needed. inherits() also accepts subclasses, which covers every kind of
    // button and the QML types derived from these two.
    QStringList missing;
    for (QObject* object : objectsUnder(root))
        if ((object->inherits("QQuickAbstractButton") || object->inherits("QQuickTextField")) &&
            object->objectName().isEmpty())
            missing.append(QString::fromLatin1(object->metaObject()->className()));
    // A control without an objectName can only be reported by its class name.
    return missing;
}

// What a screen reader misses of the view, or cannot reach with the keys; empty when nothing.
QString accessibilityProblems(QQuickView& view)
{
    // Both lists are joined into one string so that a single failure message shows all problems at
    // once.
    return (accessibility::faults(&view, view.rootObject()) + accessibility::unreadTexts(&view, view.rootObject()))
        .join(u"; "_s);
}

// A macro and not a function: QVERIFY2 fails by returning from the function it stands in, so
// inside a helper the test itself would carry on. The do-while makes it one statement, usable with
// a semicolon.
#define VERIFY_ACCESSIBLE(view)                                                                    \
    do {                                                                                           \
        const QString problems = accessibilityProblems(view);                                      \
        QVERIFY2(problems.isEmpty(), qPrintable(problems));                                        \
    } while (false)

// The window's minimum, the size it opens at, and a laptop's screen.
const QList<QSize> windowSizes{QSize(380, 640), QSize(460, 860), QSize(1280, 800)};

// Turns QSize(380, 640) into "380x640" for the row names.
QByteArray sizeTag(QSize size)
{
    return QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
}
} // namespace

// The tests share one shape: set up the fakes and the language, clear the captured list, install
// the handler, work with the window in an inner block, restore the handler, then require an empty
// list. The inner block ends before the handler is restored, so warnings raised while the QML is
// torn down count as well.
class TestScreensLoad : public QObject {
    Q_OBJECT

private slots:
    // Accessibility is normally switched on by an assistive client, and an offscreen run has none.
    // Without this the Qt Quick controls would not fill in their roles and names, and the
    // accessibility checks would have nothing real to look at.
    void initTestCase() { QAccessible::setActive(true); }

    // Three sizes, two languages and eight screens make 48 rows. A row with an empty probe skips
    // the text and language check but goes through all the others.
    void screenLoadsCleanly_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("language");
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("probe");     // objectName of an item showing a localized text
        QTest::addColumn<QByteArray>("field");  // the property holding it
        QTest::addColumn<QString>("probeText"); // its text in `language`
        for (const QSize size : windowSizes) {
            for (const QString& language : {u"zh"_s, u"en"_s}) {
                const bool zh = language == u"zh"_s;
                // Gives prefixes such as "zh 380x640 ", so a full row name reads "zh 380x640
                // splash" and is unique.
                const QByteArray tag = language.toLatin1() + ' ' + sizeTag(size) + ' ';
                QTest::newRow(tag + "splash")
                    << size << language << Route::splashScreen << QString() << QByteArray() << QString();
                QTest::newRow(tag + "welcome") << size << language << Route::welcomeScreen << u"getStartedButton"_s
                                               << QByteArray("text") << (zh ? u"立即开始"_s : u"Get Started"_s);
                QTest::newRow(tag + "sign-in") << size << language << Route::loginScreen << u"loginButton"_s
                                               << QByteArray("text") << (zh ? u"登录"_s : u"Login"_s);
                // The text is taken from placeholderText, since the content of an input field is
                // what the user types and not a translation.
                QTest::newRow(tag + "registration")
                    << size << language << Route::registerScreen << u"registerEmailField"_s
                    << QByteArray("placeholderText") << (zh ? u"邮箱地址"_s : u"Email address"_s);
                QTest::newRow(tag + "connect") << size << language << Route::connectScreen << u"statusLine"_s
                                               << QByteArray("text") << (zh ? u"未连接"_s : u"Not Connected"_s);
                // Fixed texts: the same in both languages.
                QTest::newRow(tag + "subscribe")
                    << size << language << Route::subscribeScreen << QString() << QByteArray() << QString();
                QTest::newRow(tag + "proxy subscription")
                    << size << language << Route::proxySubscriptionScreen << QString() << QByteArray() << QString();
                QTest::newRow(tag + "settings")
                    << size << language << Route::settingsScreen << u"keepInTraySetting"_s << QByteArray("label")
                    << (zh ? u"关闭窗口后在托盘中继续运行"_s : u"Keep running in the tray when the window closes"_s);
            }
        }
    }

    // The steps for a single screen run only where findUnder finds that screen in the tree; on the
    // other routes it returns null and the block is skipped. They come before the common checks,
    // so that pages and dialogs that appear late are checked too.
    void screenLoadsCleanly()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        QFETCH(Route, route);
        QFETCH(QString, probe);
        QFETCH(QByteArray, field);
        QFETCH(QString, probeText);

        FakeAuth auth;
        FakeSubscriptions subscriptions;
        // Two plans, the number the registration and subscription pages are waited on to show
        // below.
        subscriptions.plans = {planRow(u"m"_s, 30, 30, u"Monthly"_s), planRow(u"y"_s, 80, 90, u"Quarterly"_s)};
        subscriptions.subscriptionResult = {
            {u"subscription"_s, QVariantMap{{u"plan"_s, QVariantMap{{u"id"_s, u"m"_s}, {u"name"_s, u"Monthly"_s}}},
                                            {u"expires_at"_s, u"2026-03-07T10:00:00Z"_s}}}};
        subscriptions.proxyResult = QVariantMap{{u"available"_s, true},
                                                {u"url"_s, u"https://proxy.tolvarin.test/sub/token"_s},
                                                {u"expires_at"_s, u"2026-03-07T10:00:00Z"_s}};
        // A desktop that offers both settings, so the settings page shows its switches.
        QTemporaryDir config;
        // The autostart path lies in the temporary directory, which is removed at the end of the
        // row.
        DesktopSettings desktop({true, config.filePath(u"autostart"_s), u"/usr/bin/tolvarin_vpn"_s});
        // The views read the application's texts (the QML singleton).
        AppLocalizations::instance()->setLanguage(language);
        MyApp::Options options;
        options.splashWait = 1h; // the splash stays while it is looked at
        capturedWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
        {
            QQuickView view;
            auto* app = new MyApp(ScreenServices{&auth, &subscriptions, &desktop}, options, view.engine());
            showScreen(view, app, route, size);
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            // The view reports an error status when its QML fails to load; the reasons are in the
            // captured messages.
            QVERIFY2(view.status() == QQuickView::Ready, qPrintable(capturedWarnings.join(u'\n')));
            if (auto* registration = findUnder<RegisterScreen>(view.rootObject())) {
                // Draw the plan page too: its tiles are delegates made only with plans.
                registration->setName(u"Ann"_s);
                // The form is filled in before it is submitted, and the plans are then waited for
                // because they need not be there when handleRegister returns. The email field must
                // still be in the tree afterwards, as the probe looks it up further down.
                registration->setEmail(u"ann@example.com"_s);
                registration->setPassword(u"secret-8"_s);
                registration->handleRegister();
                QTRY_COMPARE(registration->plans()->count(), 2);
            }
            if (auto* subscribe = findUnder<SubscribeScreen>(view.rootObject())) {
                // The cards are delegates; the cancellation dialog is drawn open too.
                QTRY_COMPARE(subscribe->plans()->count(), 2);
                // Only opens the question; the OK button is never pressed here. Waiting for that
                // button makes sure the dialog is drawn before the tree is checked.
                subscribe->cancelSubscription();
                QTRY_VERIFY(findNamed(view.rootObject(), u"cancellationOkButton"_s));
            }
            // The checks below should see the finished page and not its loading state.
            if (auto* proxy = findUnder<ProxySubscriptionScreen>(view.rootObject()))
                QTRY_VERIFY(!proxy->loading());
            QTest::qWait(50);
            if (!probe.isEmpty()) {
                QObject* item = findNamed(view.rootObject(), probe);
                QVERIFY(item);
                QCOMPARE(item->property(field).toString(), probeText);
                // The other language at once, on the same page, and back.
                app->toggleLocale();
                QVERIFY(item->property(field).toString() != probeText);
                app->toggleLocale();
                QCOMPARE(item->property(field).toString(), probeText);
            }
            QCOMPARE(controlsWithoutObjectName(view.rootObject()), QStringList());
            VERIFY_ACCESSIBLE(view);
            // Retried until the list is empty or the timeout passes, as moving the focus and
            // scrolling may need a few turns of the event loop. Joining the names puts all
            // unreachable controls in the failure message.
            QTRY_COMPARE(unreachableControls(view.contentItem()).join(u"; "_s), QString());
            if (auto* connect = findUnder<ConnectScreen>(view.rootObject())) {
                // The side menu and the server sheet, each open on its own.
                connect->openMenu();
                // Waits until the menu is fully open, so the checks do not run against a
                // half-finished transition.
                QTRY_VERIFY(findNamed(view.rootObject(), u"sideMenu"_s)->property("opened").toBool());
                VERIFY_ACCESSIBLE(view);
                QTRY_COMPARE(unreachableControls(view.contentItem()).join(u"; "_s), QString());
                connect->closeMenu();
                // The menu has to be gone before the sheet is opened, or the two would be checked
                // on top of each other.
                QTRY_VERIFY(!findNamed(view.rootObject(), u"sideMenu"_s)->property("visible").toBool());
                connect->picker()->showServerPicker();
                QTRY_VERIFY(findNamed(view.rootObject(), u"serverSheet"_s)->property("opened").toBool());
                VERIFY_ACCESSIBLE(view);
                QTRY_COMPARE(unreachableControls(view.contentItem()).join(u"; "_s), QString());
            }
        }
        // Restored only after the view is destroyed, and before the comparison, so that what the
        // comparison reports goes through the usual handler.
        qInstallMessageHandler(previous);
        QCOMPARE(capturedWarnings, QStringList());
    }

    // Every section of the console, in both layouts, with data, and with its dialogs open.
    void consoleLoadsCleanly_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        for (const QString& language : {u"zh"_s, u"en"_s})
            for (const QSize size : windowSizes)
                QTest::newRow(language.toLatin1() + ' ' + sizeTag(size)) << language << size;
    }

    // One shell is driven through a fixed sequence: all sections, a held loading state, the
    // removal dialog, the sign-out question, then the sign-out itself. Each stage starts from what
    // the one before left open, so the order matters.
    void consoleLoadsCleanly()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);

        FakeAuth auth;
        FakeSubscriptions subscriptions;
        subscriptions.plans = {planRow(u"free"_s, 0, 7, u"Trial"_s), planRow(u"m"_s, 30, 30, u"Monthly"_s)};
        subscriptions.subscriptionResult = {{u"subscription"_s, QVariantMap{{u"plan_id"_s, u"m"_s}, {u"expires_at"_s, u"2099-01-01T00:00:00Z"_s}}}};
        FakeConsole console;
        console.emailAddress = u"ann@example.com"_s;
        // The single device gives the row whose removeDeviceButton_0 is clicked later.
        console.devicesResult = {{u"devices"_s, QVariantList{QVariantMap{{u"id"_s, 1}, {u"name"_s, u"Mac"_s},
                                                                          {u"device_type"_s, u"macos"_s}, {u"is_active"_s, true}}}}};
        for (int i = 0; i < 21; ++i)
            console.orderRows.append(QVariantMap{{u"status"_s, u"paid"_s}, {u"amount"_s, 30}, {u"payment_method"_s, u"wechat"_s}});
        AppLocalizations::instance()->setLanguage(language);
        capturedWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
        {
            QQuickView view;
            const ScreenServices services{.auth = &auth, .subscriptions = &subscriptions, .console = &console};
            auto* app = new MyApp(services, MyApp::Options{}, view.engine());
            showScreen(view, app, Route::consoleShell, size);
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QVERIFY2(view.status() == QQuickView::Ready, qPrintable(capturedWarnings.join(u'\n')));
            auto* shell = findUnder<ConsoleShell>(view.rootObject());
            QVERIFY(shell);
            // The widths 380 and 460 give the narrow layout and 1280 the wide one, so the rows
            // cover both.
            QCOMPARE(shell->wide(), size.width() >= 900);
            for (const ConsoleSection section : ConsoleSections::all) {
                shell->showSection(section);
                QTest::qWait(60);
                QCOMPARE(controlsWithoutObjectName(view.rootObject()), QStringList());
                VERIFY_ACCESSIBLE(view);
                QTRY_COMPARE(unreachableControls(view.contentItem()).join(u"; "_s), QString());
            }
            // A section still loading: its tree is whole then too.
            console.gate.hold();
            // The gate is already held at this point, so the devices cannot arrive and the loading
            // indicator stays up long enough to be checked. Holding it after the switch could let
            // the answer through first.
            shell->showSection(ConsoleSection::devices);
            QTest::qWait(60);
            QVERIFY(findNamed(view.rootObject(), u"consoleLoading"_s)->property("visible").toBool());
            VERIFY_ACCESSIBLE(view);
            console.gate.release();
            // The dialogs and the drawer, drawn over the devices section.
            QTest::qWait(60);
            // This button exists only once the released answer has filled the list, hence the wait
            // before it.
            QObject* remove = findNamed(view.rootObject(), u"removeDeviceButton_0"_s);
            QVERIFY2(remove, qPrintable(capturedWarnings.join(u'\n')));
            // Emits the signal by name, which needs no mouse position and works even when the row
            // is scrolled out of sight.
            QMetaObject::invokeMethod(remove, "clicked");
            QTest::qWait(60);
            QVERIFY(findNamed(view.rootObject(), u"removalDialog"_s)->property("visible").toBool());
            VERIFY_ACCESSIBLE(view);
            QTRY_COMPARE(unreachableControls(view.contentItem()).join(u"; "_s), QString());
            // The removal dialog is not closed first. In the narrow layout the drawer is opened as
            // well, so the tree is checked with these layers present together.
            shell->askToSignOut();
            if (!shell->wide())
                shell->openDrawer();
            QTest::qWait(60);
            VERIFY_ACCESSIBLE(view);
            QTRY_COMPARE(unreachableControls(view.contentItem()).join(u"; "_s), QString());
            // Nothing is compared here; switching the language with the dialogs open is meant to
            // bring out binding warnings, which the last check of the test would report.
            app->toggleLocale();
            QTest::qWait(60);
            app->toggleLocale();

            // Confirmed: while the session ends, the back controls are off and sign-out turns.
            shell->closeDrawer();
            console.gate.hold();
            // With the gate held the sign-out cannot finish, so the busy state lasts for the
            // checks below. signingOut() is read before the event loop runs again, so the click
            // must set it directly.
            QMetaObject::invokeMethod(findNamed(view.rootObject(), u"signOutDialogConfirm"_s), "clicked");
            QVERIFY(shell->signingOut());
            QTest::qWait(60);
            // Both back controls, and both sign-out tiles after them, are looked up whatever the
            // width, so they must exist in either layout, including the one not on show.
            for (const QString& back : {u"consoleCloseTile"_s, u"consoleBackButton"_s})
                QVERIFY2(!findNamed(view.rootObject(), back)->property("enabled").toBool(), qPrintable(back));
            for (const QString& signOut : {u"sidebarSignOut"_s, u"drawerSignOut"_s}) {
                QObject* tile = findNamed(view.rootObject(), signOut);
                QVERIFY(tile->property("busy").toBool());
                QVERIFY(!tile->property("enabled").toBool());
                QCOMPARE(tile->property("text").toString(), AppLocalizations::instance()->consoleSigningOut());
            }
            // At 380 and 460 the top bar shows the progress; at 1280 it must stay hidden.
            QCOMPARE(findNamed(view.rootObject(), u"topBarSigningOut"_s)->property("visible").toBool(), !shell->wide());
            console.gate.release();
        }
        qInstallMessageHandler(previous);
        // Unlike a list comparison, which names only the first difference, this prints every
        // captured warning.
        QVERIFY2(capturedWarnings.isEmpty(), qPrintable(capturedWarnings.join(u'\n')));
    }

    // Loads the real host window through an application engine, where the other tests put the
    // screens in a bare view.
    void windowShowsTheRootAfterStartUp()
    {
        FakeAuth auth;
        AppLocalizations::instance()->setLanguage(u"zh"_s);
        MyApp::Options options;
        options.splashWait = 20ms;
        capturedWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
        {
            QQmlApplicationEngine engine;
            auto* app = new MyApp(ScreenServices{&auth, nullptr}, options, &engine);
            // Has to come before load(), since imports are resolved while the file is being
            // loaded.
            engine.addImportPath(QStringLiteral(TOLVARIN_QML_IMPORT_DIR));
            engine.load(QUrl(u"qrc:/Tolvarin/qml/HostWindow.qml"_s));
            // A failed load leaves this list empty, so the size is checked before the first
            // element is taken.
            QCOMPARE(engine.rootObjects().size(), 1);
            auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
            QVERIFY(window);
            // This size and the minimum below are the second and first entries of windowSizes; a
            // change to the window's sizes has to be made there too.
            QCOMPARE(window->size(), QSize(460, 860));
            QCOMPARE(window->minimumSize(), QSize(380, 640));
            QVERIFY(app->navigator()->routes().isEmpty()); // only the launch screen so far
            app->showRoot();
            // The list must hold exactly this one route, so the root has no page beneath it. It is
            // waited for because the change need not be complete when showRoot returns.
            QTRY_COMPARE(app->navigator()->routes(), QList<Route>{Route::welcomeScreen});
            QTRY_VERIFY(findNamed(window->contentItem(), u"getStartedButton"_s));
            // Keeps the handler in place through the animation, so a warning raised during it is
            // still caught.
            QTest::qWait(500); // the fade-in ends
        }
        qInstallMessageHandler(previous);
        QCOMPARE(capturedWarnings, QStringList());
    }
};

// Runs the private slots as tests, each one with a matching _data slot once per row. The include
// that follows is needed because a class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(TestScreensLoad)
#include "test_screens_load.moc"
