#pragma once

#include "platform_status.h"

#include <QCoroTask>
#include <QString>

// The desktop's notification service.
class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;
    virtual QCoro::Task<PlatformStatus> initialize() = 0;
    // A notification posted with the id of an earlier one replaces it.
    virtual QCoro::Task<PlatformStatus> show(int id, QString title, QString body) = 0;
    virtual QCoro::Task<bool> requestPermission() = 0;
};
