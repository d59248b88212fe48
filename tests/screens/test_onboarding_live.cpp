// The way a newcomer goes through the demo, with the real services against the local control
// plane: sign up, confirm the address through the mailed link, sign in, switch the language and
// reach the connect screen; a sign-up without confirmation goes on to the plans on sale; the
// next launch with the stored session goes straight past the welcome screen.
#include "l10n/app_localizations.h"
#include "screens/login/login_screen.h"
#include "screens/register/register_screen.h"
#include "screens/splash/splash_screen.h"
#include "service_test_support.h"
#include "services/auth_service.h"
#include "services/notification_service.h"
#include "startup.h"
#include "support/fixed_identity.h"

#include <QNetworkReply>
#include <QTest>
#include <memory>

using namespace service_test;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;

namespace {
// The client as the host starts it, against `server`.
std::unique_ptr<Startup> startedAgainst(ControlPlaneProcess& server, DeviceIdentityResolver* identity)
{
    StartupOptions options;
    options.resolver.downloadOrigin = server.origin();
    options.resolver.fallbackOrigin = server.origin();
    options.publicApiKey = server.publicKey();
    options.initializeNotifications = []() -> QCoro::Task<> { co_return; };
    options.identityResolver = identity;
    auto startup = std::make_unique<Startup>(options);
    await(startup->run());
    return startup;
}

template <typename Screen> std::unique_ptr<Screen> opened(MyApp& app)
{
    auto screen = std::make_unique<Screen>();
    screen->setApp(&app);
    screen->componentComplete();
    return screen;
}

// Welcome, sign-in and registration on the stack, and the account step sent.
std::unique_ptr<RegisterScreen> signUp(MyApp& app, const QString& email, const QString& password)
{
    app.navigator()->clearAndPush(Route::welcomeScreen);
    app.navigator()->open(Route::loginScreen);
    app.navigator()->open(Route::registerScreen);
    auto registration = opened<RegisterScreen>(app);
    registration->setName(u"New Comer"_s);
    registration->setEmail(email);
    registration->setPassword(password);
    registration->handleRegister();
    return registration;
}

QString shownMessage(MyApp& app)
{
    return app.messages()->showing() ? app.messages()->text() : QString();
}
} // namespace

class TestOnboardingLive : public QObject {
    Q_OBJECT

    std::unique_ptr<ControlPlaneProcess> m_confirming;
    std::unique_ptr<ControlPlaneProcess> m_open;
    std::unique_ptr<FakeMachine> m_machine;
    FixedIdentity m_identity{u"onboarding-device"_s};
    AppLocalizations* m_texts = nullptr;

    std::unique_ptr<MyApp> rootFor(Startup& startup)
    {
        MyApp::Options options;
        options.splashWait = 20ms;
        options.texts = m_texts;
        auto app = std::make_unique<MyApp>(ScreenServices{startup.authService(), startup.subscriptionService()}, options);
        return app;
    }

private slots:
    void initTestCase()
    {
        m_confirming = std::make_unique<ControlPlaneProcess>(
            QStringList{u"--confirm-signups"_s, u"--pbkdf2-iterations"_s, u"1000"_s});
        m_open = std::make_unique<ControlPlaneProcess>(QStringList{u"--pbkdf2-iterations"_s, u"1000"_s});
        QVERIFY(started(m_confirming));
        QVERIFY(started(m_open));
    }

    void init()
    {
        NotificationService::resetForTests();
        m_machine = std::make_unique<FakeMachine>();
        m_confirming->reset();
        m_open->reset();
        m_texts = new AppLocalizations(u"zh"_s);
    }

    void cleanup()
    {
        delete m_texts;
        m_machine.reset();
    }

    void signUpConfirmSignInAndSwitchLanguage()
    {
        const QString email = u"newcomer@tolvarin.test"_s;
        const QString password = u"long-enough-1"_s;
        auto startup = startedAgainst(*m_confirming, &m_identity);
        auto app = rootFor(*startup);
        auto registration = signUp(*app, email, password);
        QTRY_VERIFY_WITH_TIMEOUT(registration->awaitingConfirmation(), 10000);
        QCOMPARE(registration->confirmationEmail(), email);
        QCOMPARE(registration->step(), 0);

        // The control plane "mailed" one confirmation link to the address.
        const QJsonArray mails = m_confirming->test("GET", u"/__test/mails"_s).toObject().value(u"mails"_s).toArray();
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails[0].toObject().value(u"to"_s).toString(), email);
        const QUrl link(mails[0].toObject().value(u"link"_s).toString());
        QVERIFY(link.isValid() && link.host() == u"127.0.0.1"_s);

        registration->goToLogin();
        registration.reset();
        QCOMPARE(app->navigator()->routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen}));

        // Before the link is opened, sign-in is refused and the user stays where they are.
        auto login = opened<LoginScreen>(*app);
        QCOMPARE(login->email(), email); // handed over by the sign-up
        login->setEmail(u"  "_s + email + u" "_s);
        login->setPassword(password);
        login->signIn();
        QTRY_VERIFY_WITH_TIMEOUT(!login->signingIn(), 10000);
        QVERIFY(!shownMessage(*app).isEmpty());
        QCOMPARE(app->navigator()->routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen}));
        QVERIFY(login->offerResend());

        // The user opens the link, as a browser would.
        QNetworkAccessManager browser;
        browser.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(browser.get(QNetworkRequest(link)));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->error(), QNetworkReply::NoError);

        login->signIn();
        QTRY_COMPARE_WITH_TIMEOUT(app->navigator()->routes(),
                                  (QList<Route>{Route::welcomeScreen, Route::loginScreen, Route::connectScreen}), 10000);

        QCOMPARE(app->locale(), u"zh"_s);
        const QString chineseTitle = m_texts->loginTitle();
        app->toggleLocale();
        QCOMPARE(app->locale(), u"en"_s);
        QCOMPARE(m_texts->loginTitle(), u"Sign In"_s);
        QVERIFY(chineseTitle != m_texts->loginTitle());

        // The next launch finds the stored session and shows the connect screen alone.
        login.reset();
        app.reset();
        auto relaunch = rootFor(*startup);
        relaunch->navigator()->restart();
        auto splash = opened<SplashScreen>(*relaunch);
        QTRY_COMPARE_WITH_TIMEOUT(relaunch->navigator()->routes(), QList<Route>{Route::connectScreen}, 10000);
    }

    void signUpWithoutConfirmationReachesThePlansOnSale()
    {
        auto startup = startedAgainst(*m_open, &m_identity);
        auto app = rootFor(*startup);
        auto registration = signUp(*app, u"open-door@tolvarin.test"_s, u"long-enough-1"_s);
        QTRY_COMPARE_WITH_TIMEOUT(registration->step(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!registration->loadingPlans(), 10000);
        QVERIFY(registration->plans()->rowCount() > 1);
        QVERIFY(registration->hasSelection());

        // Going on with the free plan needs no purchase.
        registration->skip();
        QTRY_COMPARE_WITH_TIMEOUT(app->navigator()->routes(), QList<Route>{Route::connectScreen}, 10000);
        QVERIFY(await(startup->authService()->isLoggedIn()));
    }
};

QTEST_GUILESS_MAIN(TestOnboardingLive)
#include "test_onboarding_live.moc"
