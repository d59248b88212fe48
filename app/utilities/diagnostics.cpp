/*
 * Sends diagnostic lines through one Qt logging category at info level; once the handler is
 * installed, messages reach stderr with a local timestamp. logBacktrace() passes its frames to
 * logLine(), so a stack trace takes the same path as other lines.
 */
#include "diagnostics.h"

#include <QDateTime>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcTolvarin, "tolvarin", QtInfoMsg)

void logLine(const QString& component, const QString& message)
{
    // Without noquote() the stream would put the text in quotation marks and escape its line
    // breaks.
    qCInfo(lcTolvarin).noquote() << component + u": "_s + message;
}

void logLine(const QString& component, const QString& message, const QString& error)
{
    qCInfo(lcTolvarin).noquote() << component + u": "_s + message + u" — "_s + error;
}

void logText(const QString& text)
{
    qCInfo(lcTolvarin).noquote() << text;
}

namespace {
void writeTimestamped(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QDateTime local = QDateTime::currentDateTime();
    // With its offset the time reads the same after a change of time zone or summer time.
    const QString stamp = local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs) + u' ';
    const QString formatted = qFormatLogMessage(type, context, message);
    QString text;
    // A message "a\nb" comes out as two lines, each with the same stamp.
    for (const QStringView line : QStringView(formatted).split(u'\n')) {
        text += stamp;
        text += line;
        text += u'\n';
    }
    const QByteArray bytes = text.toLocal8Bit();
    // One write per message, so lines from two threads do not interleave.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
} // namespace

void installTimestampedLog()
{
    qInstallMessageHandler(writeTimestamped);
}

void logBacktrace(const QString& component, int maxFrames)
{
    QVarLengthArray<void*, 16> frames(maxFrames);
    const int count = backtrace(frames.data(), maxFrames);
    // Null when memory runs out; the loop then prints raw addresses. Otherwise one malloc() block
    // holds the array and its strings, so a single free() releases both.
    char** symbols = backtrace_symbols(frames.data(), count);
    for (int i = 0; i < count; ++i) {
        const QString symbol = symbols ? QString::fromLocal8Bit(symbols[i]) : u"0x%1"_s.arg(quintptr(frames[i]), 0, 16);
        logLine(component, u"  #%1 %2"_s.arg(i).arg(symbol));
    }
    std::free(symbols);
}
