#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QVarLengthArray>

Q_DECLARE_LOGGING_CATEGORY(lcTolvarin)

// Writes one diagnostic line: component + ": " + message, and " — " + error when given.
// Secrets (passwords, tokens, keys, credential text, subscription links) never go in.
void logLine(const QString& component, const QString& message);
void logLine(const QString& component, const QString& message, const QString& error);

// A fixed line that has no component prefix.
void logText(const QString& text);

// From now on every message of the process (these lines, Qt's own) goes to stderr formatted by
// the message pattern, each line of it led by the local time in ISO-8601 with milliseconds and
// the offset from UTC, e.g. "2027-01-02T10:15:30.123+01:00 VpnService: …".
void installTimestampedLog();

// Logs the current call stack, at most `maxFrames` frames, one line each.
void logBacktrace(const QString& component, int maxFrames);
