#pragma once

#include "screens/foundation/screen_controller.h"

// The first screen of a user who is not signed in. It holds no state; its taps lead to sign-in.
class WelcomeScreen : public ScreenController {
    Q_OBJECT
    QML_NAMED_ELEMENT(WelcomeScreenController)

public:
    explicit WelcomeScreen(QObject* parent = nullptr);

    // The button and the "Sign in" line: sign-in on top of this screen.
    Q_INVOKABLE void openSignIn();
};
