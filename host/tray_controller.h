#pragma once

#include "vpn/vpn_connection.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

class AppLocalizations;
class QAction;
class QMenu;
class QSystemTrayIcon;

// The tray icon and its menu, bound to the run's connection like the window: the icon shows the
// state's group, the tooltip the window's status text and the server in the chosen language (and
// the rates while connected, when the engine reports traffic); the menu names the server and offers Connect/Disconnect under the power button's rules, Show
// window and Quit.
class TrayController : public QObject {
    Q_OBJECT
public:
    enum class StageGroup { off, connecting, on, error };
    Q_ENUM(StageGroup)

    TrayController(VpnConnection* connection, AppLocalizations* texts, QObject* parent = nullptr);
    ~TrayController() override;

    static StageGroup groupOf(VpnConnection::State state);
    StageGroup stageGroup() const { return m_group; }
    QIcon iconFor(StageGroup group) const { return m_icons.at(std::size_t(group)); }

    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QMenu* menu() const { return m_menu.get(); }
    QAction* serverAction() const { return m_serverAction; }
    QAction* connectionAction() const { return m_connectionAction; }
    QAction* showWindowAction() const { return m_showWindowAction; }
    QAction* quitAction() const { return m_quitAction; }

    // The menu's Connect/Disconnect: the power button's tap.
    void toggleConnection();

signals:
    void showWindowRequested();
    void quitRequested();

private:
    void refresh();

    QPointer<VpnConnection> m_connection;
    AppLocalizations* m_texts;
    std::array<QIcon, 4> m_icons;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_trayIcon;
    QAction* m_serverAction;
    QAction* m_connectionAction;
    QAction* m_showWindowAction;
    QAction* m_quitAction;
    StageGroup m_group = StageGroup::off;
};
