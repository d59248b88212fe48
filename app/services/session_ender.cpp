#include "services/session_ender.h"

QCoro::Task<> SessionEnder::end(std::optional<QCoro::Task<>> signingOut, QPointer<VpnService> vpn)
{
    if (signingOut)
        co_await std::move(*signingOut);
    if (vpn)
        co_await vpn->dispose();
}
