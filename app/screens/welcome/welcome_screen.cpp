/*
 * Forwards the welcome screen's sign-in tap to the navigator, when one is set.
 */
#include "welcome_screen.h"

WelcomeScreen::WelcomeScreen(QObject* parent)
    : ScreenController(parent)
{
}

void WelcomeScreen::openSignIn()
{
    if (navigator())
        navigator()->openFrom(Navigator::Route::welcomeScreen, Navigator::Route::loginScreen);
}
