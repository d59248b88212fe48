#include "connect_screen.h"

#include "services/auth_service.h"
#include "utilities/launch.h"

ConnectScreen::ConnectScreen(QObject* parent)
    : ScreenController(parent)
{
}

void ConnectScreen::signOut()
{
    if (m_signingOut)
        return;
    launch(_signOut());
}

QCoro::Task<> ConnectScreen::_signOut()
{
    QPointer self(this);
    m_signingOut = true;
    emit signingOutChanged();
    if (AuthApi* auth = app() ? app()->auth() : nullptr) {
        co_await auth->logout();
        if (!self)
            co_return;
    }
    m_signingOut = false;
    emit signingOutChanged();
    if (navigator())
        navigator()->clearAndPush(Navigator::Route::welcomeScreen);
}
