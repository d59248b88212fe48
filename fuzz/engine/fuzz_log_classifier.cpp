// The log classifier: any text gives a stage (never unknown), starting exactly when no line
// carries a marker, and a final "Initialization Sequence Completed" always means connected.

#include "utilities/openvpn_log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void violated(const char* what)
{
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList lines = OpenVpnLog::splitLines(text);
    const OpenVpnStage stage = OpenVpnLog::readLines(lines);
    if (stage == OpenVpnStage::unknown)
        violated("unknown became the result");
    bool anyMarker = false;
    for (const QString& line : lines) {
        if (line.contains(u'\n') || line.contains(u'\r'))
            violated("a line kept a line break");
        anyMarker = anyMarker || OpenVpnLog::stageOfLine(line) != OpenVpnStage::unknown;
    }
    if ((stage == OpenVpnStage::starting) != !anyMarker)
        violated("starting does not match the absence of markers");
    lines.append(QStringLiteral("Initialization Sequence Completed"));
    if (OpenVpnLog::readLines(lines) != OpenVpnStage::connected)
        violated("a final completion line is not connected");
    return 0;
}
