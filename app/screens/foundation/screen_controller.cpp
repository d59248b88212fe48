#include "screens/foundation/screen_controller.h"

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
