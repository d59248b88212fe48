#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>

// The window's message bars, one at a time. A bar belongs to the window, not to the screen
// that asked for it, so it stays while the screens change beneath it.
class MessageQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application root owns the message bars")
    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    // How the view draws the bar: the toolkit's bar, or floating in the success, warning or error
    // colours.
    Q_PROPERTY(bool floating READ floating NOTIFY currentChanged)
    Q_PROPERTY(bool success READ success NOTIFY currentChanged)
    Q_PROPERTY(bool warning READ warning NOTIFY currentChanged)
    // The account console's bars: on the dialog colour, or on the danger colour for an error.
    Q_PROPERTY(bool consoleBar READ consoleBar NOTIFY currentChanged)
    Q_PROPERTY(bool consoleError READ consoleError NOTIFY currentChanged)

public:
    enum class Style {
        standard, // the toolkit's own bar along the bottom edge
        success,  // floating, on dark green
        error,    // floating, on dark red
        warning,  // floating, on dark amber: nothing failed, nothing is done yet
        console,      // floating, the account console's bar
        consoleError, // floating, the account console's error bar
    };
    Q_ENUM(Style)

    struct Options {
        std::chrono::milliseconds duration{4000};
        std::chrono::milliseconds consoleDuration{3000};
    };

    explicit MessageQueue(QObject* parent = nullptr);
    MessageQueue(Options options, QObject* parent = nullptr);

    // Shows the bar now, or after the bars already waiting.
    void show(const QString& text, Style style = Style::standard);
    // Takes the place of the bar shown (and of those waiting), for messages that must not queue.
    void showNow(const QString& text, Style style = Style::standard);
    // The bar goes at once (a tap on it); the next one follows.
    Q_INVOKABLE void dismiss();

    bool showing() const { return m_showing; }
    QString text() const { return m_current.text; }
    Style style() const { return m_current.style; }
    bool floating() const { return m_current.style != Style::standard; }
    bool success() const { return m_current.style == Style::success; }
    bool warning() const { return m_current.style == Style::warning; }
    bool consoleBar() const { return m_current.style == Style::console || consoleError(); }
    bool consoleError() const { return m_current.style == Style::consoleError; }
    // The bars not shown yet, oldest first.
    QStringList waiting() const;

signals:
    void currentChanged();

private:
    struct Message {
        QString text;
        Style style = Style::standard;
    };
    void showNext();

    Options m_options;
    QList<Message> m_waiting;
    Message m_current;
    bool m_showing = false;
    QTimer m_timer;
};
