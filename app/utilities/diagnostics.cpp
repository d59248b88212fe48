/*
 * Writes diagnostic text as info messages of one logging category, unquoted so that Qt adds no
 * quotation marks or escapes. logBacktrace() sends its frames through logLine(), so they carry the
 * same component prefix.
 */
#include "diagnostics.h"

Q_LOGGING_CATEGORY(lcTolvarin, "tolvarin", QtInfoMsg)

void logLine(const QString& component, const QString& message)
{
    qCInfo(lcTolvarin).noquote() << component + QStringLiteral(": ") + message;
}

void logLine(const QString& component, const QString& message, const QString& error)
{
    qCInfo(lcTolvarin).noquote() << component + QStringLiteral(": ") + message + QStringLiteral(" — ") + error;
}

void logText(const QString& text)
{
    qCInfo(lcTolvarin).noquote() << text;
}

#include <cstdlib>
#include <execinfo.h>

void logBacktrace(const QString& component, int maxFrames)
{
    QVarLengthArray<void*, 16> frames(maxFrames);
    const int count = backtrace(frames.data(), maxFrames);
    // One malloc'd block holds the array and its strings, so a single free() releases both. It is
    // null when memory runs out; the raw addresses are logged then.
    char** symbols = backtrace_symbols(frames.data(), count);
    for (int i = 0; i < count; ++i) {
        const QString symbol =
            symbols ? QString::fromLocal8Bit(symbols[i]) : QStringLiteral("0x%1").arg(quintptr(frames[i]), 0, 16);
        logLine(component, QStringLiteral("  #%1 %2").arg(i).arg(symbol));
    }
    std::free(symbols);
}
