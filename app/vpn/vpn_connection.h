#pragma once

#include "vpn/selected_server.h"
#include "vpn/vpn_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <optional>

class AppLocalizations;

// The connection as the window and the tray show it: one state made from the VPN service's
// stage, its attempts and reconnect plans and the user's last tap, and the server it is for.
// The connect screen and the tray bind to it and keep no copy of their own.
class VpnConnection : public QObject {
    Q_OBJECT
public:
    enum class State {
        idle,          // nothing up and nothing wanted
        connecting,    // a start the user asked for: the profile request, then OpenVPN starting
        authorizing,   // waiting for the administrator's permission to start OpenVPN
        connected,     // the tunnel is up
        reconnecting,  // the tunnel dropped; OpenVPN restarts it, or the service is about to try again or
                       // waits for the network
        disconnecting, // a stop the user asked for is under way
        denied,        // the VPN permission was refused
        failed,        // the last attempt failed or the retries ran out; the next tap clears it
    };
    Q_ENUM(State)

    // What the state is made of.
    struct Inputs {
        std::optional<VPNStage> stage;
        bool wantConnected = false;
        VpnService::Attempt attempt = VpnService::Attempt::none;
        bool reconnectPending = false;
        bool waitingForNetwork = false;
        bool refused = false;         // the service holds a profile refusal
        bool stopping = false;        // the user asked to stop a tunnel that is up
        bool failureReported = false; // an error or a denial was reported and not cleared since
    };
    static State stateFor(const Inputs& inputs);
    // The status line's text for a state, the same in the window and the tray.
    static QString statusText(State state, const AppLocalizations& texts);

    // What a tap on the power button (or the tray's entry) did.
    enum class Tap { ignored, stopping, connecting, noServer };

    VpnConnection(VpnService* service, SelectedServer* selection, QObject* parent = nullptr);

    State state() const { return m_state; }
    // A start or a stop is under way: taps are ignored.
    bool busy() const;
    // The power button's two looks: the tunnel is up (or being taken down), and a start, a stop
    // or a reconnect is under way.
    bool showsConnected() const { return m_state == State::connected || m_state == State::disconnecting; }
    bool showsConnecting() const { return busy() || m_state == State::reconnecting; }
    // When the tunnel came up; kept while OpenVPN restarts it, none while it is not up.
    std::optional<QDateTime> connectedSince() const;
    std::optional<VpnServerModel> server() const { return m_selection->server(); }
    VpnService* service() const { return m_service; }
    SelectedServer* selection() const { return m_selection; }

    // Stops a tunnel that is up or being retried; otherwise clears a failure and connects to the
    // selected server, starting the engine first when nothing has yet. Ignored while busy.
    Tap toggle();

signals:
    void stateChanged();
    void serverChanged();
    // The moment the tunnel came up is known, or known better (a found tunnel's log).
    void connectedSinceChanged();
    // The service refused the connect request itself (before any stage): its text.
    void connectFailed(const QString& error);

private:
    QCoro::Task<> connectTo(VpnServerModel server);
    void onStage(VPNStage stage);
    void onActivity();
    void update();

    QPointer<VpnService> m_service;
    SelectedServer* m_selection;
    State m_state = State::idle;
    std::optional<QDateTime> m_connectedSince;
    // Between a tap and the moment the service takes the request (the engine may start first).
    bool m_starting = false;
    bool m_stopping = false;
    bool m_failureReported = false;
};
