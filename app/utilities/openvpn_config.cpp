/*
 * Builds the names and contents of the per-connection OpenVPN files and filters the directives of
 * a configuration. The filter walks the text line by line, splits each line outside an inline
 * block with parserTokens() and judges the first token with isUnsafeDirective(). It has to see the
 * same tokens as OpenVPN, or a directive written with quotes or escapes would pass under another
 * spelling. The functions work on text alone: they keep no state between calls and write no files.
 */
#include "openvpn_config.h"

#include "vpn_engine.h"

namespace {
constexpr int maxConfigNameLength = 80;

bool isNameCharacter(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'.' || c == U'_' ||
           c == U'-';
}

// OpenVPN reads its configuration as bytes and splits tokens with C isspace(); NUL ends a line.
bool isParserSpace(QChar c)
{
    // QChar::isSpace() would also accept characters such as U+00A0, which OpenVPN does not treat
    // as a separator.
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

// The tokens of one line as OpenVPN's parse_line yields them: blanks separate tokens, "#" or
// ";" where a token would begin ends the line, double or single quotes group, and a backslash
// outside single quotes escapes the next character. A backslash before any other character
// makes OpenVPN ignore the line; keeping that character here errs toward dropping.
QStringList parserTokens(const QString& line)
{
    enum class State { between, unquoted, doubleQuoted, singleQuoted };
    QStringList tokens;
    QString token;
    State state = State::between;
    bool escaped = false;
    for (const QChar c : line) {
        if (c.unicode() == 0)
            break;
        if (!escaped && c == u'\\' && state != State::singleQuoted) {
            escaped = true;
            continue;
        }
        const bool wasEscaped = escaped;
        escaped = false;
        switch (state) {
        case State::between:
            if (isParserSpace(c))
                break;
            if (c == u'#' || c == u';')
                return tokens;
            if (!wasEscaped && c == u'"') {
                state = State::doubleQuoted;
            } else if (!wasEscaped && c == u'\'') {
                state = State::singleQuoted;
            } else {
                token.append(c);
                state = State::unquoted;
            }
            break;
        case State::unquoted:
            if (!wasEscaped && isParserSpace(c)) {
                tokens.append(token);
                token.clear();
                state = State::between;
            } else {
                token.append(c);
            }
            break;
        case State::doubleQuoted:
            // A closing quote ends the token at once, without waiting for a blank: "up"x gives the
            // two tokens up and x, and an empty pair of quotes gives an empty token.
            if (!wasEscaped && c == u'"') {
                tokens.append(token);
                token.clear();
                state = State::between;
            } else {
                token.append(c);
            }
            break;
        case State::singleQuoted:
            if (c == u'\'') {
                tokens.append(token);
                token.clear();
                state = State::between;
            } else {
                token.append(c);
            }
            break;
        }
    }
    // The end of the line also ends an open token, even one whose quote was never closed, so "up
    // without its second quote is still judged as up.
    if (state != State::between)
        tokens.append(token);
    return tokens;
}

QString leftTrimmedForParser(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && isParserSpace(line.at(i)))
        ++i;
    return line.mid(i);
}
} // namespace

QString configNameFor(const OpenVpnProfile& profile)
{
    return configNameFor(profile.name);
}

QString configNameFor(const QString& profileName)
{
    QString name;
    // Working on code points turns a character outside the BMP into one underscore rather than
    // two. "Köln 1" becomes "tolvarin-K_ln_1".
    const QList<uint> codePoints = (QStringLiteral("tolvarin-") + profileName).toUcs4();
    for (const uint c : codePoints) {
        if (isNameCharacter(char32_t(c)))
            name.append(QChar(char16_t(c)));
        else
            name.append(u'_');
    }
    // Only ASCII is left here, so the cut cannot split a surrogate pair. The prefix takes 9 of the
    // 80 characters, which leaves 71 for the profile's name.
    if (name.size() > maxConfigNameLength)
        name.truncate(maxConfigNameLength);
    return name;
}

QString buildAuthFile(const QString& username, const QString& password)
{
    return username + u'\n' + password + u'\n';
}

QString buildConfigFile(const QString& authFilePath, const QString& configText)
{
    QStringList lines = configText.split(u'\n');
    // Trimming also removes the "\r" that text with CRLF line ends keeps after the split, so the
    // bare directive is recognised there too.
    lines.removeIf([](const QString& line) { return line.trimmed() == QStringLiteral("auth-user-pass"); });
    QString text = lines.join(u'\n');
    // Without this line break the directive added below would run into the last line of the
    // configuration.
    if (!text.endsWith(u'\n'))
        text.append(u'\n');
    // Inside double quotes OpenVPN takes a backslash as an escape, so the path is written with
    // forward slashes.
    QString path = authFilePath;
    path.replace(u'\\', u'/');
    return text + QStringLiteral("auth-user-pass \"") + path + QStringLiteral("\"\n");
}

bool isUnsafeDirective(const QString& name)
{
    static const QStringList exact = {
        QStringLiteral("script-security"),
        QStringLiteral("up"),
        QStringLiteral("down"),
        QStringLiteral("route-up"),
        QStringLiteral("route-pre-down"),
        QStringLiteral("ipchange"),
        QStringLiteral("client-connect"),
        QStringLiteral("client-disconnect"),
        QStringLiteral("learn-address"),
        QStringLiteral("tls-verify"),
        QStringLiteral("auth-user-pass-verify"),
        QStringLiteral("plugin"),
        QStringLiteral("engine"),
        QStringLiteral("providers"),
        QStringLiteral("management"),
        QStringLiteral("log"),
        QStringLiteral("log-append"),
        QStringLiteral("status"),
        QStringLiteral("replay-persist"),
        QStringLiteral("tmp-dir"),
        QStringLiteral("writepid"),
        QStringLiteral("daemon"),
        QStringLiteral("cd"),
        QStringLiteral("chroot"),
        QStringLiteral("config"),
        QStringLiteral("setenv"),
        QStringLiteral("setenv-safe"),
        QStringLiteral("iproute"),
    };
    // Expects the name without leading dashes and compares case-sensitively. The prefix
    // "management-" does not cover plain "management", which is why that one is in the list as
    // well.
    return exact.contains(name) || name.startsWith(QStringLiteral("pkcs11-")) ||
           name.startsWith(QStringLiteral("management-"));
}

FilteredConfig dropUnsafeDirectives(const QString& configText)
{
    FilteredConfig result;
    const QStringList lines = configText.split(u'\n');
    QStringList kept;
    kept.reserve(lines.size());
    std::optional<QString> closeTag; // set while inside an inline block
    bool dropBlock = false;
    auto noteDropped = [&result](const QString& name) {
        if (!result.dropped.contains(name))
            result.dropped.append(name);
    };

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // The closing tag shares the fate of its block: it is kept or dropped along with the
        // content. A block that is never closed runs to the end of the text.
        if (closeTag) {
            // Block content is data (certificates, keys), not directives.
            if (leftTrimmedForParser(line).startsWith(*closeTag))
                closeTag.reset();
            if (!dropBlock)
                kept.append(line);
            continue;
        }
        // Only this copy loses the byte-order mark; a line that is kept goes into the result
        // unchanged.
        QString parsed = line;
        if (i == 0 && parsed.startsWith(QChar(0xFEFF))) // OpenVPN skips a byte-order mark
            parsed.remove(0, 1);
        const QStringList tokens = parserTokens(parsed);
        // Blank lines and comments yield no tokens and stay in the text.
        if (tokens.isEmpty()) {
            kept.append(line);
            continue;
        }
        QString name = tokens.first();
        // "--up" and "up" are the same directive to OpenVPN, so both are judged, and noted in the
        // dropped list, as "up".
        if (name.startsWith(QStringLiteral("--")))
            name.remove(0, 2);
        if (tokens.size() == 1 && name.size() >= 2 && name.startsWith(u'<') && name.endsWith(u'>')) {
            const QString tag = name.mid(1, name.size() - 2);
            closeTag = QStringLiteral("</") + tag + u'>';
            // The tag is judged like a directive name: "<ca>" keeps its block, while "<plugin>"
            // drops everything up to and including "</plugin>" and notes "plugin" once.
            dropBlock = isUnsafeDirective(tag);
            if (dropBlock)
                noteDropped(tag);
            else
                kept.append(line);
            continue;
        }
        if (isUnsafeDirective(name)) {
            noteDropped(name);
            continue;
        }
        kept.append(line);
    }
    result.text = kept.join(u'\n');
    return result;
}
