/*
 * Gates desktop notifications behind one process-wide flag. initialize sets it from the platform's
 * answer and showVpnNotification posts only while it is set, so a notification requested before
 * initialize completes is logged and dropped.
 */
#include "notification_service.h"

#include "platform/platform.h"
#include "utilities/diagnostics.h"

namespace {
bool ready = false;
}

bool NotificationService::isReady()
{
    return ready;
}

void NotificationService::resetForTests()
{
    ready = false;
}

QCoro::Task<> NotificationService::initialize()
{
    LocalNotifications* notifications = Platform::localNotifications();
    // Starting from a failure lets a machine without a service take the same path as a failed
    // initialization.
    PlatformStatus status = PlatformStatus::failure(QStringLiteral("no notification service on this machine"));
    // Not a conditional expression: GCC 12 frees a value awaited inside one before it is used.
    if (notifications)
        status = co_await notifications->initialize();
    ready = status.ok;
    if (!status.ok)
        logLine(QStringLiteral("NotificationService"), QStringLiteral("initialize failed"), status.error);
}

QCoro::Task<> NotificationService::showVpnNotification(QString body, bool connected, QString title)
{
    Q_UNUSED(connected)
    LocalNotifications* notifications = Platform::localNotifications();
    // The service is looked up again on each call, so the flag alone does not prove that the
    // pointer can be used.
    if (!ready || !notifications) {
        logLine(QStringLiteral("NotificationService"), QStringLiteral("skipped, not initialized"));
        co_return;
    }
    const PlatformStatus status = co_await notifications->show(notificationId, title, body);
    if (!status.ok)
        logText(QStringLiteral("Failed to show notification: ") + status.error);
}
