/*
 * Waits for the configured time, then replaces its own route according to the stored login;
 * without an auth service the welcome screen follows.
 */
#include "splash_screen.h"

#include "services/auth_service.h"
#include "utilities/launch.h"

#include <QCoroTimer>

SplashScreen::SplashScreen(QObject* parent)
    : ScreenController(parent)
{
}

void SplashScreen::opened()
{
    launch(_route());
}

QCoro::Task<> SplashScreen::_route()
{
    QPointer self(this);
    co_await QCoro::sleepFor(app() ? app()->options().splashWait : MyApp::Options{}.splashWait);
    // Both the screen and the application may have gone during the wait.
    if (!self || !app())
        co_return;
    bool signedIn = false;
    if (AuthApi* auth = app()->auth()) {
        signedIn = co_await auth->isLoggedIn();
        if (!self)
            co_return;
    }
    navigator()->replace(signedIn ? Navigator::Route::connectScreen : Navigator::Route::welcomeScreen);
}
