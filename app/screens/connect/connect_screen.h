#pragma once

#include "screens/foundation/screen_controller.h"

#include <QCoroTask>

// The connect screen as far as the sign-in screens need it: its title and sign-out. The VPN
// controls and the account side come with their own work.
class ConnectScreen : public ScreenController {
    Q_OBJECT
    QML_NAMED_ELEMENT(ConnectScreenController)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)

public:
    explicit ConnectScreen(QObject* parent = nullptr);

    bool signingOut() const { return m_signingOut; }
    // Ends the session, then every screen gives way to the welcome screen.
    Q_INVOKABLE void signOut();

signals:
    void signingOutChanged();

private:
    QCoro::Task<> _signOut();

    bool m_signingOut = false;
};
