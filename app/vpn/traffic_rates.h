#pragma once

#include "vpn/engine/vpn_types.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

// Download and upload rates from an engine's cumulative byte counts and the moments they were
// reported. A rate needs two reports of one run of the counters, close enough together: the
// first report, one whose counters went down (OpenVPN restarted) and one after a gap each start
// a new base and read 0.
class TrafficRates {
public:
    // Reports come about once a second; a longer silence (a suspended machine) is no measure.
    static constexpr std::chrono::milliseconds defaultMaxGap{std::chrono::seconds(5)};

    explicit TrafficRates(std::chrono::milliseconds maxGap = defaultMaxGap);

    // `report` with its rates filled; it becomes the base of the next.
    VpnStatus measure(VpnStatus report, const QDateTime& at);
    // The tunnel went down: the next report starts afresh.
    void reset() { m_base.reset(); }
    // A rate as the speed cards and the tray show it: megabytes (10⁶ bytes) per second, one decimal.
    static QString inMegabytes(double bytesPerSecond);

private:
    struct Base {
        quint64 bytesIn;
        quint64 bytesOut;
        QDateTime at;
    };
    std::chrono::milliseconds m_maxGap;
    std::optional<Base> m_base;
};
