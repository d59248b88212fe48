#pragma once

#include <QDateTime>
#include <QString>

namespace controlplane {

// The server's idea of "now": wall time plus an offset that tests may move forward.
class ServerClock {
public:
    QDateTime now() const { return QDateTime::currentDateTimeUtc().addSecs(m_offsetSeconds); }
    qint64 nowSeconds() const { return now().toSecsSinceEpoch(); }
    QString nowText() const { return isoText(now()); }
    qint64 offsetSeconds() const { return m_offsetSeconds; }
    void setOffsetSeconds(qint64 seconds) { m_offsetSeconds = seconds; }

    // "2026-12-15T05:00:00Z": the one form every stored and answered time takes, so text order is time order.
    static QString isoText(const QDateTime& time) { return time.toUTC().toString(Qt::ISODate); }
    static QDateTime parse(const QString& text) { return QDateTime::fromString(text, Qt::ISODate).toUTC(); }

private:
    qint64 m_offsetSeconds = 0;
};

} // namespace controlplane
