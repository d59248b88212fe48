#pragma once

#include "platform/reachability_monitor.h"

#include <QNetworkInformation>
#include <QPointer>
#include <functional>

// Reachability from QNetworkInformation: a usable network is reported as its medium's kind
// ("other" when the backend cannot tell), no usable network as the empty list.
class NetworkReachabilityMonitor final : public ReachabilityMonitor {
    Q_OBJECT
public:
    struct Options {
        // Gives the loaded backend, or nullptr when the machine has none.
        std::function<QNetworkInformation*()> loadBackend = [] {
            return QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)
                       ? QNetworkInformation::instance()
                       : nullptr;
        };
    };

    NetworkReachabilityMonitor();
    explicit NetworkReachabilityMonitor(Options options, QObject* parent = nullptr);

    bool isAvailable() const override { return m_information != nullptr; }

    static QStringList transportsFor(QNetworkInformation::Reachability reachability,
                                     QNetworkInformation::TransportMedium medium);

private:
    void update();

    QPointer<QNetworkInformation> m_information;
    QNetworkInformation::Reachability m_reachability = QNetworkInformation::Reachability::Unknown;
    QNetworkInformation::TransportMedium m_medium = QNetworkInformation::TransportMedium::Unknown;
    QStringList m_last;
};
