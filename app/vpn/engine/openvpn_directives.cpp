#include "vpn/engine/openvpn_directives.h"

#include <QSet>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// fgets() buffers of OpenVPN's file reader: the top level and the inside of an inline block.
constexpr qsizetype topLevelPiece = 256;
constexpr qsizetype inlinePiece = 255;
// Its buffer for a <connection> block's text, which it reads with buf_parse().
constexpr qsizetype bufferLine = 256;
constexpr qsizetype maxTokens = 15;
constexpr qsizetype maxTokenBytes = 256;
const QByteArray byteOrderMark("\xEF\xBB\xBF");

// rport, not port, lport or bind: root never binds a local port the profile chose. Not dev-type:
// the helper's --dev tun replaces the profile's dev but not a dev-type, which would make it tap.
const QSet<QByteArray> allowedDirectives = {
    "client", "dev", "proto", "remote", "remote-random", "resolv-retry", "nobind", "persist-key", "persist-tun",
    "remote-cert-tls", "verify-x509-name", "cipher", "data-ciphers", "data-ciphers-fallback", "auth", "tls-client",
    "tls-version-min", "key-direction", "compress", "comp-lzo", "allow-compression", "tun-mtu", "mssfix", "fragment",
    "sndbuf", "rcvbuf", "ping", "ping-restart", "keepalive", "reneg-sec", "connect-retry", "connect-retry-max",
    "server-poll-timeout", "explicit-exit-notify", "float", "redirect-gateway", "route", "route-ipv6", "route-metric",
    "route-nopull", "dhcp-option", "pull", "pull-filter", "auth-nocache", "auth-retry", "mute", "mute-replay-warnings",
    "ping-timer-rem", "tun-mtu-extra", "ncp-ciphers", "rport", "connect-timeout", "tls-cipher", "tls-ciphersuites",
    "tls-groups", "remote-cert-ku", "remote-cert-eku", "ns-cert-type", "ignore-unknown-option",
    // Beyond the usual list: plainly harmless client options that issued profiles carry.
    // Not push-peer-info: it sends the server the default interface's MAC address and the kernel version.
    "tls-version-max", "peer-fingerprint", "remote-random-hostname", "hand-window", "tls-timeout"};

// Taken only as an inline block: their argument would be a file that root opens.
const QSet<QByteArray> inlineOnly = {"ca",     "cert",   "key",          "extra-certs", "tls-auth",  "tls-crypt",
                                     "secret", "pkcs12", "tls-crypt-v2", "crl-verify",  "connection"};

const QSet<QByteArray> allowedTags = {"ca",       "cert",       "key",          "extra-certs",
                                      "tls-auth", "tls-crypt",  "tls-crypt-v2", "peer-fingerprint",
                                      "pkcs12",   "crl-verify", "secret",       "connection"};

// C isspace() in the C locale, and OpenVPN's space(), which also counts the terminating NUL.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isParserSpace(char c)
{
    return c == '\0' || isSpace(c);
}

QByteArray cString(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

QByteArray withoutLeadingSpace(const QByteArray& bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && isSpace(bytes.at(i)))
        ++i;
    return bytes.mid(i);
}

// A name as text for the log; fromUtf8() alone would swallow a leading byte-order mark.
QString nameText(const QByteArray& name)
{
    if (name.startsWith(byteOrderMark))
        return QChar(0xFEFF) + QString::fromUtf8(name.mid(byteOrderMark.size()));
    return QString::fromUtf8(name);
}

QByteArray withoutDoubleDash(QByteArray name)
{
    if (name.startsWith("--"))
        name.remove(0, 2);
    return name;
}

// The tag of an inline block's opening token, as OpenVPN recognises it.
std::optional<QByteArray> openingTag(const QByteArrayList& tokens)
{
    if (tokens.size() != 1)
        return std::nullopt;
    const QByteArray& token = tokens.first();
    if (token.size() < 2 || !token.startsWith('<') || !token.endsWith('>'))
        return std::nullopt;
    return token.mid(1, token.size() - 2);
}

// A source of pieces: a file read with fgets(), or a block's text read with buf_parse().
class PieceSource {
public:
    PieceSource(const QByteArray& bytes, bool isBuffer)
        : m_bytes(bytes)
        , m_isBuffer(isBuffer)
    {
    }

    // The next piece as C text, or none at the end.
    std::optional<QByteArray> next(qsizetype fgetsSize)
    {
        return m_isBuffer ? nextFromBuffer() : nextFromFile(fgetsSize);
    }

private:
    std::optional<QByteArray> nextFromFile(qsizetype size)
    {
        if (m_pos >= m_bytes.size())
            return std::nullopt;
        qsizetype end = m_pos;
        while (end < m_bytes.size() && end - m_pos < size) {
            if (m_bytes.at(end++) == '\n')
                break;
        }
        const QByteArray piece = m_bytes.mid(m_pos, end - m_pos);
        m_pos = end;
        return cString(piece);
    }

    // buf_parse(): up to the line feed or a NUL; past its buffer it drops what it read last.
    std::optional<QByteArray> nextFromBuffer()
    {
        QByteArray line;
        bool atEnd = false;
        int c = 0;
        do {
            c = m_pos < m_bytes.size() ? static_cast<unsigned char>(m_bytes.at(m_pos++)) : -1;
            if (c < 0)
                atEnd = true;
            if (c <= 0 || c == '\n')
                c = 0;
            if (line.size() >= bufferLine)
                break;
            line.append(char(c));
        } while (c != 0);
        if (line.size() >= bufferLine)
            line.truncate(bufferLine - 1);
        line = cString(line);
        if (atEnd && line.isEmpty())
            return std::nullopt;
        return line;
    }

    const QByteArray m_bytes;
    const bool m_isBuffer;
    qsizetype m_pos = 0;
};

void readOptions(PieceSource& source, bool isBuffer, bool inConnection, OpenVpnReading& reading)
{
    bool first = !isBuffer;
    while (const std::optional<QByteArray> next = source.next(topLevelPiece)) {
        QByteArray piece = *next;
        if (first && piece.startsWith(byteOrderMark))
            piece.remove(0, byteOrderMark.size());
        first = false;
        QByteArrayList tokens;
        if (!OpenVpnReader::tokens(piece, &tokens)) {
            ++reading.unreadablePieces;
            continue;
        }
        if (tokens.isEmpty())
            continue;
        tokens.first() = withoutDoubleDash(tokens.first());
        OpenVpnOption option;
        option.inConnection = inConnection;
        if (const std::optional<QByteArray> tag = openingTag(tokens)) {
            const QByteArray closeTag = "</" + *tag + '>';
            QByteArray text;
            bool closed = false;
            while (const std::optional<QByteArray> line = source.next(inlinePiece)) {
                if (withoutLeadingSpace(*line).startsWith(closeTag)) {
                    closed = true;
                    break;
                }
                text += *line;
                if (isBuffer)
                    text += '\n';
            }
            if (!closed) {
                reading.unterminatedBlock = true;
                return;
            }
            option.name = *tag;
            option.arguments = {text};
            option.inlineBlock = true;
            reading.options.append(option);
            if (*tag == "connection") {
                PieceSource inner(text, true);
                readOptions(inner, true, true, reading);
                if (reading.unterminatedBlock)
                    return;
            }
            continue;
        }
        option.name = tokens.takeFirst();
        option.arguments = tokens;
        reading.options.append(option);
    }
}
} // namespace

namespace OpenVpnReader {

bool tokens(const QByteArray& piece, QByteArrayList* tokensOut)
{
    enum class State { initial, quoted, singleQuoted, unquoted };
    QByteArrayList result;
    QByteArray parameter;
    State state = State::initial;
    bool backslash = false;
    const QByteArray text = cString(piece);
    // The terminating NUL is read too: it ends a bare token.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const char in = i < text.size() ? text.at(i) : '\0';
        char out = 0;
        if (!backslash && in == '\\' && state != State::singleQuoted) {
            backslash = true;
        } else {
            bool done = false;
            switch (state) {
            case State::initial:
                if (!isParserSpace(in)) {
                    if (in == ';' || in == '#') {
                        *tokensOut = result;
                        return true;
                    }
                    if (!backslash && in == '"')
                        state = State::quoted;
                    else if (!backslash && in == '\'')
                        state = State::singleQuoted;
                    else {
                        out = in;
                        state = State::unquoted;
                    }
                }
                break;
            case State::unquoted:
                if (!backslash && isParserSpace(in))
                    done = true;
                else
                    out = in;
                break;
            case State::quoted:
                if (!backslash && in == '"')
                    done = true;
                else
                    out = in;
                break;
            case State::singleQuoted:
                if (in == '\'')
                    done = true;
                else
                    out = in;
                break;
            }
            if (done) {
                result.append(parameter);
                parameter.clear();
                state = State::initial;
            }
            if (backslash && out && !(out == '\\' || out == '"' || isParserSpace(out)))
                return false;
            backslash = false;
        }
        if (out) {
            if (parameter.size() >= maxTokenBytes)
                return false;
            parameter.append(out);
        }
        if (result.size() >= maxTokens)
            break;
    }
    if (state != State::initial)
        return false;
    *tokensOut = result;
    return true;
}

OpenVpnReading read(const QByteArray& config)
{
    OpenVpnReading reading;
    PieceSource source(config, false);
    readOptions(source, false, false, reading);
    return reading;
}

} // namespace OpenVpnReader

bool isAllowedDirective(const QByteArray& name, qsizetype argumentCount)
{
    if (name == "auth-user-pass")
        return argumentCount == 0;
    return allowedDirectives.contains(name) && !inlineOnly.contains(name);
}

bool isAllowedInlineTag(const QByteArray& tag, bool inConnection)
{
    return allowedTags.contains(tag) && !(inConnection && tag == "connection");
}

QStringList disallowedOptions(const OpenVpnReading& reading, const QByteArray& authFilePath)
{
    QStringList found;
    for (const OpenVpnOption& option : reading.options) {
        if (option.inlineBlock) {
            if (!isAllowedInlineTag(option.name, option.inConnection))
                found.append(u'<' + nameText(option.name) + u'>');
            continue;
        }
        const bool ours =
            option.name == "auth-user-pass" && !option.inConnection && option.arguments == QByteArrayList{authFilePath};
        if (!ours && !isAllowedDirective(option.name, option.arguments.size()))
            found.append(nameText(option.name));
    }
    return found;
}

namespace {
struct LineCheck {
    QByteArrayList kept;
    QStringList dropped;
    std::optional<QString> refusal;

    void drop(const QByteArray& name)
    {
        const QString text = nameText(name);
        if (!dropped.contains(text))
            dropped.append(text);
    }
};

// Checks whole lines; with no line of 250 bytes or more and no NUL, each line is one piece.
void checkLines(const QByteArrayList& lines, qsizetype begin, qsizetype end, bool inConnection, LineCheck& check)
{
    for (qsizetype i = begin; i < end && !check.refusal; ++i) {
        const QByteArray& line = lines.at(i);
        QByteArray parsed = line;
        if (i == 0 && !inConnection && parsed.startsWith(byteOrderMark))
            parsed.remove(0, byteOrderMark.size());
        QByteArrayList tokens;
        if (!OpenVpnReader::tokens(parsed, &tokens)) {
            check.drop("(unreadable line)");
            continue;
        }
        if (tokens.isEmpty()) {
            check.kept.append(line);
            continue;
        }
        const QByteArray name = withoutDoubleDash(tokens.first());
        if (const std::optional<QByteArray> tag = openingTag({name})) {
            if (tokens.size() == 1) {
                const QByteArray closeTag = "</" + *tag + '>';
                qsizetype close = i + 1;
                while (close < end && !withoutLeadingSpace(lines.at(close)).startsWith(closeTag))
                    ++close;
                if (close >= end) {
                    check.refusal = u"inline block <%1> has no end"_s.arg(QString::fromUtf8(*tag));
                    return;
                }
                if (!isAllowedInlineTag(*tag, inConnection)) {
                    check.refusal = u"inline block <%1>"_s.arg(QString::fromUtf8(*tag));
                    return;
                }
                check.kept.append(line);
                if (*tag == "connection")
                    checkLines(lines, i + 1, close, true, check);
                else
                    check.kept += lines.mid(i + 1, close - i - 1);
                check.kept.append(lines.at(close));
                i = close;
                continue;
            }
        }
        if (isAllowedDirective(name, tokens.size() - 1))
            check.kept.append(line);
        else
            check.drop(name);
    }
}
} // namespace

CheckedProfile checkProfile(const QString& configText)
{
    CheckedProfile result;
    for (const QChar c : configText) {
        if (c.category() == QChar::Other_Control && c != u'\t' && c != u'\r' && c != u'\n') {
            result.refused = true;
            result.refusal = u"control character U+%1"_s.arg(c.unicode(), 4, 16, QChar(u'0'));
            return result;
        }
    }
    const QByteArray bytes = configText.toUtf8();
    QByteArrayList lines = bytes.split('\n');
    if (bytes.endsWith('\n'))
        lines.removeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).size() > maxProfileLineBytes) {
            result.refused = true;
            result.refusal = u"line %1 is %2 bytes long"_s.arg(i + 1).arg(lines.at(i).size());
            return result;
        }
    }
    LineCheck check;
    checkLines(lines, 0, lines.size(), false, check);
    if (check.refusal) {
        result.refused = true;
        result.refusal = *check.refusal;
        return result;
    }
    result.text = check.kept.join('\n');
    if (bytes.endsWith('\n') && !result.text.isEmpty())
        result.text.append('\n');
    result.dropped = check.dropped;
    return result;
}
