#pragma once

#include "account_banner.h"
#include "models/vpn_server_model.h"
#include "screens/foundation/screen_controller.h"
#include "server_picker.h"
#include "vpn/engine/vpn_types.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

class ConfigFailure;
class QTimer;
class VpnConnection;
class VpnService;

// The signed-in user's main screen: the power button and its status, and the side menu with
// sign-out. The server picker, the account banner and the update card have controllers of their
// own, made by their views; the screen is handed the two it needs. The view only draws this
// state and forwards taps.
class ConnectScreen : public ScreenController {
    Q_OBJECT
    QML_NAMED_ELEMENT(ConnectScreenController)

    // The connection, as the run's connection object tells it: up (or being taken down), and a
    // start, a stop or a reconnect under way.
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY connectionChanged)
    Q_PROPERTY(bool isConnecting READ isConnecting NOTIFY connectionChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationChanged)
    Q_PROPERTY(QString downloadSpeed READ downloadSpeed NOTIFY durationChanged)
    Q_PROPERTY(QString uploadSpeed READ uploadSpeed NOTIFY durationChanged)
    Q_PROPERTY(bool showsTraffic READ showsTraffic NOTIFY statusChanged)
    // What a screen reader says of the power button: what a press does, and the connection's
    // state with the server it is for.
    Q_PROPERTY(QString powerActionName READ powerActionName NOTIFY statusChanged)
    Q_PROPERTY(QString powerStateText READ powerStateText NOTIFY statusChanged)

    // The cards the screen works with: the picker (the power button names why nothing can be
    // picked) and the account (read again when a page opened from the menu closes).
    Q_PROPERTY(ServerPicker* picker READ picker WRITE setPicker NOTIFY cardsChanged)
    Q_PROPERTY(AccountBanner* account READ account WRITE setAccount NOTIFY cardsChanged)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged)

    // Whether anybody can see the window; the view binds it, tests set it. Nothing animates
    // while it is false.
    Q_PROPERTY(bool windowShown READ windowShown WRITE setWindowShown NOTIFY animationChanged)
    Q_PROPERTY(bool ringTurning READ ringTurning NOTIFY animationChanged)
    Q_PROPERTY(bool ringsPulsing READ ringsPulsing NOTIFY animationChanged)

public:
    explicit ConnectScreen(QObject* parent = nullptr);
    ~ConnectScreen() override;

    bool isConnected() const;
    bool isConnecting() const;
    QString statusText() const;
    QString durationText() const { return m_durationText; }
    QString downloadSpeed() const { return m_downloadSpeed; }
    QString uploadSpeed() const { return m_uploadSpeed; }
    bool showsTraffic() const;
    QString powerActionName() const;
    QString powerStateText() const;

    std::optional<VpnServerModel> selectedServer() const;
    ServerPicker* picker() const { return m_picker; }
    void setPicker(ServerPicker* picker);
    AccountBanner* account() const { return m_account; }
    void setAccount(AccountBanner* account);

    bool menuOpen() const { return m_menuOpen; }

    bool windowShown() const { return m_windowShown; }
    void setWindowShown(bool shown);
    bool ringTurning() const { return m_windowShown; }
    bool ringsPulsing() const { return m_windowShown && (isConnected() || isConnecting()); }

    // The power button: connects, or stops a tunnel that is up or being retried.
    Q_INVOKABLE void toggleConnection();

    Q_INVOKABLE void openMenu();
    Q_INVOKABLE void closeMenu();
    // The side menu's entries that lead somewhere, and the expiry banner's "See plans".
    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void openSubscribe();
    Q_INVOKABLE void openProxySubscription();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void signOut();

    // Opens `route` on top; once it closes, the account is read again (it may have changed there).
    QCoro::Task<> openThenReloadAccount(Navigator::Route route);

    QString _failureText(const std::optional<ConfigFailure>& failure) const;
    static QString formatDuration(qint64 seconds);

signals:
    void connectionChanged();
    void statusChanged();
    void durationChanged();
    void cardsChanged();
    void menuOpenChanged();
    void animationChanged();

protected:
    void opened() override;

private:
    QCoro::Task<> _initVpnService();
    QCoro::Task<> _requestNotificationPermission();
    void _attachListeners();
    void _detachListeners();
    void _showTraffic(const VpnStatus& status);
    void _onStage(VPNStage stage);
    void _onConnectionState();
    void _showError(const QString& text);
    void _startTimer();
    void _tick();
    void _resetFigures();
    VpnService* vpn() const;
    VpnConnection* connection() const;
    QDateTime now() const;

    std::optional<QString> m_engineError;
    QString m_downloadSpeed;
    QString m_uploadSpeed;
    QString m_durationText;
    QTimer* m_durationTimer;
    QPointer<ServerPicker> m_picker;
    QPointer<AccountBanner> m_account;

    bool m_menuOpen = false;
    bool m_windowShown = true;
    // To the service's stages, notices and end, from initialisation until the service is disposed.
    std::vector<QMetaObject::Connection> m_serviceConnections;
    bool m_signingOut = false;
};
