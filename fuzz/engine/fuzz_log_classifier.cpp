// The log classifier: any text gives a stage (never unknown), starting exactly when no line
// carries a marker, and a final "Initialization Sequence Completed" always means connected. No
// text a peer chose reads as a stage: a certificate subject made of any line gives the stage of
// the verification line's own marker, and nothing else.

#include "vpn/engine/openvpn_log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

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
    for (const QString& line : lines) {
        const QString subject = u"CN="_s + line + u", serial=1"_s;
        if (OpenVpnLog::stageOfLine(u"2026-01-01 10:00:00 VERIFY OK: depth=1, "_s + subject) != OpenVpnStage::unknown)
            violated("a verified certificate's subject read as a stage");
        if (OpenVpnLog::stageOfLine(u"VERIFY ERROR: depth=1, error=self-signed certificate: "_s + subject) !=
            OpenVpnStage::authFailed)
            violated("a refused certificate's subject changed its stage");
    }
    lines.append(u"Initialization Sequence Completed"_s);
    if (OpenVpnLog::readLines(lines) != OpenVpnStage::connected)
        violated("a final completion line is not connected");
    return 0;
}
