/*
 * Keeps a tray icon, its tooltip and its menu in step with a VPN connection. The constructor draws
 * the icons, creates the entries without text and connects the signals. Changes of state, server,
 * service status or language all lead to refresh(), which works everything out again from current
 * values, so the order of the signals doesn't matter. User actions go the other way: the
 * connection entry toggles the connection, while showing the window and quitting are only
 * signalled for the owner to carry out.
 */
#include "tray_controller.h"

#include "l10n/app_localizations.h"
#include "vpn/traffic_rates.h"
#include "vpn/vpn_service.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

namespace {
// Draws the SVG once for each size, so that the tray can pick a sharp pixmap instead of scaling
// one.
QIcon trayIconFrom(const QString& svg)
{
    QSvgRenderer renderer(svg);
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // A new pixmap's content is undefined, so without this the icon's transparent parts could
        // show garbage.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // Painting has to end before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
} // namespace

// `connection` must not be null here, though it may be destroyed later. The icons are listed in
// StageGroup's order because iconFor() indexes them by the enum's value: off is 0, connecting 1,
// on 2 and error 3.
TrayController::TrayController(VpnConnection* connection, AppLocalizations* texts, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_texts(texts)
    , m_icons{trayIconFrom(u":/tray/tray-off.svg"_s), trayIconFrom(u":/tray/tray-connecting.svg"_s),
              trayIconFrom(u":/tray/tray-on.svg"_s), trayIconFrom(u":/tray/tray-error.svg"_s)}
    , m_menu(std::make_unique<QMenu>())
    , m_trayIcon(new QSystemTrayIcon(this))
{
    m_serverAction = m_menu->addAction(QString());
    // A label rather than a command, so it can't be clicked.
    m_serverAction->setEnabled(false);
    m_menu->addSeparator();
    m_connectionAction = m_menu->addAction(QString(), this, &TrayController::toggleConnection);
    m_showWindowAction = m_menu->addAction(QString(), this, &TrayController::showWindowRequested);
    m_menu->addSeparator();
    m_quitAction = m_menu->addAction(QString(), this, &TrayController::quitRequested);
    // The tray icon doesn't take ownership of the menu, which is why m_menu holds it.
    m_trayIcon->setContextMenu(m_menu.get());

    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit showWindowRequested();
    });
    connect(connection, &VpnConnection::stateChanged, this, &TrayController::refresh);
    connect(connection, &VpnConnection::serverChanged, this, &TrayController::refresh);
    // The traffic figures in the tooltip come from the service's status, which can change while
    // the connection's state stays the same.
    if (VpnService* service = connection->service())
        connect(service, &VpnService::statusChanged, this, &TrayController::refresh);
    connect(texts, &AppLocalizations::languageChanged, this, &TrayController::refresh);
    refresh();
}

// Defined here because destroying the unique_ptr needs the complete QMenu, which the header only
// declares.
TrayController::~TrayController() = default;

TrayController::StageGroup TrayController::groupOf(VpnConnection::State state)
{
    using State = VpnConnection::State;
    switch (state) {
    case State::idle:
        return StageGroup::off;
    case State::connected:
        return StageGroup::on;
    case State::connecting:
    case State::authorizing:
    case State::reconnecting:
    case State::disconnecting:
        return StageGroup::connecting;
    case State::denied:
    case State::failed:
        return StageGroup::error;
    }
    // Reached only by a value outside the enumerators above; with no default case, the compiler
    // can warn when a new state isn't handled.
    return StageGroup::off;
}

void TrayController::toggleConnection()
{
    if (m_connection)
        m_connection->toggle();
}

void TrayController::refresh()
{
    // The QPointer turns null once the connection is destroyed, and the tray then shows idle with
    // no server.
    const VpnConnection::State state = m_connection ? m_connection->state() : VpnConnection::State::idle;
    m_group = groupOf(state);
    m_trayIcon->setIcon(iconFor(m_group));

    // Reconnecting counts as up: the icon is the connecting one, yet the menu offers Disconnect.
    const bool up = state == VpnConnection::State::connected || state == VpnConnection::State::reconnecting;
    const std::optional<VpnServerModel> server = m_connection ? m_connection->server() : std::nullopt;
    m_connectionAction->setText(up ? m_texts->trayDisconnect() : m_texts->trayConnect());
    // Connecting needs a chosen server but disconnecting doesn't: idle without a server is
    // disabled, connected without one is enabled. A busy connection disables both.
    m_connectionAction->setEnabled(m_connection && !m_connection->busy() && (up || server));

    // Kept unescaped because the tooltip uses it too; only the menu's copy has its "&" doubled.
    const QString serverName = server ? server->localizedCountry(*m_texts) : QString();
    // A lone "&" in a menu entry marks a shortcut key: a name from the network shows as it is.
    m_serverAction->setText(serverName.isEmpty() ? m_texts->trayNoServer()
                                                 : QString(serverName).replace(u'&', u"&&"_s));
    m_showWindowAction->setText(m_texts->trayShowWindow());
    m_quitAction->setText(m_texts->trayQuit());

    QStringList parts{VpnConnection::statusText(state, *m_texts)};
    if (!serverName.isEmpty())
        parts.append(serverName);
    const VpnService* service = m_connection ? m_connection->service() : nullptr;
    // Rates appear only in the connected state, so they drop out of the tooltip during a
    // reconnect.
    if (state == VpnConnection::State::connected && service && service->engineReportsTraffic()) {
        const VpnStatus& figures = service->status();
        parts.append(AppLocalizations::fill(m_texts->trayTraffic(),
                                            {{u"download"_s, TrafficRates::inMegabytes(figures.downloadRate)},
                                             {u"upload"_s, TrafficRates::inMegabytes(figures.uploadRate)}}));
    }
    const QString toolTip = u"澜栖VPN — "_s + parts.join(u" · "_s);
    // Desktops render a tray tooltip as rich text, and the server's name came from the network.
    m_trayIcon->setToolTip(toolTip.toHtmlEscaped());
}
