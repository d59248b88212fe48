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

// Logs the current call stack, at most `maxFrames` frames, one line each.
void logBacktrace(const QString& component, int maxFrames);
