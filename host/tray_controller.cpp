/*
 * Keeps a tray icon and its menu in step with the VPN stage, the selected server and the interface
 * language. A change in any of the three leads to refresh(), which reads the current state again
 * instead of relying on what the signal carried, so the order of the signals does not matter.
 * Connect and Disconnect act on the service directly, while showing the window and quitting are
 * only emitted as signals for the owner to handle. Connecting runs as a coroutine that outlives
 * the click, so it holds its own copy of the server.
 */
#include "tray_controller.h"

#include "l10n/app_localizations.h"
#include "utilities/launch.h"
#include "utilities/selected_server.h"
#include "utilities/vpn_service.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

namespace {
// The connect screen starts the engine when it opens; a tray used before that starts it here.
QCoro::Task<> connectWhenReady(QPointer<VpnService> vpn, VpnServerModel server)
{
    co_await vpn->initialize();
    // The service may have been deleted during the wait; the QPointer is then null and there is
    // nothing left to connect.
    if (!vpn)
        co_return;
    co_await vpn->connect(std::move(server));
}

QIcon trayIconFrom(const QString& svg)
{
    QSvgRenderer renderer(svg);
    QIcon icon;
    // Drawn once per size from the vector source, so the desktop can pick a close match instead of
    // scaling one bitmap.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // A new pixmap has undefined contents, so it is cleared before anything is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // Painting has to end before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
} // namespace

// The icons stand in the order of StageGroup, because iconFor() uses the enum value as index: on
// is 2 and gives tray-on.svg. Reorder both together.
TrayController::TrayController(VpnService* vpn, SelectedServer* selected, AppLocalizations* texts, QObject* parent)
    : QObject(parent)
    , m_vpn(vpn)
    , m_selected(selected)
    , m_texts(texts)
    , m_icons{trayIconFrom(u":/tray/tray-off.svg"_s), trayIconFrom(u":/tray/tray-connecting.svg"_s),
              trayIconFrom(u":/tray/tray-on.svg"_s), trayIconFrom(u":/tray/tray-error.svg"_s)}
    , m_menu(std::make_unique<QMenu>())
    , m_trayIcon(new QSystemTrayIcon(this))
{
    // Actions start without text; the refresh() at the end of the constructor fills them in.
    m_serverAction = m_menu->addAction(QString());
    m_serverAction->setEnabled(false);
    m_menu->addSeparator();
    m_connectionAction = m_menu->addAction(QString(), this, &TrayController::toggleConnection);
    m_showWindowAction = m_menu->addAction(QString(), this, &TrayController::showWindowRequested);
    m_menu->addSeparator();
    m_quitAction = m_menu->addAction(QString(), this, &TrayController::quitRequested);
    // The tray icon does not take ownership of the menu; m_menu keeps it.
    m_trayIcon->setContextMenu(m_menu.get());

    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit showWindowRequested();
    });
    connect(vpn, &VpnService::stageChanged, this, &TrayController::refresh);
    connect(selected, &SelectedServer::changed, this, &TrayController::refresh);
    connect(texts, &AppLocalizations::languageChanged, this, &TrayController::refresh);
    refresh();
}

// Defined here because unique_ptr needs the complete QMenu type to delete it.
TrayController::~TrayController() = default;

TrayController::StageGroup TrayController::groupOf(std::optional<VPNStage> stage)
{
    if (!stage)
        return StageGroup::off;
    // There is no default case, so the compiler can warn when a new stage is not handled.
    // Disconnecting shares the connecting group, as both are passing states.
    switch (*stage) {
    case VPNStage::connected:
        return StageGroup::on;
    case VPNStage::denied:
    case VPNStage::error:
        return StageGroup::error;
    case VPNStage::prepare:
    case VPNStage::authorizing:
    case VPNStage::connecting:
    case VPNStage::authenticating:
    case VPNStage::disconnecting:
        return StageGroup::connecting;
    case VPNStage::disconnected:
    case VPNStage::unknown:
        return StageGroup::off;
    }
    return StageGroup::off;
}

void TrayController::toggleConnection()
{
    if (!m_vpn || m_vpn->isConnecting())
        return;
    if (m_vpn->stage() == VPNStage::connected) {
        m_vpn->disconnect();
        return;
    }
    if (!m_selected || !m_selected->server())
        return;
    // The server is copied into the coroutine, so a selection changed while the engine starts does
    // not affect this attempt.
    launch(connectWhenReady(m_vpn, *m_selected->server()));
}

void TrayController::refresh()
{
    // Without a service the stage is empty, which groupOf() maps to off and which never equals
    // connected.
    const std::optional<VPNStage> stage = m_vpn ? m_vpn->stage() : std::nullopt;
    m_group = groupOf(stage);
    m_trayIcon->setIcon(iconFor(m_group));

    const bool connected = stage == VPNStage::connected;
    const bool busy = m_vpn && m_vpn->isConnecting();
    const bool hasServer = m_selected && m_selected->server();
    m_connectionAction->setText(connected ? m_texts->trayDisconnect() : m_texts->trayConnect());
    // Matches the checks in toggleConnection(): while connected, Disconnect stays available even
    // if no server is selected.
    m_connectionAction->setEnabled(!busy && (connected || hasServer));

    const QString serverName = hasServer ? m_selected->server()->name : QString();
    m_serverAction->setText(serverName.isEmpty() ? m_texts->trayNoServer() : serverName);
    m_showWindowAction->setText(m_texts->trayShowWindow());
    m_quitAction->setText(m_texts->trayQuit());

    const QString status = connected                         ? m_texts->statusConnected()
                           : m_group == StageGroup::connecting ? m_texts->statusConnecting()
                           : m_group == StageGroup::error      ? m_texts->statusError()
                                                               : m_texts->statusNotConnected();
    // The two-argument arg() fills both places in one pass, so a "%1" inside a server name is left
    // as it is.
    m_trayIcon->setToolTip(hasServer ? u"澜栖VPN — %1 · %2"_s.arg(status, serverName) : u"澜栖VPN — "_s + status);
}
