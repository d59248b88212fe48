// The splash, welcome, sign-in and interim connect screens' controllers, with fake services.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "screens/connect/connect_screen.h"
#include "screens/login/login_screen.h"
#include "screens/register/register_screen.h"
#include "screens/splash/splash_screen.h"
#include "screens/welcome/welcome_screen.h"
#include "support/log_capture.h"

#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;

// Drives the controllers of the splash, welcome, sign-in, registration and connect screens without
// a view. init() gives each test a fresh fake, texts and root; a test sets the fake's answers
// first, opens a controller with open() and acts on it, then reads the route stack, the message
// bars and the calls the fake recorded. Outcomes that arrive through the event loop are polled
// with the QTRY macros, while tests that expect nothing to happen wait a fixed time and then
// compare. Holding auth->gate keeps an answer back, so that a test can tap again or destroy the
// controller while a call is under way.
class TestOnboardingScreens : public QObject {
    Q_OBJECT

    FakeAuth* auth = nullptr;
    AppLocalizations* texts = nullptr;
    MyApp* app = nullptr;

    // A controller as its view would create it: root given, view complete.
    template <typename Screen> std::unique_ptr<Screen> open()
    {
        auto screen = std::make_unique<Screen>();
        // The root goes in before completion, the order QML follows with initial properties, so a
        // controller can rely on it in componentComplete().
        screen->setApp(app);
        screen->componentComplete();
        return screen;
    }
    // Bottom of the stack first: after showSignIn() this is welcomeScreen, then loginScreen.
    QList<Route> routes() const { return app->navigator()->routes(); }
    // The bar shown and the bars waiting, in order.
    QStringList messages() const
    {
        // waiting() leaves out the bar on screen, so that one is put in front. Comparing the whole
        // list therefore also catches a second bar queued behind the expected one, and an empty
        // list means nothing is shown or queued.
        QStringList all;
        if (app->messages()->showing())
            all.append(app->messages()->text());
        return all + app->messages()->waiting();
    }
    void showSignIn()
    {
        // Replaces the splash route that init() left, so the stack holds exactly these two
        // entries.
        app->navigator()->clearAndPush(Route::welcomeScreen);
        app->navigator()->open(Route::loginScreen);
    }

private slots:
    void init()
    {
        auth = new FakeAuth;
        texts = new AppLocalizations(u"en"_s);
        MyApp::Options options;
        // Long enough for splashRoutesBySession to look after 10 ms and find nothing asked yet,
        // short enough for the 120 ms wait in splashClosedDuringTheWaitRoutesNowhere to outlast it
        // three times.
        options.splashWait = 40ms;
        // Longer than the default five seconds of QTRY_COMPARE, so a bar does not expire while a
        // test is still polling for it.
        options.messages.duration = 10s;
        options.texts = texts;
        // There is no subscription service here, so a test must not lead the registration on to
        // its plans; signUpHandsItsAddressToSignIn stops at the confirmation.
        app = new MyApp(ScreenServices{auth, nullptr}, options);
        // Leaves splashScreen as the only route, the starting point the splash tests compare with.
        app->navigator()->restart();
    }

    void cleanup()
    {
        // A call still held by the gate is let go, and the short wait runs the event loop so that
        // it can finish while the root and the fakes still exist.
        auth->gate.release();
        QTest::qWait(5);
        // The root goes first because it was given plain pointers to the texts and the fake
        // service.
        delete app;
        delete texts;
        delete auth;
    }

    void splashRoutesBySession_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<Route>("next");
        QTest::newRow("stored session") << true << Route::connectScreen;
        QTest::newRow("no session") << false << Route::welcomeScreen;
    }

    void splashRoutesBySession()
    {
        QFETCH(bool, signedIn);
        QFETCH(Route, next);
        auth->loggedIn = signedIn;
        auto splash = open<SplashScreen>();
        // 10 of the 40 ms: the session must not have been asked for yet, and the splash must still
        // be up.
        QTest::qWait(10);
        QCOMPARE(auth->isLoggedInCalls, 0); // still within the wait
        QCOMPARE(routes(), QList<Route>{Route::splashScreen});
        // The whole stack is compared: the next screen replaces the splash instead of opening
        // above it, so there is no way back to it.
        QTRY_COMPARE(routes(), QList<Route>{next});
    }

    void splashClosedDuringTheWaitRoutesNowhere()
    {
        auth->loggedIn = true;
        auto splash = open<SplashScreen>();
        splash.reset();
        // Three times the splash wait, so a timer that outlived its controller would have fired by
        // now and shown up as a session call.
        QTest::qWait(120);
        QCOMPARE(auth->isLoggedInCalls, 0);
        QCOMPARE(routes(), QList<Route>{Route::splashScreen});
    }

    void splashClosedWhileAskingRoutesNowhere()
    {
        auth->gate.hold();
        auto splash = open<SplashScreen>();
        // The fake counts the call before the gate lets it answer, so a count of 1 means the
        // question is pending. Only then is the controller destroyed, and only after that does the
        // answer come.
        QTRY_COMPARE(auth->isLoggedInCalls, 1);
        splash.reset();
        auth->gate.release();
        QTest::qWait(50);
        QCOMPARE(routes(), QList<Route>{Route::splashScreen});
    }

    void welcomeOpensSignInOnce()
    {
        app->navigator()->clearAndPush(Route::welcomeScreen);
        auto welcome = open<WelcomeScreen>();
        welcome->openSignIn();
        // A second tap before the view has changed must not stack another sign-in screen.
        welcome->openSignIn();
        QCOMPARE(routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen}));
    }

    void signInInputRules_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        // The expected arguments of the single login call, e-mail then password; an empty list
        // also selects the refusal branch in signInInputRules().
        QTest::addColumn<QStringList>("sent"); // empty: refused before any call
        QTest::newRow("nothing") << u""_s << u""_s << QStringList();
        QTest::newRow("blank e-mail") << u"   "_s << u"secret"_s << QStringList();
        QTest::newRow("no password") << u"ann@example.com"_s << u""_s << QStringList();
        // Only the e-mail is trimmed. A password of three spaces is not empty, so it counts as
        // given and is sent unchanged.
        QTest::newRow("e-mail trimmed, blank password sent as typed")
            << u"  ann@example.com \t"_s << u"   "_s << QStringList{u"ann@example.com"_s, u"   "_s};
        QTest::newRow("password untouched")
            << u"ann@example.com"_s << u" pass word "_s << QStringList{u"ann@example.com"_s, u" pass word "_s};
    }

    void signInInputRules()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QStringList, sent);
        // A refusal ends each attempt that is sent with a message to wait for, rather than with a
        // change of route.
        auth->loginResult = {{u"message"_s, u"Invalid login credentials"_s}};
        auto login = open<LoginScreen>();
        login->setEmail(email);
        login->setPassword(password);
        login->signIn();
        if (sent.isEmpty()) {
            // Compared without polling, because missing input is answered within signIn() itself.
            QCOMPARE(messages(), QStringList{u"Please enter email and password"_s});
            QVERIFY(auth->loginCalls.isEmpty());
            return;
        }
        QTRY_COMPARE(messages(), QStringList{u"Invalid login credentials"_s});
        QCOMPARE(auth->loginCalls, QList<QStringList>{sent});
    }

    void signInOpensConnectAboveWelcomeAndSignIn()
    {
        showSignIn();
        auto login = open<LoginScreen>();
        login->setEmail(u"ann@example.com"_s);
        login->setPassword(u"secret"_s);
        // The fake's login answer is left at its default here, which lets the sign-in through.
        login->signIn();
        QTRY_COMPARE(routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen, Route::connectScreen}));
        QVERIFY(messages().isEmpty());
    }

    void signInRefusalWithoutMessage()
    {
        showSignIn();
        // An answer with neither success nor a message must still tell the user something, hence
        // the screen's own text.
        auth->loginResult = {};
        auto login = open<LoginScreen>();
        login->setEmail(u"ann@example.com"_s);
        login->setPassword(u"secret"_s);
        login->signIn();
        QTRY_COMPARE(messages(), QStringList{u"Login failed"_s});
        QCOMPARE(routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen}));
        QCOMPARE(login->email(), u"ann@example.com"_s); // fields keep their contents
    }

    // The address a sign-up went on with fills the sign-in screen beneath it.
    void signUpHandsItsAddressToSignIn()
    {
        showSignIn();
        // Made before the registration, so the address has to reach a controller that is already
        // alive.
        auto login = open<LoginScreen>();
        app->navigator()->open(Route::registerScreen);
        auth->registerResult = {{u"needsEmailConfirmation"_s, true}, {u"email"_s, u"ann@example.com"_s}};
        auto registration = open<RegisterScreen>();
        registration->setName(u"Ann"_s);
        // Typed with spaces around it, yet the sign-in screen receives the bare address.
        registration->setEmail(u" ann@example.com "_s);
        registration->setPassword(u"secret-8"_s);
        registration->handleRegister();
        QTRY_VERIFY(registration->awaitingConfirmation());
        registration->goToLogin();
        QCOMPARE(routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen}));
        QCOMPARE(login->email(), u"ann@example.com"_s);
        // A sign-in screen made later finds it too.
        QCOMPARE(open<LoginScreen>()->email(), u"ann@example.com"_s);
    }

    // Refused for an address not confirmed yet, sign-in offers to send the confirmation again.
    void unconfirmedAddressIsOfferedTheConfirmationAgain_data()
    {
        QTest::addColumn<QVariantMap>("resendAnswer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("sent") << QVariantMap{{u"ok"_s, true}} << u"Confirmation email sent again."_s;
        // The service's "too soon" is not shown; the screen puts its own wording in its place.
        QTest::newRow("refused") << QVariantMap{{u"message"_s, u"too soon"_s}}
                                 << u"Could not resend it. Please try again in a minute."_s;
    }

    void unconfirmedAddressIsOfferedTheConfirmationAgain()
    {
        QFETCH(QVariantMap, resendAnswer);
        QFETCH(QString, shown);
        showSignIn();
        auth->loginResult = {{u"message"_s, u"Email not confirmed"_s}, {u"emailNotConfirmed"_s, true}};
        auth->resendResult = resendAnswer;
        auto login = open<LoginScreen>();
        QVERIFY(!login->offerResend());
        // Must do nothing: the single entry in resendCalls at the end would otherwise be two.
        login->resendConfirmation(); // nothing to resend yet
        login->setEmail(u" ann@example.com "_s);
        login->setPassword(u"secret-8"_s);
        login->signIn();
        QTRY_VERIFY(login->offerResend());
        // Clears the bar of the refused sign-in, so that messages() holds only the outcome of the
        // resend.
        app->messages()->dismiss();
        login->resendConfirmation();
        QTRY_COMPARE(messages(), QStringList{shown});
        QCOMPARE(auth->resendCalls, QStringList{u"ann@example.com"_s});

        // A later refusal for another reason, without emailNotConfirmed, has to withdraw the
        // offer.
        auth->loginResult = {{u"message"_s, u"Invalid login credentials"_s}};
        login->signIn();
        QTRY_VERIFY(!login->offerResend());
    }

    void busySignInIgnoresFurtherTaps()
    {
        showSignIn();
        auth->gate.hold();
        auto login = open<LoginScreen>();
        login->setEmail(u"ann@example.com"_s);
        login->setPassword(u"secret"_s);
        login->signIn();
        // True as soon as signIn() returns, before the event loop runs, so there is no gap in
        // which a second tap could get through.
        QVERIFY(login->signingIn());
        login->signIn();
        QCOMPARE(auth->loginCalls.size(), 1);
        auth->gate.release();
        QTRY_VERIFY(!login->signingIn());
        QCOMPARE(routes().constLast(), Route::connectScreen);
    }

    void closingSignInDuringTheAttemptNavigatesNowhere()
    {
        showSignIn();
        auth->gate.hold();
        auto login = open<LoginScreen>();
        login->setEmail(u"ann@example.com"_s);
        login->setPassword(u"secret"_s);
        login->signIn();
        // Destroyed with the login call still pending; the answer released next is a success and
        // would open the connect screen if it were still acted on.
        login.reset();
        auth->gate.release();
        QTest::qWait(30);
        QCOMPARE(routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen}));
    }

    void resetPassword_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QVariantMap>("answer");
        // A null string means that no reset call is expected, as for the blank address.
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        QTest::newRow("blank e-mail") << u"  "_s << QVariantMap() << QString()
                                      << u"Enter your email address above first."_s << QString();
        QTest::newRow("accepted") << u" ann@example.com "_s << QVariantMap{{u"ok"_s, true}} << u"ann@example.com"_s
                                  << u"If that address has an account, a reset link is on its way.\n"
                                     u"Check the spam folder if it does not arrive within a few minutes."_s
                                  << QString();
        QTest::newRow("refused") << u"ann@example.com"_s << QVariantMap{{u"message"_s, u"rate limited"_s}}
                                 << u"ann@example.com"_s << u"Could not send the reset email. Please try again later."_s
                                 << u"loginScreen: reset request failed — rate limited"_s;
    }

    void resetPassword()
    {
        QFETCH(QString, email);
        QFETCH(QVariantMap, answer);
        QFETCH(QString, sent);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        // Created before the request so that it catches the line logged for a refusal.
        LogCapture log;
        auth->resetResult = answer;
        auto login = open<LoginScreen>();
        login->setEmail(email);
        login->handleForgotPassword();
        QTRY_COMPARE(messages(), QStringList{shown});
        QCOMPARE(auth->resetCalls, sent.isEmpty() ? QStringList() : QStringList{sent});
        QVERIFY(!login->sendingReset());
        // The service's reason belongs in the log only; the bar carries a general text.
        if (!logged.isEmpty())
            QVERIFY(log.contains(logged));
        // The service's own words never reach the screen.
        QVERIFY(!messages().join(u' ').contains(u"rate limited"_s));
    }

    void resetMessageFollowsTheLanguage()
    {
        // Overrides the English set by init(). The switch does not leak into other tests, since
        // each gets new texts.
        app->setLocale(u"zh"_s);
        auto login = open<LoginScreen>();
        login->handleForgotPassword();
        QCOMPARE(messages(), QStringList{u"请先在上面填写邮箱地址。"_s});
    }

    void resetLinkIsInertWhileSending()
    {
        auth->gate.hold();
        auto login = open<LoginScreen>();
        login->setEmail(u"ann@example.com"_s);
        login->handleForgotPassword();
        // The busy flag is set before the answer arrives, and the second request below must be
        // dropped because of it.
        QVERIFY(login->sendingReset());
        login->handleForgotPassword();
        QCOMPARE(auth->resetCalls.size(), 1);
        auth->gate.release();
        QTRY_VERIFY(!login->sendingReset());
    }

    void closingSignInDuringResetShowsNothing()
    {
        auth->gate.hold();
        auto login = open<LoginScreen>();
        login->setEmail(u"ann@example.com"_s);
        login->handleForgotPassword();
        login.reset();
        auth->gate.release();
        QTest::qWait(30);
        // The message bars belong to the root and outlive the screen, so a late answer could still
        // show one; it must not.
        QVERIFY(messages().isEmpty());
    }

    void signUpOpensRegistrationOnce()
    {
        showSignIn();
        auto login = open<LoginScreen>();
        login->openRegistration();
        // Like the welcome screen's button, a double tap adds one route only.
        login->openRegistration();
        QCOMPARE(routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen, Route::registerScreen}));
    }

    void passwordVisibilityToggles()
    {
        auto login = open<LoginScreen>();
        QVERIFY(login->obscurePassword());
        login->togglePasswordVisibility();
        QVERIFY(!login->obscurePassword());
        login->togglePasswordVisibility();
        QVERIFY(login->obscurePassword());
    }

    void signOutLeavesOnlyWelcome()
    {
        // Starts signed in, so that the last check shows the sign-out really changed the fake's
        // session.
        auth->loggedIn = true;
        showSignIn();
        app->navigator()->open(Route::connectScreen);
        auto connect = open<ConnectScreen>();
        connect->signOut();
        // Welcome, sign-in and connect are all replaced by a single welcome route, leaving no
        // signed-in screen to go back to.
        QTRY_COMPARE(routes(), QList<Route>{Route::welcomeScreen});
        QCOMPARE(auth->logoutCalls, 1);
        QVERIFY(!auth->loggedIn);
    }
};

// Runs with a QCoreApplication only, so tests added here cannot use anything that needs a
// QGuiApplication.
QTEST_GUILESS_MAIN(TestOnboardingScreens)
#include "test_onboarding_screens.moc"
