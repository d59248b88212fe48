#pragma once

#include "platform/local_notifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <chrono>
#include <memory>

namespace notifications_detail {
class Turn;
}

// Desktop notifications through the freedesktop Notifications service on the session bus.
// Every call is asynchronous and bounded by a D-Bus reply timeout.
class DBusLocalNotifications final : public QObject, public LocalNotifications {
    Q_OBJECT
public:
    struct Options {
        QString service = QStringLiteral("org.freedesktop.Notifications");
        QString path = QStringLiteral("/org/freedesktop/Notifications");
        QString interface = QStringLiteral("org.freedesktop.Notifications");
        QString appName = QStringLiteral("tolvarin-vpn");
        // Lets the desktop show the notification with the application's icon and settings.
        QString desktopEntry = QStringLiteral("tolvarin-vpn");
        std::chrono::milliseconds initializeDeadline{2000};
        std::chrono::milliseconds postDeadline{2000};
    };

    DBusLocalNotifications();
    explicit DBusLocalNotifications(Options options, QDBusConnection connection = QDBusConnection::sessionBus());
    ~DBusLocalNotifications() override;

    QCoro::Task<PlatformStatus> initialize() override;
    // An app id posted again replaces the notification the server created for it last time.
    QCoro::Task<PlatformStatus> show(int id, QString title, QString body) override;
    // The desktop has no notification permission to ask for.
    QCoro::Task<bool> requestPermission() override;

private:
    QDBusMessage methodCall(const QString& method) const;

    Options m_options;
    QDBusConnection m_connection;
    // The server's id of the notification last shown for each app id.
    QHash<int, uint> m_serverIds;
    // The post that the next one waits for, so that it knows the id to replace.
    std::shared_ptr<notifications_detail::Turn> m_lastTurn;
    // The server announced "body-markup": bodies are escaped before they go.
    bool m_bodyMarkup = false;
};
