#pragma once

#include <QStringList>
#include <QtMessageHandler>

// Collects the diagnostic lines written while it exists (and still prints them).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    bool contains(const QString& line) const { return lines().contains(line); }
    // Lines that begin with `prefix`.
    QStringList linesStartingWith(const QString& prefix) const;
    void clear();

private:
    QtMessageHandler m_previous;
};
