#include "network_reachability_monitor.h"

using namespace Qt::StringLiterals;

NetworkReachabilityMonitor::NetworkReachabilityMonitor()
    : NetworkReachabilityMonitor(Options{})
{
}

NetworkReachabilityMonitor::NetworkReachabilityMonitor(Options options, QObject* parent)
    : ReachabilityMonitor(parent)
    , m_information(options.loadBackend ? options.loadBackend() : nullptr)
{
    // Without a backend nothing is connected and m_last stays empty, so this object emits no
    // report; isAvailable() answers false.
    if (!m_information)
        return;
    m_reachability = m_information->reachability();
    // A backend without the medium feature answers Unknown, which maps to "other".
    m_medium = m_information->transportMedium();
    m_last = transportsFor(m_reachability, m_medium);
    connect(m_information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                m_reachability = reachability;
                update();
            });
    connect(m_information, &QNetworkInformation::transportMediumChanged, this,
            [this](QNetworkInformation::TransportMedium medium) {
                m_medium = medium;
                update();
            });
}

QStringList NetworkReachabilityMonitor::transportsFor(QNetworkInformation::Reachability reachability,
                                                      QNetworkInformation::TransportMedium medium)
{
    using Reachability = QNetworkInformation::Reachability;
    using Medium = QNetworkInformation::TransportMedium;
    // Local and site reachability mean no way out, which is what a tunnel needs.
    if (reachability != Reachability::Online && reachability != Reachability::Unknown)
        return {};
    switch (medium) {
    case Medium::Ethernet:
        return {u"ethernet"_s};
    case Medium::WiFi:
        return {u"wifi"_s};
    case Medium::Cellular:
        return {u"cellular"_s};
    case Medium::Bluetooth:
        return {u"bluetooth"_s};
    default:
        return {u"other"_s};
    }
}

void NetworkReachabilityMonitor::update()
{
    // Only changes are reported: the App treats every report as news.
    const QStringList transports = transportsFor(m_reachability, m_medium);
    if (transports == m_last)
        return;
    // Stored before the emit, so a slot that leads back into update() compares with the new list.
    m_last = transports;
    emit transportsChanged(transports);
}
