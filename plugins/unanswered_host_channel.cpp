/*
 * Completes each call without suspending; the error text names the method first, then the channel.
 */
#include "unanswered_host_channel.h"

using namespace Qt::StringLiterals;

QCoro::Task<HostChannelResult> UnansweredHostChannel::invoke(QString channel, QString method, QVariant arguments)
{
    Q_UNUSED(arguments)
    co_return HostChannelResult{
        HostChannelResult::Status::missingHandler, {}, u"no handler for %1 on channel %2"_s.arg(method, channel)};
}
