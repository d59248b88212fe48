#pragma once

#include "screens/foundation/my_app.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <optional>

// Base of the screens' controllers. A view creates its controller as a child, so the controller
// ends with the page; it finds the root of its scene when the view is complete. Tests hand it a
// root of their own instead.
class ScreenController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

public:
    explicit ScreenController(QObject* parent = nullptr);

    void setApp(MyApp* app) { m_app = app; }
    MyApp* app() const { return m_app; }

    void classBegin() override {}
    void componentComplete() override;

protected:
    // Called once the root is known (from the view, or at once in tests that call it).
    virtual void opened() {}
    // The message bar, when the root is there.
    void showMessage(const QString& text, MessageQueue::Style style = MessageQueue::Style::standard);
    Navigator* navigator() const { return m_app ? m_app->navigator() : nullptr; }
    // The scene's texts; the application's until the root is known.
    AppLocalizations& texts() const;
    // Ends the session (`SessionEnder`: `signingOut`, the screen's own account call already under
    // way, then the tunnel down), then leaves the welcome screen alone on the stack. Both happen
    // even when the screen went meanwhile; the stack only while its scene lasts.
    QCoro::Task<> endSession(std::optional<QCoro::Task<>> signingOut);

private:
    QPointer<MyApp> m_app;
};
