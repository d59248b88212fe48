/*
 * Reads the two tunnel byte counters from an OpenVPN statistics file. readFile hands the beginning
 * of the file to parse, which goes line by line from the title to END and gives both counters or
 * nothing, so a half-written file yields no partial result.
 */
#include "vpn/engine/openvpn_status.h"

#include <QFile>
#include <QList>

namespace {
constexpr qint64 maxStatusBytes = 16 * 1024;

std::optional<quint64> decimal(QByteArrayView text)
{
    // The largest quint64, 18446744073709551615, has 20 digits; a larger number of 20 digits
    // passes here and is refused by the conversion below.
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    // toULongLong alone would also accept leading spaces.
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}
} // namespace

namespace OpenVpnStatus {

std::optional<TrafficCounters> parse(QByteArrayView text)
{
    std::optional<quint64> written;
    std::optional<quint64> read;
    bool titled = false;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype end = text.indexOf('\n', from);
        if (end < 0)
            return std::nullopt; // a last line OpenVPN has not finished writing
        QByteArrayView line = text.sliced(from, end - from);
        from = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (!titled) {
            if (line != "OpenVPN STATISTICS")
                return std::nullopt;
            titled = true;
            continue;
        }
        if (line == "END") {
            if (!written || !read)
                return std::nullopt;
            return TrafficCounters{*written, *read};
        }
        const qsizetype comma = line.indexOf(',');
        if (comma <= 0)
            return std::nullopt;
        const QByteArrayView name = line.first(comma);
        const QByteArrayView value = line.sliced(comma + 1);
        std::optional<quint64>* counter = name == "TUN/TAP write bytes"  ? &written
                                          : name == "TUN/TAP read bytes" ? &read
                                                                         : nullptr;
        // Other statistics are skipped without a look at their values. "TUN/TAP read bytes,1532"
        // has its comma at index 18 and stores 1532 in `read`.
        if (!counter)
            continue;
        // Twice in one file is two rewrites mixed: nothing can be trusted.
        if (counter->has_value())
            return std::nullopt;
        *counter = decimal(value);
        if (!counter->has_value())
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<TrafficCounters> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A file longer than the limit is cut, and unless END came before the cut, parse returns
    // nullopt. A failed read gives empty bytes and the same result.
    return parse(file.read(maxStatusBytes));
}

} // namespace OpenVpnStatus
