#pragma once

// What a profile from the network may ask of the root daemon. OpenVPN does not read a profile
// line by line: it reads pieces of at most 256 bytes (255 inside an inline block), a NUL ends a
// piece's text, and a long line's rest is read as a line of its own. The reader here reads the
// same way; the check refuses every profile whose bytes it would read differently from us, and
// keeps only directives of the allow-list.

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

// One option as OpenVPN reads it: its name (a leading "--" removed) and arguments, or an inline
// block whose one argument is the block's text.
struct OpenVpnOption {
    QByteArray name;
    QByteArrayList arguments;
    bool inlineBlock = false;
    bool inConnection = false; // read from the text of a <connection> block
};

struct OpenVpnReading {
    QList<OpenVpnOption> options;
    int unreadablePieces = 0;       // pieces OpenVPN's tokenizer refuses
    bool unterminatedBlock = false; // OpenVPN stops with an error there
};

namespace OpenVpnReader {
// Reads configuration bytes as OpenVPN 2.6 reads a file given with --config.
OpenVpnReading read(const QByteArray& config);
// OpenVPN's tokenizer for one piece: blanks separate, "#" or ";" where a token would begin
// ends it, quotes group, a backslash escapes outside single quotes. False where OpenVPN
// refuses the piece (unclosed quote, a backslash before anything but \, " or a blank).
bool tokens(const QByteArray& piece, QByteArrayList* tokensOut);
} // namespace OpenVpnReader

// Client directives kept from an issued profile; a file-taking directive only as an inline
// block, auth-user-pass only bare (the client appends its own).
bool isAllowedDirective(const QByteArray& name, qsizetype argumentCount);
bool isAllowedInlineTag(const QByteArray& tag, bool inConnection);
// Whether OpenVPN would run, load or touch anything the client did not mean to: every option
// of the reading must be allowed, the one exception being `auth-user-pass authFilePath`.
QStringList disallowedOptions(const OpenVpnReading& reading, const QByteArray& authFilePath);

// An issued profile after the check: refused, or its text with every other directive dropped.
struct CheckedProfile {
    bool refused = false;
    QString refusal;     // why, for the diagnostic log
    QByteArray text;     // the kept lines, byte for byte
    QStringList dropped; // names of dropped directives, each once, in order of appearance
};

// Lines (split at line feeds) are at most this many bytes, line feed not counted.
constexpr qsizetype maxProfileLineBytes = 249;

CheckedProfile checkProfile(const QString& configText);
