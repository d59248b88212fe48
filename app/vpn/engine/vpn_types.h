#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

// The connection stages, in their fixed order.
enum class VPNStage {
    prepare,
    authorizing,
    connecting,
    authenticating,
    connected,
    disconnecting,
    disconnected,
    denied,
    error,
    unknown,
    // After the original values, which keep their numbers: the tunnel that was up is down while
    // OpenVPN restarts it by itself (a ping timeout); its connection time carries on.
    reconnecting,
};

QString toString(VPNStage stage);

// In progress: a start or a stop is under way. No stage yet is not in progress.
bool isConnecting(std::optional<VPNStage> stage);
bool isNotInProgress(std::optional<VPNStage> stage);
// A drop from one of these counts as a failure.
bool wasActive(VPNStage stage);
// Stages that trigger the reconnect policy.
bool isDropStage(VPNStage stage);

// A tunnel of this system that was already up when the engine started (left up by an earlier
// run): its configuration's name and, when its log tells, the moment it last came up.
struct FoundTunnel {
    QString configName;
    std::optional<QDateTime> upSince;
    friend bool operator==(const FoundTunnel&, const FoundTunnel&) = default;
};

// Traffic figures; only an engine that reports traffic fills them. The engine gives the byte
// counts (cumulative, from zero again after OpenVPN restarts the tunnel), the VPN service the
// rates.
struct VpnStatus {
    quint64 bytesIn = 0;
    quint64 bytesOut = 0;
    std::chrono::seconds connectedFor{0};
    // Bytes per second since the previous report.
    double downloadRate = 0;
    double uploadRate = 0;
};
