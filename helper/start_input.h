#pragma once

// What `start` reads on standard input: three framed fields, then the optional ones in their
// order, then "end\n", then the end of input. Each field is "<name> <length>\n<length bytes>\n"
// with the length a plain decimal.
// pkexec keeps descriptors 0-2 and clears the environment, so this is the one way in that
// names no path of the caller's.

#include <QByteArray>
#include <QString>
#include <optional>

// Whether traffic outside the tunnel is blocked from this start until the user's disconnect.
enum class KillSwitch { off, on, onWithLocalNetwork };

struct StartInput {
    QByteArray profile;
    QByteArray username;
    QByteArray password;
    // Optional: "killswitch" is "off", "on" or "on local-network", absent meaning off;
    // "control-plane" is the host (a name or an address) the kill switch lets through too.
    KillSwitch killSwitch = KillSwitch::off;
    QByteArray controlPlane;
};

namespace StartInputLimits {
inline constexpr qsizetype profileBytes = 1024 * 1024;
inline constexpr qsizetype usernameBytes = 4096;
inline constexpr qsizetype passwordBytes = 4096;
inline constexpr qsizetype killSwitchBytes = 32;
inline constexpr qsizetype controlPlaneBytes = 253; // a DNS name at its longest
// The five headers and the trailer at their longest, with the fields at their bounds.
inline constexpr qsizetype inputBytes =
    profileBytes + usernameBytes + passwordBytes + killSwitchBytes + controlPlaneBytes + 5 * 32 + 4;
inline constexpr int readMilliseconds = 10000;
} // namespace StartInputLimits

// The fields of a whole input, or why it is refused.
std::optional<StartInput> parseStartInput(const QByteArray& input, QString* why);

// Reads `fd` to its end: at most `limit` bytes within `milliseconds`, else none and why.
std::optional<QByteArray> readToEnd(int fd, qsizetype limit, int milliseconds, QString* why);
