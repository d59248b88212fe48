#pragma once

#include "models/vpn_server_model.h"
#include "screens/foundation/screen_controller.h"
#include "services/app_updater.h"
#include "services/server_catalog_service.h"
#include "vpn/engine/vpn_types.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

class ConfigFailure;
class QTimer;
class VpnConnection;
class VpnService;

// How close the end of the free time is, for the expiry banner.
enum class _ExpiryUrgency { ended, soon };

struct _ExpiryWarning {
    _ExpiryUrgency urgency;
    int hours; // whole hours left; 0 once ended
    friend bool operator==(const _ExpiryWarning&, const _ExpiryWarning&) = default;
};

// The signed-in user's main screen: the power button and its status, the server picker, the
// account banners, the update card and the side menu with sign-out. The view only draws this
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

    // The server chip and the picker.
    Q_PROPERTY(QString serverFlag READ serverFlag NOTIFY serversChanged)
    Q_PROPERTY(QString serverCountry READ serverCountry NOTIFY serversChanged)
    // The chip's accessible name: which server is selected.
    Q_PROPERTY(QString serverChipName READ serverChipName NOTIFY serversChanged)
    // One map per server: flag, country, locked, selected, and description (its state, for a
    // screen reader).
    Q_PROPERTY(QVariantList serverRows READ serverRows NOTIFY serversChanged)
    Q_PROPERTY(QString catalogEmptyMessage READ _catalogEmptyMessage NOTIFY serversChanged)
    Q_PROPERTY(bool retryingCatalog READ retryingCatalog NOTIFY serversChanged)
    Q_PROPERTY(bool pickerOpen READ pickerOpen NOTIFY pickerOpenChanged)
    // The selected server's row in serverRows, else 0: where the sheet opens.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY serversChanged)

    // The account side.
    Q_PROPERTY(QString menuName READ menuName NOTIFY accountChanged)
    Q_PROPERTY(QString planLabel READ planLabel NOTIFY accountChanged)
    // The subscription could not be read: the plan label says so and the menu offers Retry.
    Q_PROPERTY(bool accountLoadFailed READ accountLoadFailed NOTIFY accountChanged)
    Q_PROPERTY(bool hasAccess READ hasAccess NOTIFY accountChanged)
    // "" without a warning, else "ended" or "soon".
    Q_PROPERTY(QString expiryUrgency READ expiryUrgency NOTIFY accountChanged)
    Q_PROPERTY(QString expiryBody READ expiryBody NOTIFY accountChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateChanged)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY updateChanged)
    Q_PROPERTY(QString updateBody READ updateBody NOTIFY updateChanged)
    Q_PROPERTY(bool installingUpdate READ installingUpdate NOTIFY updateChanged)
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
    QString durationText() const { return _durationText; }
    QString downloadSpeed() const { return _downloadSpeed; }
    QString uploadSpeed() const { return _uploadSpeed; }
    bool showsTraffic() const;
    QString powerActionName() const;
    QString powerStateText() const;

    QString serverFlag() const;
    QString serverCountry() const;
    QString serverChipName() const;
    QVariantList serverRows() const;
    int selectedRow() const;
    QString _catalogEmptyMessage() const;
    bool retryingCatalog() const { return _retryingCatalog; }
    bool pickerOpen() const { return m_pickerOpen; }
    std::optional<VpnServerModel> selectedServer() const;
    QList<VpnServerModel> servers() const { return _servers; }

    QString menuName() const;
    QString planLabel() const;
    bool accountLoadFailed() const { return _plan.kind == _PlanShown::Kind::unreadable; }
    bool hasAccess() const { return _hasAccess; }
    std::optional<_ExpiryWarning> expiryWarning() const { return _expiryWarning; }
    QString expiryUrgency() const;
    QString expiryBody() const;
    bool updateAvailable() const { return _availableRelease.has_value(); }
    QString updateTitle() const;
    QString updateBody() const;
    bool installingUpdate() const { return _installingUpdate; }
    bool menuOpen() const { return m_menuOpen; }

    bool windowShown() const { return m_windowShown; }
    void setWindowShown(bool shown);
    bool ringTurning() const { return m_windowShown; }
    bool ringsPulsing() const { return m_windowShown && (isConnected() || isConnecting()); }

    // The power button: connects, or stops a tunnel that is up or being retried.
    Q_INVOKABLE void _toggleConnection();
    Q_INVOKABLE void _showServerPicker();
    Q_INVOKABLE void closeServerPicker();
    // A row of the picker, locked or not.
    Q_INVOKABLE void selectServer(int index);
    Q_INVOKABLE void _retryServerCatalog();
    // The update card's button: installs here, else opens the download page.
    Q_INVOKABLE void _installUpdate();

    Q_INVOKABLE void openMenu();
    Q_INVOKABLE void closeMenu();
    // The side menu's entries that lead somewhere, and the expiry banner's "See plans".
    Q_INVOKABLE void retryAccount();
    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void openSubscribe();
    Q_INVOKABLE void openProxySubscription();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void signOut();

    // Opens `route` on top; once it closes, the account is read again (it may have changed there).
    QCoro::Task<> openThenReloadAccount(Navigator::Route route);

    QString _failureText(const std::optional<ConfigFailure>& failure) const;
    QString _freeTimeLabel(const QDateTime& end) const;
    // The picker's order: by country name as the chosen language sorts it (rows are picked by
    // their place in this list, servers kept by id).
    QList<VpnServerModel> _serversInListOrder() const;
    std::optional<_ExpiryWarning> _warningFor(const std::optional<QDateTime>& end) const;
    static QString formatDuration(qint64 seconds);

signals:
    void connectionChanged();
    void statusChanged();
    void durationChanged();
    void serversChanged();
    void pickerOpenChanged();
    void accountChanged();
    void updateChanged();
    void menuOpenChanged();
    void animationChanged();

protected:
    void opened() override;

private:
    QCoro::Task<> _initVpnService();
    QCoro::Task<> _requestNotificationPermission();
    QCoro::Task<> _loadSubscription();
    QCoro::Task<> _loadServerCatalog();
    QCoro::Task<> _retryCatalog();
    QCoro::Task<> _checkForUpdate();
    QCoro::Task<> _install(PublishedRelease release);
    void _attachListeners();
    void _detachListeners();
    void _showTraffic(const VpnStatus& status);
    void _onStage(VPNStage stage);
    void _onConnectionState();
    void _showError(const QString& text);
    void _startTimer();
    void _tick();
    void _resetFigures();
    void _setAccess(bool hasAccess);
    VpnService* vpn() const;
    VpnConnection* connection() const;
    QDateTime now() const;

    std::optional<QString> _engineError;
    QList<VpnServerModel> _servers;
    ServerCatalogSource _catalogSource = ServerCatalogSource::noBackend;
    bool _catalogLoaded = false;
    bool _retryingCatalog = false;
    QString _downloadSpeed = QStringLiteral("0.0");
    QString _uploadSpeed = QStringLiteral("0.0");
    QString _durationText = QStringLiteral("00:00:00");
    QTimer* m_durationTimer;

    std::optional<QString> _userName;
    std::optional<QString> _userEmail;
    // What the menu's plan line names, kept apart from its words so that they follow the language.
    struct _PlanShown {
        enum class Kind { unknown, unreadable, freeTier, freeTime, named };
        Kind kind = Kind::unknown;
        QString name;
        QDateTime freeTimeEnd;
    };
    _PlanShown _plan;
    bool _hasAccess = false;
    std::optional<_ExpiryWarning> _expiryWarning;
    std::optional<PublishedRelease> _availableRelease;
    std::optional<QString> _installedVersion;
    bool _installingUpdate = false;

    bool m_pickerOpen = false;
    bool m_menuOpen = false;
    bool m_windowShown = true;
    // To the service's stages, notices and end, from initialisation until the service is disposed.
    std::vector<QMetaObject::Connection> m_serviceConnections;
    bool m_signingOut = false;
};
