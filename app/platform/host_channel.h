#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

struct HostChannelResult {
    enum class Status { ok, missingHandler, platformError, otherError };
    Status status = Status::ok;
    QVariant value;
    QString error;
};

// Method calls into the host program (named channel and method).
class HostChannel {
public:
    virtual ~HostChannel() = default;
    virtual QCoro::Task<HostChannelResult> invoke(QString channel, QString method, QVariant arguments) = 0;
};
