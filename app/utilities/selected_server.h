#pragma once

#include "models/vpn_server_model.h"

#include <QObject>
#include <optional>

// The server the user picked: the one the power button and the tray connect to. Start-up owns
// the run's one, so the choice outlives a scene that is closed and loaded again.
class SelectedServer : public QObject {
    Q_OBJECT
public:
    explicit SelectedServer(QObject* parent = nullptr);

    const std::optional<VpnServerModel>& server() const { return m_server; }
    void select(const VpnServerModel& server);
    void clear();

signals:
    void changed();

private:
    std::optional<VpnServerModel> m_server;
};
