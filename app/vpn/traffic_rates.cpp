/*
 * Derives rates from the difference between two successive cumulative reports, keeping just the
 * latest one as the base.
 */
#include "vpn/traffic_rates.h"

TrafficRates::TrafficRates(std::chrono::milliseconds maxGap)
    : m_maxGap(maxGap)
{
}

VpnStatus TrafficRates::measure(VpnStatus report, const QDateTime& at)
{
    report.downloadRate = 0;
    report.uploadRate = 0;
    if (m_base) {
        const qint64 elapsedMs = m_base->at.msecsTo(at);
        // Checked before the subtraction because the counts are unsigned: a smaller new count
        // would wrap to a huge rate.
        const bool sameRun = report.bytesIn >= m_base->bytesIn && report.bytesOut >= m_base->bytesOut;
        if (sameRun && elapsedMs > 0 && elapsedMs <= m_maxGap.count()) {
            const double seconds = double(elapsedMs) / 1000.0;
            // With 3,000,000 more bytes after 1,500 ms this gives 2,000,000 bytes per second,
            // shown as 2.0.
            report.downloadRate = double(report.bytesIn - m_base->bytesIn) / seconds;
            report.uploadRate = double(report.bytesOut - m_base->bytesOut) / seconds;
        }
    }
    m_base = Base{report.bytesIn, report.bytesOut, at};
    return report;
}

QString TrafficRates::inMegabytes(double bytesPerSecond)
{
    return QString::number(bytesPerSecond / 1e6, 'f', 1);
}
