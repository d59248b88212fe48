#pragma once

#include "platform/elevation_authority.h"

#include <QDBusConnection>
#include <QObject>
#include <chrono>
#include <optional>

// Asks polkit's authority on the system bus, without interaction, whether this process may run
// an action. The subject is this process as pkexec names its caller: pid, start time and uid.
class PolkitElevationAuthority final : public QObject, public ElevationAuthority {
    Q_OBJECT
public:
    struct Options {
        QString service = QStringLiteral("org.freedesktop.PolicyKit1");
        QString path = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
        QString interface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
        // polkit answers a non-interactive check at once; a bus that hangs must not delay a connect.
        std::chrono::milliseconds deadline{1500};
        QString procSelfStat = QStringLiteral("/proc/self/stat");
    };

    PolkitElevationAuthority();
    explicit PolkitElevationAuthority(Options options, QDBusConnection connection = QDBusConnection::systemBus());

    QCoro::Task<ElevationCheck> check(QString actionId) override;

    // Field 22 of a /proc/<pid>/stat line: the start time in clock ticks since boot, which
    // polkit compares so that a reused pid is not taken for this process.
    static std::optional<quint64> startTimeFromStat(const QByteArray& stat);

private:
    Options m_options;
    QDBusConnection m_connection;
};
