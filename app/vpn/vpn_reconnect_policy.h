#pragma once

#include "vpn/engine/vpn_types.h"

#include <QString>
#include <chrono>

// What to do after a drop or when the network returns.
enum class ReconnectDecision {
    retry,          // try again after the plan's delay
    giveUp,         // the policy is not active: do nothing
    exhausted,      // the attempts are used up: tell the user
    waitForNetwork, // no usable network: wait for it to return
};

QString toString(ReconnectDecision decision);

struct ReconnectPlan {
    ReconnectDecision decision = ReconnectDecision::giveUp;
    std::chrono::milliseconds delay{0};
    int attempt = 0; // the attempt the plan is about; 0 with giveUp and exhausted

    // "ReconnectPlan(<decision>, delay=<whole seconds>s, attempt=<n>)"
    QString toString() const;
    friend bool operator==(const ReconnectPlan&, const ReconnectPlan&) = default;
};

// Decides whether and when the VPN service tries again after the tunnel dropped or the network
// came back. No timers and no I/O: the service carries the plans out.
class VpnReconnectPolicy {
public:
    struct Options {
        int maxAttempts = 5;
        std::chrono::milliseconds baseDelay{1000};
        std::chrono::milliseconds maxDelay{30000};
        // A tunnel connected this long has recovered: the next drop starts a fresh count.
        std::chrono::milliseconds freshCountAfter{60000};
    };

    VpnReconnectPolicy() = default;
    explicit VpnReconnectPolicy(Options options)
        : m_options(options)
    {
    }

    int maxAttempts() const { return m_options.maxAttempts; }
    std::chrono::milliseconds baseDelay() const { return m_options.baseDelay; }
    std::chrono::milliseconds maxDelay() const { return m_options.maxDelay; }
    std::chrono::milliseconds freshCountAfter() const { return m_options.freshCountAfter; }
    // Attempts planned since the user last asked to connect.
    int attempts() const { return m_attempts; }
    bool active() const { return m_active; }

    void onConnectRequested();
    // The user disconnected, or the service is torn down.
    void onUserDisconnect();

    // The tunnel has stayed connected for freshCountAfter: the attempts start again from 0.
    void onStayedConnected();

    // `stage` is the stage the service just entered. Coming up alone leaves the count alone:
    // only staying up (onStayedConnected) or a new connect request resets it.
    ReconnectPlan planAfterDrop(bool networkAvailable, VPNStage stage);
    ReconnectPlan planAfterNetworkRestored();

    // baseDelay × 2^(attempt − 1), within zero and maxDelay; zero below attempt 1.
    std::chrono::milliseconds delayFor(int attempt) const;

private:
    Options m_options;
    int m_attempts = 0;
    bool m_active = false;
};
