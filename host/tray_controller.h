#pragma once

#include "utilities/vpn_types.h"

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
class SelectedServer;
class VpnService;

// The tray icon and its menu. The icon shows the stage group; the menu names the selected
// server and offers Connect/Disconnect under the power button's rules, Show window and Quit.
class TrayController : public QObject {
    Q_OBJECT
public:
    enum class StageGroup { off, connecting, on, error };
    Q_ENUM(StageGroup)

    TrayController(VpnService* vpn, SelectedServer* selected, AppLocalizations* texts, QObject* parent = nullptr);
    ~TrayController() override;

    static StageGroup groupOf(std::optional<VPNStage> stage);
    StageGroup stageGroup() const { return m_group; }
    QIcon iconFor(StageGroup group) const { return m_icons.at(std::size_t(group)); }

    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QMenu* menu() const { return m_menu.get(); }
    QAction* serverAction() const { return m_serverAction; }
    QAction* connectionAction() const { return m_connectionAction; }
    QAction* showWindowAction() const { return m_showWindowAction; }
    QAction* quitAction() const { return m_quitAction; }

    // The menu's Connect/Disconnect: nothing while a connect or disconnect is under way,
    // disconnect while connected, else connect to the selected server when there is one
    // (starting the engine first when nothing has yet).
    void toggleConnection();

signals:
    void showWindowRequested();
    void quitRequested();

private:
    void refresh();

    QPointer<VpnService> m_vpn;
    QPointer<SelectedServer> m_selected;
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
