#pragma once

#include "platform/host_channel.h"

// This host offers no methods: every call ends with a missing-handler error.
class UnansweredHostChannel final : public HostChannel {
public:
    QCoro::Task<HostChannelResult> invoke(QString channel, QString method, QVariant arguments) override;
};
