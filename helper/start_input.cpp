/*
 * Collects input from a descriptor under a size limit and a deadline, and parses such input into a
 * StartInput. The format is a fixed sequence of fields, each a line with name and byte count, then
 * that many bytes and a line feed, closed by "end". readToEnd knows nothing of the format and
 * returns only once the writer has closed its end. parseStartInput walks the `fields` table with
 * one offset, then checks the values that have a grammar of their own; the first fault ends it
 * with a reason in `why`.
 */
#include "start_input.h"

#include "invocation.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
struct Field {
    const char* name;
    qsizetype maxBytes;
    bool isOneLine; // no NUL, CR or LF: a line of the credentials file, or a word
    bool isOptional;
};

// The order is the order on the wire, and parseStartInput picks the values by index 0 to 4, so a
// row moved or inserted here needs the same change there.
constexpr Field fields[] = {
    {"profile", StartInputLimits::profileBytes, false, false},
    {"username", StartInputLimits::usernameBytes, true, false},
    {"password", StartInputLimits::passwordBytes, true, false},
    {"killswitch", StartInputLimits::killSwitchBytes, true, true},
    {"control-plane", StartInputLimits::controlPlaneBytes, true, true},
};

std::optional<KillSwitch> killSwitchOf(const QByteArray& value)
{
    if (value == "off")
        return KillSwitch::off;
    if (value == "on")
        return KillSwitch::on;
    if (value == "on local-network")
        return KillSwitch::onWithLocalNetwork;
    return std::nullopt;
}

// A host the resolver may be asked about: letters, digits, '-', '.' and ':' (an IPv6 literal).
bool isHostText(const QByteArray& value)
{
    return !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == ':';
    });
}
} // namespace

std::optional<StartInput> parseStartInput(const QByteArray& input, QString* why)
{
    qsizetype at = 0;
    QByteArray values[std::size(fields)];
    // Tells an absent field from an empty one: "control-plane 0" with no bytes is present and
    // refused, while leaving it out keeps StartInput's default.
    bool present[std::size(fields)] = {};
    for (size_t i = 0; i < std::size(fields); ++i) {
        const Field& field = fields[i];
        const QByteArray name = QByteArray(field.name) + ' ';
        const qsizetype lineEnd = input.indexOf('\n', at);
        // An optional field is skipped without moving `at`. One that is out of order, repeated or
        // unknown therefore stays unread and fails the next name test or the final "end" test.
        if (field.isOptional && input.mid(at, name.size()) != name)
            continue;
        if (lineEnd < 0 || input.mid(at, name.size()) != name) {
            *why = u"input refused: expected the field \"%1\""_s.arg(QLatin1StringView(field.name));
            return std::nullopt;
        }
        // The name matched and holds no line feed, so lineEnd lies at or past its end and the
        // count's length cannot be negative. For "profile 3", "abc": lineEnd is 9, the count is
        // the one byte at 8, begin is 10, end is 13, and the next field starts at 14.
        const std::optional<quint64> length =
            parseDecimal(input.mid(at + name.size(), lineEnd - at - name.size()), quint64(field.maxBytes));
        if (!length) {
            *why = u"input refused: the length of \"%1\" is not a decimal of at most %2"_s
                       .arg(QLatin1StringView(field.name))
                       .arg(field.maxBytes);
            return std::nullopt;
        }
        const qsizetype begin = lineEnd + 1;
        const qsizetype end = begin + qsizetype(*length);
        // The bound is tested before at() reads the byte. As the count decides where the value
        // ends, a profile may itself contain line feeds or a line "end".
        if (end >= input.size() || input.at(end) != '\n') {
            *why = u"input refused: \"%1\" is not followed by a line feed at its length"_s.arg(
                QLatin1StringView(field.name));
            return std::nullopt;
        }
        values[i] = input.mid(begin, end - begin);
        present[i] = true;
        if (field.isOneLine && (values[i].contains('\0') || values[i].contains('\r') || values[i].contains('\n'))) {
            *why = u"input refused: \"%1\" contains NUL, CR or LF"_s.arg(QLatin1StringView(field.name));
            return std::nullopt;
        }
        at = end + 1;
    }
    if (input.mid(at) != "end\n") {
        *why = u"input refused: it does not end with \"end\" and nothing after it"_s;
        return std::nullopt;
    }
    StartInput parsed;
    parsed.profile = values[0];
    parsed.username = values[1];
    parsed.password = values[2];
    if (present[3]) {
        const std::optional<KillSwitch> killSwitch = killSwitchOf(values[3]);
        if (!killSwitch) {
            *why = u"input refused: \"killswitch\" is not off, on or \"on local-network\""_s;
            return std::nullopt;
        }
        parsed.killSwitch = *killSwitch;
    }
    if (present[4]) {
        if (!isHostText(values[4])) {
            *why = u"input refused: \"control-plane\" is not a host name or address"_s;
            return std::nullopt;
        }
        parsed.controlPlane = values[4];
    }
    return parsed;
}

std::optional<QByteArray> readToEnd(int fd, qsizetype limit, int milliseconds, QString* why)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole input, so a writer that sends a byte now and then does not
    // extend it. The steady clock keeps changes of the system time out of it.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    QByteArray input;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            *why = u"input refused: it did not end within %1 s"_s.arg(milliseconds / 1000);
            return std::nullopt;
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            *why = u"input refused: standard input cannot be read"_s;
            return std::nullopt;
        }
        // Back to the top, where the time left is computed anew and the timeout is reported.
        if (ready == 0)
            continue;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0) {
            *why = u"input refused: standard input cannot be read"_s;
            return std::nullopt;
        }
        // Zero bytes mean the writer closed its end, the only way to succeed; a complete "end"
        // line alone does not stop the wait.
        if (got == 0)
            return input;
        // Tested before appending, so `input` never grows past `limit`; exactly `limit` bytes are
        // still accepted.
        if (input.size() + got > limit) {
            *why = u"input refused: more than %1 bytes"_s.arg(limit);
            return std::nullopt;
        }
        input.append(buffer, got);
    }
}
