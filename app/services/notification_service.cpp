#include "notification_service.h"

#include "platform/platform.h"
#include "utilities/diagnostics.h"

using namespace Qt::StringLiterals;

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
    PlatformStatus status = PlatformStatus::failure(u"no notification service on this machine"_s);
    // Not a conditional expression: GCC 12 frees a value awaited inside one before it is used.
    if (notifications)
        status = co_await notifications->initialize();
    ready = status.ok;
    if (!status.ok)
        logLine(u"NotificationService"_s, u"initialize failed"_s, status.error);
}

QCoro::Task<> NotificationService::showVpnNotification(QString body, bool connected, QString title)
{
    Q_UNUSED(connected)
    LocalNotifications* notifications = Platform::localNotifications();
    if (!ready || !notifications) {
        logLine(u"NotificationService"_s, u"skipped, not initialized"_s);
        co_return;
    }
    const PlatformStatus status = co_await notifications->show(notificationId, title, body);
    if (!status.ok)
        logText(u"Failed to show notification: "_s + status.error);
}
