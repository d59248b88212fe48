/*
 * Collects Qt log messages in one list shared by the whole process and passes them on to the
 * handler installed before. Construction empties the list and installs the handler; destruction
 * puts the earlier one back.
 */
#include "log_capture.h"

#include <QMutex>

namespace {
QMutex mutex;
QStringList captured;
QtMessageHandler previousHandler = nullptr;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The lock ends with this block, so the earlier handler runs without holding it.
        QMutexLocker lock(&mutex);
        captured.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    clear();
    m_previous = qInstallMessageHandler(handler);
    previousHandler = m_previous;
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&mutex);
    return captured;
}

QStringList LogCapture::linesStartingWith(const QString& prefix) const
{
    QStringList result;
    for (const QString& line : lines()) {
        if (line.startsWith(prefix))
            result.append(line);
    }
    return result;
}

void LogCapture::clear()
{
    QMutexLocker lock(&mutex);
    captured.clear();
}
