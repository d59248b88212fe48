// The onboarding, subscribe, proxy and settings screens with the keyboard alone, as a person
// meets them: where the focus starts, where each Tab takes it, what Enter, Space, Escape and the
// arrows do there, and what a screen reader is told of the controls whose state changes.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "scene_helpers.h"
#include "screens/foundation/my_app.h"
#include "screens/register/register_screen.h"
#include "screens/subscribe/subscribe_screen.h"
#include "services/desktop_settings.h"
#include "support/fake_preferences.h"

#include <QAccessible>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;

namespace {
QString focusedName(QQuickWindow* window)
{
    QQuickItem* focused = window->activeFocusItem();
    return focused ? focused->objectName() : u"(none)"_s;
}

// Typed into the focused field, key by key (keyClicks takes widgets only).
void type(QWindow* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window, char(c.toLatin1()));
}

// What a screen reader is told of the item named `name`; nothing when there is no such item.
struct Reading {
    QString name;
    QString description;
    QAccessible::Role role = QAccessible::NoRole;
    bool checked = false;
};

Reading readingOf(QObject* object)
{
    QAccessibleInterface* node = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    if (!node)
        return {};
    return {node->text(QAccessible::Name), node->text(QAccessible::Description), node->role(),
            bool(node->state().checked)};
}

Reading readingOf(QObject* root, const QString& name) { return readingOf(findNamed(root, name)); }
} // namespace

class TestScreenKeyboard : public QObject {
    Q_OBJECT

    FakeAuth m_auth;
    FakeSubscriptions m_subscriptions;
    QTemporaryDir m_config;
    std::unique_ptr<DesktopSettings> m_desktop;
    std::unique_ptr<QQuickView> m_view;
    MyApp* m_app = nullptr;

    // `page` in a window of its own over the fakes, with the root's navigator holding `routes`:
    // the top route's own page, or the root itself (with its stack of screens).
    QQuickView* show(const QList<Route>& routes, const QUrl& page)
    {
        m_view = std::make_unique<QQuickView>();
        MyApp::Options options;
        options.splashWait = 10ms;
        m_app = new MyApp(ScreenServices{&m_auth, &m_subscriptions, m_desktop.get()}, options, m_view->engine());
        m_view->engine()->addImportPath(QStringLiteral(TOLVARIN_QML_IMPORT_DIR));
        if (!routes.isEmpty()) {
            m_app->navigator()->clearAndPush(routes.constFirst());
            for (qsizetype i = 1; i < routes.size(); ++i)
                m_app->navigator()->open(routes[i]);
        }
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(460, 860);
        m_view->setSource(page);
        m_view->show();
        if (!QTest::qWaitForWindowActive(m_view.get()))
            return nullptr;
        return m_view.get();
    }
    QQuickView* show(const QList<Route>& routes) { return show(routes, Navigator::pageFor(routes.constLast())); }
    QObject* named(const QString& name) const { return findNamed(m_view->rootObject(), name); }
    QList<Route> routes() const { return m_app->navigator()->routes(); }

    // The registration on its plan page, with the fakes' two plans drawn.
    RegisterScreen* showPlanStep()
    {
        if (!show({Route::loginScreen, Route::registerScreen}))
            return nullptr;
        auto* registration = findUnder<RegisterScreen>(m_view->rootObject());
        registration->setName(u"Ann"_s);
        registration->setEmail(u"ann@example.com"_s);
        registration->setPassword(u"secret-8"_s);
        registration->handleRegister();
        if (!QTest::qWaitFor([&] { return registration->step() == 1 && registration->plans()->count() == 2; }))
            return nullptr;
        return registration;
    }

private slots:
    void initTestCase()
    {
        QAccessible::setActive(true);
        Platform::registerPreferencesStore(std::make_unique<FakePreferencesStore>());
        m_desktop = std::make_unique<DesktopSettings>(DesktopSettings::Options{
            true, m_config.filePath(u"autostart"_s), u"/usr/bin/tolvarin_vpn"_s});
    }

    void init()
    {
        AppLocalizations::instance()->setLanguage(u"en"_s);
        m_auth.loginCalls.clear();
        m_auth.registerResult = {{u"token"_s, u"access"_s}};
        m_subscriptions.plans = {planRow(u"m"_s, 30, 30, u"Monthly"_s), planRow(u"y"_s, 80, 90, u"Quarterly"_s)};
        m_subscriptions.subscriptionResult = {
            {u"subscription"_s, QVariantMap{{u"plan"_s, QVariantMap{{u"id"_s, u"m"_s}, {u"name"_s, u"Monthly"_s}}},
                                            {u"expires_at"_s, u"2026-03-07T10:00:00Z"_s}}}};
        m_subscriptions.proxyResult = QVariantMap{{u"available"_s, true},
                                                  {u"url"_s, u"https://proxy.tolvarin.test/sub/token"_s},
                                                  {u"expires_at"_s, u"2026-03-07T10:00:00Z"_s}};
        m_desktop->setKeepInTray(false);
    }

    void cleanupTestCase() { Platform::reset(); }

    void cleanup()
    {
        m_subscriptions.proxyGate.release();
        m_view.reset();
        m_app = nullptr;
    }

    // The focus on opening, then one Tab after another: reading order, the language switch
    // last, and round to the start; Shift+Tab from the start reaches the end.
    void tabOrder_data()
    {
        QTest::addColumn<QList<Route>>("routes");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("welcome") << QList<Route>{Route::welcomeScreen}
                                 << QStringList{u"getStartedButton"_s, u"signInLink"_s, u"languageToggle"_s};
        QTest::newRow("sign-in") << QList<Route>{Route::welcomeScreen, Route::loginScreen}
                                 << QStringList{u"emailField"_s,          u"passwordField"_s, u"passwordFieldEye"_s,
                                                u"forgotPasswordLink"_s,  u"loginButton"_s,   u"signUpLink"_s,
                                                u"languageToggle"_s};
        QTest::newRow("sign-up") << QList<Route>{Route::loginScreen, Route::registerScreen}
                                 << QStringList{u"nameField"_s,     u"registerEmailField"_s,
                                                u"registerPasswordField"_s, u"registerPasswordFieldEye"_s,
                                                u"continueButton"_s, u"backButton"_s, u"languageToggle"_s};
        QTest::newRow("settings") << QList<Route>{Route::connectScreen, Route::settingsScreen}
                                  << QStringList{u"keepInTraySettingSwitch"_s, u"startWithSessionSettingSwitch"_s,
                                                 u"backButton"_s, u"languageToggle"_s};
        QTest::newRow("proxy subscription")
            << QList<Route>{Route::connectScreen, Route::proxySubscriptionScreen}
            << QStringList{u"copyLinkButton"_s, u"backButton"_s};
        QTest::newRow("subscribe") << QList<Route>{Route::connectScreen, Route::subscribeScreen}
                                   << QStringList{u"backButton"_s, u"cancelSubscriptionChip"_s,
                                                  u"getStartedButton0"_s, u"getStartedButton1"_s};
    }

    void tabOrder()
    {
        QFETCH(QList<Route>, routes);
        QFETCH(QStringList, order);
        QQuickView* view = show(routes);
        QVERIFY(view);
        // The data arrives: the focus is where the screen puts it once it is drawn.
        QTest::qWait(100);
        QTRY_COMPARE(focusedName(view), order.constFirst());
        for (qsizetype i = 1; i <= order.size(); ++i) {
            QTest::keyClick(view, Qt::Key_Tab);
            QCOMPARE(focusedName(view), order[i % order.size()]);
        }
        QTest::keyClick(view, Qt::Key_Backtab);
        QCOMPARE(focusedName(view), order.constLast());
    }

    // Through the root's stack, as the application opens them: each screen pushed or shown
    // again puts the focus where it starts.
    void theFocusFollowsTheScreensOfTheRoot()
    {
        QQuickView* view = show({}, QUrl(u"qrc:/Tolvarin/qml/MyApp.qml"_s));
        QVERIFY(view);
        m_app->showRoot();
        QTRY_COMPARE(routes(), QList<Route>{Route::welcomeScreen});
        QTRY_COMPARE(focusedName(view), u"getStartedButton"_s);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen}));
        QTRY_COMPARE(focusedName(view), u"emailField"_s);
        // Shift+Tab twice: the switch, then the way to sign-up above it.
        QTest::keyClick(view, Qt::Key_Backtab);
        QTest::keyClick(view, Qt::Key_Backtab);
        QCOMPARE(focusedName(view), u"signUpLink"_s);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(routes().constLast(), Route::registerScreen);
        QTRY_COMPARE(focusedName(view), u"nameField"_s);
        // Escape is the back arrow's: sign-in again, its e-mail field focused anew.
        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_COMPARE(routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen}));
        QTRY_COMPARE(focusedName(view), u"emailField"_s);
    }

    void enterSignsInFromThePasswordFieldAndTheButton_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("password field") << u"passwordField"_s;
        QTest::newRow("login button") << u"loginButton"_s;
    }

    void enterSignsInFromThePasswordFieldAndTheButton()
    {
        QFETCH(QString, from);
        QQuickView* view = show({Route::welcomeScreen, Route::loginScreen});
        QVERIFY(view);
        QTRY_COMPARE(focusedName(view), u"emailField"_s);
        type(view, u"ann@example.com"_s);
        QTest::keyClick(view, Qt::Key_Return); // on to the password
        QCOMPARE(focusedName(view), u"passwordField"_s);
        type(view, u"secret-8"_s);
        while (focusedName(view) != from)
            QTest::keyClick(view, Qt::Key_Tab);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(m_auth.loginCalls, (QList<QStringList>{{u"ann@example.com"_s, u"secret-8"_s}}));
    }

    // The eye is reached with Tab and turns with Space or Enter; the focus stays on it and its
    // name says what it does next.
    void theEyeTurnsByKeyboard()
    {
        QQuickView* view = show({Route::welcomeScreen, Route::loginScreen});
        QVERIFY(view);
        QObject* field = named(u"passwordField"_s);
        QTRY_COMPARE(focusedName(view), u"emailField"_s);
        QTest::keyClick(view, Qt::Key_Tab);
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(focusedName(view), u"passwordFieldEye"_s);
        QCOMPARE(readingOf(view->rootObject(), u"passwordFieldEye"_s).name, u"Show password"_s);
        const int password = 2, normal = 0; // TextInput's echo modes
        QCOMPARE(field->property("echoMode").toInt(), password);
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(field->property("echoMode").toInt(), normal);
        QCOMPARE(readingOf(view->rootObject(), u"passwordFieldEye"_s).name, u"Hide password"_s);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(field->property("echoMode").toInt(), password);
        QCOMPARE(focusedName(view), u"passwordFieldEye"_s);
    }

    // On the plan page the chosen tile has the focus; Up and Down move between
    // the tiles, Enter picks one, and a screen reader reads it checked. The step bar reads the
    // step in the chosen language.
    void planTilesByArrows()
    {
        RegisterScreen* registration = showPlanStep();
        QVERIFY(registration);
        QQuickView* view = m_view.get();
        // The recommended plan comes chosen: its tile has the focus.
        QCOMPARE(registration->selectedPlanId(), u"y"_s);
        QTRY_COMPARE(focusedName(view), u"planTile1"_s);
        for (const auto& [key, expected] : QList<std::pair<Qt::Key, QString>>{
                 {Qt::Key_Up, u"planTile0"_s}, {Qt::Key_Up, u"planTile0"_s}, {Qt::Key_Down, u"planTile1"_s},
                 {Qt::Key_Down, u"planTile1"_s}, {Qt::Key_Up, u"planTile0"_s}}) {
            QTest::keyClick(view, key);
            QCOMPARE(focusedName(view), expected);
        }
        QCOMPARE(registration->selectedPlanId(), u"y"_s); // moving picks nothing
        QVERIFY(readingOf(view->rootObject(), u"planTile1"_s).checked);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(registration->selectedPlanId(), u"m"_s);
        QVERIFY(readingOf(view->rootObject(), u"planTile0"_s).checked);
        QVERIFY(!readingOf(view->rootObject(), u"planTile1"_s).checked);
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(registration->selectedPlanId(), u"y"_s);
        QVERIFY(readingOf(view->rootObject(), u"planTile1"_s).checked);
        QVERIFY(!readingOf(view->rootObject(), u"planTile0"_s).checked);

        QObject* progress = nullptr;
        for (QObject* object : objectsUnder(view->rootObject()))
            if (readingOf(object).role == QAccessible::ProgressBar)
                progress = object;
        QVERIFY(progress);
        QCOMPARE(readingOf(progress).name, u"Step 2 of 2"_s);
        m_app->toggleLocale();
        QCOMPARE(readingOf(progress).name, u"第 2 步，共 2 步"_s);

        // Escape goes back a step, and the account page has the focus on its first field.
        QTest::keyClick(view, Qt::Key_Escape);
        QCOMPARE(registration->step(), 0);
        QTRY_COMPARE(focusedName(view), u"nameField"_s);
        QCOMPARE(readingOf(progress).name, u"第 1 步，共 2 步"_s);
    }

    // Signed up by keyboard with an address to confirm: the confirmation view has the focus on
    // its way to sign-in, and Enter takes it there.
    void theConfirmationViewFocusesTheWayToSignIn()
    {
        m_auth.registerResult = {{u"needsEmailConfirmation"_s, true}};
        QQuickView* view = show({Route::loginScreen, Route::registerScreen});
        QVERIFY(view);
        QTRY_COMPARE(focusedName(view), u"nameField"_s);
        for (const QString& text : {u"Ann"_s, u"ann@example.com"_s, u"secret-8"_s}) {
            type(view, text);
            QTest::keyClick(view, Qt::Key_Return); // on to the next field; the last one signs up
        }
        QTRY_COMPARE(focusedName(view), u"goToLoginButton"_s);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(routes(), QList<Route>{Route::loginScreen});
    }

    // Opened from the keyboard, the cancellation dialog holds the focus on its button; Escape
    // closes it (and tells the screen), and the focus is back on the chip that opened it. With
    // no dialog open, Escape leaves the screen.
    void theCancellationDialogKeepsAndReturnsTheFocus()
    {
        QQuickView* view = show({Route::connectScreen, Route::subscribeScreen});
        QVERIFY(view);
        auto* subscribe = findUnder<SubscribeScreen>(view->rootObject());
        QTRY_VERIFY(named(u"cancelSubscriptionChip"_s)->property("visible").toBool());
        QTRY_COMPARE(focusedName(view), u"backButton"_s);
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(focusedName(view), u"cancelSubscriptionChip"_s);
        for (int round = 0; round < 2; ++round) {
            QTest::keyClick(view, Qt::Key_Return);
            QTRY_VERIFY(named(u"cancellationDialog"_s)->property("opened").toBool());
            QTRY_COMPARE(focusedName(view), u"cancellationOkButton"_s);
            QTest::keyClick(view, Qt::Key_Tab);
            QCOMPARE(focusedName(view), u"cancellationOkButton"_s);
            QTest::keyClick(view, Qt::Key_Backtab);
            QCOMPARE(focusedName(view), u"cancellationOkButton"_s);
            QTest::keyClick(view, Qt::Key_Escape);
            QTRY_VERIFY(!named(u"cancellationDialog"_s)->property("visible").toBool());
            QVERIFY(!subscribe->cancellationShown());
            QTRY_COMPARE(focusedName(view), u"cancelSubscriptionChip"_s);
            QCOMPARE(routes(), (QList<Route>{Route::connectScreen, Route::subscribeScreen}));
        }
        QTest::keyClick(view, Qt::Key_Escape);
        QCOMPARE(routes(), QList<Route>{Route::connectScreen});
    }

    // The switches turn with Space and Enter, and read their setting and its hint.
    void settingsSwitchesByKeyboard()
    {
        QQuickView* view = show({Route::connectScreen, Route::settingsScreen});
        QVERIFY(view);
        QTRY_COMPARE(focusedName(view), u"keepInTraySettingSwitch"_s);
        const auto toggle = [view] { return readingOf(view->rootObject(), u"keepInTraySettingSwitch"_s); };
        QCOMPARE(toggle().name, AppLocalizations::instance()->settingsKeepInTray());
        QCOMPARE(toggle().description, AppLocalizations::instance()->settingsKeepInTrayHint());
        QVERIFY(!toggle().checked);
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(m_desktop->keepInTray());
        QVERIFY(toggle().checked);
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(!m_desktop->keepInTray());
        QVERIFY(!toggle().checked);
    }

    // A spinner on its own is read as loading; the copy button takes the focus once the link
    // has come.
    void theProxyScreenReadsLoadingThenFocusesTheCopyButton()
    {
        m_subscriptions.proxyGate.hold();
        QQuickView* view = show({Route::connectScreen, Route::proxySubscriptionScreen});
        QVERIFY(view);
        QCOMPARE(readingOf(view->rootObject(), u"proxyLoading"_s).name, u"Loading"_s);
        QCOMPARE(focusedName(view), u"backButton"_s);
        m_subscriptions.proxyGate.release();
        QTRY_COMPARE(focusedName(view), u"copyLinkButton"_s);
    }

    // The message bar is read as an alert with its text; Tab reaches its dismiss, Enter takes it
    // away.
    void theMessageBarIsReadAndDismissedByKeyboard()
    {
        QQuickView* view = show({}, QUrl(u"qrc:/Tolvarin/qml/MyApp.qml"_s));
        QVERIFY(view);
        m_app->showRoot();
        QTRY_COMPARE(focusedName(view), u"getStartedButton"_s);
        m_app->messages()->show(u"Something to read"_s, MessageQueue::Style::error);
        QTRY_VERIFY(named(u"messageBar"_s)->property("visible").toBool());
        QCOMPARE(readingOf(view->rootObject(), u"messageBar"_s).role, QAccessible::AlertMessage);
        QCOMPARE(readingOf(view->rootObject(), u"messageBar"_s).name, u"Something to read"_s);
        // After the screen's own controls (the stack comes first in the root), before the switch
        // at the top and round again.
        for (const QString& next : {u"signInLink"_s, u"messageBarDismiss"_s, u"languageToggle"_s}) {
            QTest::keyClick(view, Qt::Key_Tab);
            QCOMPARE(focusedName(view), next);
        }
        QTest::keyClick(view, Qt::Key_Backtab);
        QCOMPARE(focusedName(view), u"messageBarDismiss"_s);
        QCOMPARE(readingOf(view->rootObject(), u"messageBarDismiss"_s).name, u"Dismiss"_s);
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(!m_app->messages()->showing());
    }
};

QTEST_MAIN(TestScreenKeyboard)
#include "test_screen_keyboard.moc"
