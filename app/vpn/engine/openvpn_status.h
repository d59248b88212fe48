#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <optional>

// The tunnel's byte counters, as OpenVPN counts them on its tun device since it last (re)started:
// bytesIn is what it wrote to the device (what reached this machine through the tunnel),
// bytesOut what it read from it (what this machine sent through the tunnel).
struct TrafficCounters {
    quint64 bytesIn = 0;
    quint64 bytesOut = 0;
    friend bool operator==(const TrafficCounters&, const TrafficCounters&) = default;
};

// OpenVPN's status file (`--status <file> 1`, version 1). OpenVPN rewrites it in place every
// second, so a reader may meet a partial or mixed file: only what comes before the first END line
// counts, and a file without END, or with a line before it that is not "name,value" under the
// "OpenVPN STATISTICS" title, tells nothing.
namespace OpenVpnStatus {
std::optional<TrafficCounters> parse(QByteArrayView text);
// Reads at most a few KiB: a status file is some hundred bytes.
std::optional<TrafficCounters> readFile(const QString& path);
} // namespace OpenVpnStatus
