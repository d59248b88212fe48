/*
 * Answers each invoke() with missingHandler and a text naming the method and channel; it awaits
 * nothing and ignores the arguments.
 */
#include "unanswered_host_channel.h"

QCoro::Task<HostChannelResult> UnansweredHostChannel::invoke(QString channel, QString method, QVariant arguments)
{
    Q_UNUSED(arguments)
    co_return HostChannelResult{HostChannelResult::Status::missingHandler,
                                {},
                                QStringLiteral("no handler for %1 on channel %2").arg(method, channel)};
}
