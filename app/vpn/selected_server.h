#pragma once

#include "models/vpn_server_model.h"

#include <QList>
#include <QObject>
#include <optional>

// The server the power button and the tray connect to. Start-up owns the run's one, so the
// choice outlives a scene that is closed and loaded again, and the user's pick is kept by id in
// the preferences for the next start. It chooses from the catalogue it was last given: the
// server wanted before when it is still listed, else the first one the account can use.
class SelectedServer : public QObject {
    Q_OBJECT
public:
    explicit SelectedServer(QObject* parent = nullptr);

    const std::optional<VpnServerModel>& server() const { return m_server; }
    const QList<VpnServerModel>& catalogue() const { return m_catalogue; }

    // A catalogue just loaded.
    void setCatalogue(const QList<VpnServerModel>& servers);
    // Whether the account may use premium servers; an automatic choice follows it.
    void setAccess(bool hasAccess);
    // The user's pick: selected and kept for the next start.
    void select(const VpnServerModel& server);
    // A tunnel found up at start was started for this server: it is the one to show.
    void preferId(const QString& id);

    // The preference the user's pick is kept under.
    static QString preferenceKey();

signals:
    void changed();

private:
    void choose();
    void setServer(std::optional<VpnServerModel> server);

    std::optional<VpnServerModel> m_server;
    QList<VpnServerModel> m_catalogue;
    // The id wanted when a catalogue lists it: the user's last pick or the adopted tunnel's.
    QString m_wantedId;
    bool m_hasAccess = false;
};
