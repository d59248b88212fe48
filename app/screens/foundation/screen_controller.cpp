#include "screens/foundation/screen_controller.h"

#include "l10n/app_localizations.h"
#include "services/session_ender.h"

ScreenController::ScreenController(QObject* parent)
    : QObject(parent)
{
}

void ScreenController::componentComplete()
{
    if (!m_app)
        m_app = MyApp::of(this);
    opened();
}

void ScreenController::showMessage(const QString& text, MessageQueue::Style style)
{
    if (m_app)
        m_app->messages()->show(text, style);
}

QCoro::Task<> ScreenController::endSession(std::optional<QCoro::Task<>> signingOut)
{
    // Held apart from the screen, which may go while the session ends, as may the whole scene.
    QPointer<Navigator> stack = navigator();
    co_await SessionEnder::end(std::move(signingOut), m_app ? m_app->vpn() : nullptr);
    // Only the welcome screen, whatever is on top by now: the first screen of the stack may be
    // the connect screen, which a signed-out user must not be left on.
    if (stack)
        stack->clearAndPush(Navigator::Route::welcomeScreen);
}

AppLocalizations& ScreenController::texts() const
{
    return m_app ? *m_app->texts() : *AppLocalizations::instance();
}
