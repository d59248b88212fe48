#pragma once

#include "server_clock.h"

#include <QJsonArray>
#include <QString>

namespace controlplane {

// Stands in for outgoing mail: prints each message's link on the console and keeps it for tests.
class Mailer {
public:
    explicit Mailer(const ServerClock& clock)
        : m_clock(clock)
    {
    }

    void send(const QString& to, const QString& kind, const QString& link);
    QJsonArray sent() const { return m_sent; }
    void clear() { m_sent = QJsonArray(); }

private:
    const ServerClock& m_clock;
    QJsonArray m_sent;
};

} // namespace controlplane
