#pragma once

#include "vpn/vpn_connection.h"

#include <QObject>
#include <QTimer>
#include <chrono>

// Posts "VPN Connected" and "VPN Disconnected" as the tunnel comes and goes, once per change,
// whether or not a window is open. A drop the service mends within the grace period posts
// nothing; one that lasts longer posts "VPN Disconnected", and the tunnel's return posts
// "VPN Connected" again.
class TunnelNotices : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds outageGrace{std::chrono::seconds(5)};
    };

    explicit TunnelNotices(VpnConnection* connection, QObject* parent = nullptr);
    TunnelNotices(VpnConnection* connection, Options options, QObject* parent = nullptr);

private:
    void onStateChanged();
    void postDisconnected();

    VpnConnection* m_connection;
    QTimer m_outage;
    // The server named by the last "VPN Connected"; none once "VPN Disconnected" followed it.
    std::optional<QString> m_announcedServer;
};
