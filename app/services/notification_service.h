#pragma once

#include <QCoroTask>
#include <QString>

// Posts the two desktop notifications (tunnel up, tunnel down). Optional by design: when the
// platform has no notification service, everything else works and this only logs.
class NotificationService {
public:
    // Never fails; a failure is logged and leaves the service not ready.
    static QCoro::Task<> initialize();
    // Never fails; callers do not wait for it. `connected` does not change the notification.
    static QCoro::Task<> showVpnNotification(QString body, bool connected, QString title);

    static bool isReady();
    static void resetForTests();

    // Every notification uses this id, so a new one replaces the previous one.
    static constexpr int notificationId = 0;
};
