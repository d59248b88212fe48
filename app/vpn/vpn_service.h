#pragma once

#include "models/vpn_server_model.h"
#include "platform/reachability_monitor.h"
#include "vpn/engine/vpn_engine.h"
#include "vpn/engine/vpn_types.h"
#include "vpn/profile_issuer.h"
#include "vpn/traffic_rates.h"
#include "vpn/vpn_reconnect_policy.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QTimer;

// Raised by VpnService::connect before the engine is ready.
class VpnServiceStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The connection controller: the one object through which the screens connect and disconnect.
// It owns the engine and the reconnect policy, keeps the issued profile for automatic
// attempts, and tells its observers about stages and notices through its signals, so the screens,
// the tray and the notices need no slot of their own in it.
class VpnService : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Makes the engine; empty: createVpnEngine.
        std::function<std::unique_ptr<VpnEngine>()> engineFactory;
        // Issues profiles and marks the device connected. Not owned; must outlive the service.
        ProfileIssuer* profileIssuer = nullptr;
        VpnReconnectPolicy::Options policy;
    };

    explicit VpnService(Options options, QObject* parent = nullptr);
    ~VpnService() override;

    // The one the composition root made; nullptr before that.
    static VpnService* instance();

    // Completes when the engine is ready; concurrent callers share one initialisation and
    // its failure.
    QCoro::Task<> initialize();
    // Completes after the profile was handed to the engine, or after a refusal was reported.
    // Raises VpnServiceStateError before initialize() succeeded.
    QCoro::Task<> connect(VpnServerModel server);
    void disconnect();
    QCoro::Task<> dispose();

    bool isInitialized() const { return m_isInitialized; }
    std::optional<VPNStage> stage() const { return m_stage; }
    bool isConnecting() const { return ::isConnecting(m_stage); }
    // False while an engine that never reports byte counts is in use; true before any engine.
    bool engineReportsTraffic() const;
    // The engine's latest figures with their rates while the tunnel is up; zero otherwise.
    const VpnStatus& status() const { return m_status; }
    const std::optional<ConfigFailure>& lastFailure() const { return m_lastFailure; }
    // The engine's sentence for the user from its latest error report; cleared when a connect
    // request starts and when the tunnel comes up.
    QString lastEngineMessage() const { return m_lastEngineMessage; }
    bool wantConnected() const { return m_wantConnected; }
    std::optional<VpnServerModel> server() const { return m_server; }
    int consecutiveFailures() const { return m_consecutiveFailures; }
    bool hasCachedConfig() const { return m_cachedConfig.has_value(); }
    bool reconnectPending() const { return m_reconnectTimer != nullptr; }
    // A drop found no network; the next attempt waits for it to return.
    bool waitingForNetwork() const { return m_waitingForNetwork; }
    // Which attempt is between its start and the engine's answer (profile request, hand-over).
    enum class Attempt { none, requested, automatic };
    Attempt attempt() const { return m_attempt; }
    // When the tunnel last came up (for a tunnel found at start, when its log says it did);
    // none while it is not up.
    std::optional<QDateTime> connectedSince() const { return m_connectedSince; }
    // The server a tunnel found at start was started for, when this machine remembers it.
    std::optional<QString> adoptedServerId() const { return m_adoptedServerId; }
    const VpnReconnectPolicy& policy() const { return m_policy; }
    VpnEngine* engine() const { return m_engine.data(); }
    // "Block traffic outside the VPN", for this engine and any made later.
    void setKillSwitch(const KillSwitchSetting& setting);
    // The kill switch holds while no tunnel is up: nothing reaches the network.
    bool blocksTrafficWithoutTunnel() const;

    // True when the profile runs out within five minutes (or already has); never without expiry.
    static bool isExpired(const IssuedConfig& config);

signals:
    // After the service's own reaction (its notices included), once per report.
    void stageChanged(VPNStage stage);
    // The reconnect notices.
    void messagePosted(const QString& message);
    // A profile request was refused; lastFailure() holds the same failure.
    void profileRefused(const ConfigFailure& failure);
    void lastEngineMessageChanged(const QString& message);
    // The engine reported its figures (about once a second while connected), or the tunnel went
    // down and they are zero again.
    void statusChanged(const VpnStatus& status);
    // attempt(), reconnectPending(), waitingForNetwork(), connectedSince() or the adopted
    // server changed.
    void activityChanged();
    // dispose() ran: the session that wanted a tunnel is over.
    void disposed();
    // blocksTrafficWithoutTunnel() may have changed.
    void trafficBlockChanged();

private:
    QCoro::Task<> _doInitialize();
    QCoro::Task<> _openTunnel(VpnServerModel server);
    void _handleStage(VPNStage stage, QString message);
    void _handleStatus(const VpnStatus& report);
    void _clearStatus();
    void _reactToStage(std::optional<VPNStage> previous, VPNStage next);
    void _scheduleReconnectAfterDrop(VPNStage stage);
    void _armReconnectTimer(const ReconnectPlan& plan);
    void _cancelReconnectTimerOnly();
    void _cancelReconnect();
    void _closeTunnel();
    // The retries ran out: says so, and stops whatever daemon the last attempt left.
    void _giveUp(const QString& notice);
    void _watchConnectivity();
    ReachabilityMonitor* _platformConnectivity();
    static bool _hasUsableTransport(const QStringList& transports);
    void _handleConnectivity(bool online);

    void _postMessage(const QString& message);
    void _postEngineNotice(const QString& textKey);
    void _setLastEngineMessage(const QString& message);
    void _setLastFailure(std::optional<ConfigFailure> failure);
    void _setAttempt(Attempt attempt);
    void _setWaitingForNetwork(bool waiting);
    // Takes over what the engine found up at start: when it came up and for which server.
    void _adoptFoundTunnel(const FoundTunnel& found);
    void _rememberServerOf(const VpnEngine& engine, const VpnProfile& profile, const QString& serverId);
    // Whether an attempt that began under `epoch` may still go on.
    bool _attemptStillWanted(quint64 epoch) const { return m_wantConnected && epoch == m_connectEpoch; }

    Options m_options;
    QPointer<VpnEngine> m_engine;
    KillSwitchSetting m_killSwitch;
    bool m_isInitialized = false;
    struct PendingInit;
    std::shared_ptr<PendingInit> m_pendingInit;
    std::optional<VPNStage> m_stage;
    VpnReconnectPolicy m_policy;
    QMetaObject::Connection m_connectivitySubscription;
    QTimer* m_reconnectTimer = nullptr;
    // Runs while the tunnel is connected; when it fires the reconnect count starts afresh.
    QTimer* m_stayedConnectedTimer = nullptr;
    std::optional<VpnServerModel> m_server;
    bool m_wantConnected = false;
    TrafficRates m_trafficRates;
    VpnStatus m_status;
    bool m_statusReported = false;
    std::optional<ConfigFailure> m_lastFailure;
    QString m_lastEngineMessage;
    QSet<QString> m_engineNoticesPosted; // catalogue keys, since the user's last connect
    int m_consecutiveFailures = 0;
    std::optional<IssuedConfig> m_cachedConfig;
    std::optional<QString> m_cachedServerId;
    bool m_lastOnline = true;
    // A drop found no network and the user was told the service would retry when it returns.
    bool m_waitingForNetwork = false;
    // Bumped by every connect request, disconnect and dispose: an attempt that began under an
    // older value is no longer wanted.
    quint64 m_connectEpoch = 0;
    Attempt m_attempt = Attempt::none;
    // Bumped whenever an attempt begins or is given up, so an attempt that ends late does not
    // clear a newer one's mark.
    quint64 m_attemptSerial = 0;
    // Error stages reported so far: an engine that failed a start reports one and returns.
    quint64 m_errorReports = 0;
    std::optional<QDateTime> m_connectedSince;
    std::optional<QString> m_adoptedServerId;
};
