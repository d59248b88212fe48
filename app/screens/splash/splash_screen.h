#pragma once

#include "screens/foundation/screen_controller.h"

#include <QCoroTask>

// The root's first screen: waits a moment, asks whether a session is stored, and gives way to
// the connect screen or the welcome screen. It cannot be returned to.
class SplashScreen : public ScreenController {
    Q_OBJECT
    QML_NAMED_ELEMENT(SplashScreenController)

public:
    explicit SplashScreen(QObject* parent = nullptr);

protected:
    void opened() override;

private:
    QCoro::Task<> _route();
};
