// Whatever the profile check accepts, written as the engine writes it, must read back (pieces of
// at most 256 bytes, NUL ends a piece, inline blocks) to allowed options only.

#include "vpn/engine/openvpn_config.h"
#include "vpn/engine/openvpn_directives.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// The same path goes to buildConfigFile and to disallowedOptions, so the check knows which path
// the written file was built with.
const QByteArray authPath = "/run/tolvarin-vpn/1000/tolvarin-fuzz.auth";

// Aborting makes the fuzzer keep the input as a crash. The detail is printed as a C string, so
// output stops at its first NUL.
[[noreturn]] void violated(const char* what, const QByteArray& detail)
{
    std::fprintf(stderr, "invariant violated: %s: %s\n", what, detail.constData());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString config = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const CheckedProfile checked = checkProfile(config);
    // A refusal must come with empty text, so a caller that overlooks the flag has no profile to
    // write.
    if (checked.refused) {
        if (!checked.text.isEmpty())
            violated("a refused profile kept text", checked.text);
        return 0;
    }
    const QByteArray file = buildConfigFile(QString::fromUtf8(authPath), QString::fromUtf8(checked.text)).toUtf8();
    for (const QByteArray& line : file.split('\n')) {
        if (line.size() > maxProfileLineBytes + 1)
            violated("a long line was accepted", line);
    }
    for (const char c : file) {
        // Where char is signed, the UTF-8 byte 0xC3 would be -61 and count as below 0x20; the cast
        // makes it 195.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7f)
            violated("a control character was accepted", file);
    }
    // The check runs on the whole built file, so lines added around the profile are judged too.
    const QStringList disallowed = disallowedOptions(OpenVpnReader::read(file), authPath);
    if (!disallowed.isEmpty())
        violated("OpenVPN would read options off the allow-list", disallowed.join(u',').toUtf8() + " in\n" + file);
    return 0;
}
