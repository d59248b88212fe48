/*
 * Shows messages one at a time, each until its timer runs out or it is dismissed. Both ends pass
 * through dismiss, which brings up the next waiting message or announces that none is left.
 */
#include "screens/foundation/message_queue.h"

MessageQueue::MessageQueue(QObject* parent)
    : MessageQueue(Options{}, parent)
{
}

MessageQueue::MessageQueue(Options options, QObject* parent)
    : QObject(parent)
    , m_options(options)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageQueue::dismiss);
}

void MessageQueue::show(const QString& text, Style style)
{
    m_waiting.append({text, style});
    if (!m_showing)
        showNext();
}

void MessageQueue::showNow(const QString& text, Style style)
{
    // The waiting bars go too; showNext then overwrites the current one and restarts its timer.
    m_waiting.clear();
    m_waiting.append({text, style});
    showNext();
}

void MessageQueue::dismiss()
{
    if (!m_showing)
        return;
    m_timer.stop();
    m_showing = false;
    m_current = {};
    // showNext emits the signal itself, so each path announces one change and no empty bar appears
    // between two messages.
    if (!m_waiting.isEmpty())
        showNext();
    else
        emit currentChanged();
}

QStringList MessageQueue::waiting() const
{
    QStringList texts;
    for (const Message& message : m_waiting)
        texts.append(message.text);
    return texts;
}

void MessageQueue::showNext()
{
    // Needs a waiting message; the callers add one or check first. m_current must be set before
    // the timer starts, because consoleBar() reads its style to choose the duration.
    m_current = m_waiting.takeFirst();
    m_showing = true;
    m_timer.start(consoleBar() ? m_options.consoleDuration : m_options.duration);
    emit currentChanged();
}
