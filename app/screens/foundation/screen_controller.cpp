#include "screens/foundation/screen_controller.h"

#include "utilities/vpn_service.h"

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

QCoro::Task<> ScreenController::endSession(std::function<QCoro::Task<>()> signOut)
{
    QPointer self(this);
    // Held apart from the screen: the scene may close while the session ends.
    QPointer<VpnService> vpn = m_app ? m_app->vpn() : nullptr;
    QPointer<Navigator> stack = navigator();
    co_await signOut();
    if (vpn)
        co_await vpn->dispose();
    // Only the welcome screen: the first screen of the stack may be the connect screen.
    if (self && stack)
        stack->clearAndPush(Navigator::Route::welcomeScreen);
}
