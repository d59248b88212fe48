#include "services/tunnel_notices.h"

#include "l10n/app_localizations.h"
#include "services/notification_service.h"
#include "utilities/launch.h"

using namespace Qt::StringLiterals;

TunnelNotices::TunnelNotices(VpnConnection* connection, QObject* parent)
    : TunnelNotices(connection, Options{}, parent)
{
}

TunnelNotices::TunnelNotices(VpnConnection* connection, Options options, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
    m_outage.setSingleShot(true);
    m_outage.setInterval(options.outageGrace);
    QObject::connect(&m_outage, &QTimer::timeout, this, &TunnelNotices::postDisconnected);
    QObject::connect(connection, &VpnConnection::stateChanged, this, &TunnelNotices::onStateChanged);
}

void TunnelNotices::onStateChanged()
{
    using State = VpnConnection::State;
    switch (m_connection->state()) {
    case State::connected:
        m_outage.stop();
        if (!m_announcedServer) {
            const std::optional<VpnServerModel> server = m_connection->server();
            const AppLocalizations& texts = *AppLocalizations::instance();
            m_announcedServer = server ? server->localizedCountry(texts) : texts.noticeTheServer();
            launch(NotificationService::showVpnNotification(
                AppLocalizations::fill(texts.noticeConnectedBody(), {{u"server"_s, *m_announcedServer}}), true,
                texts.noticeConnectedTitle()));
        }
        break;
    case State::disconnecting:
        break; // still up until the stop ends
    case State::connecting:
    case State::authorizing:
    case State::reconnecting:
        // The tunnel is down but wanted back: only an outage that lasts is news.
        if (m_announcedServer && !m_outage.isActive())
            m_outage.start();
        break;
    case State::idle:
    case State::denied:
    case State::failed:
        postDisconnected();
        break;
    }
}

void TunnelNotices::postDisconnected()
{
    m_outage.stop();
    if (!m_announcedServer)
        return;
    const QString server = *m_announcedServer;
    m_announcedServer.reset();
    const AppLocalizations& texts = *AppLocalizations::instance();
    launch(NotificationService::showVpnNotification(
        AppLocalizations::fill(texts.noticeDisconnectedBody(), {{u"server"_s, server}}), false,
        texts.noticeDisconnectedTitle()));
}
