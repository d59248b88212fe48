#pragma once

#include "vpn/vpn_service.h"

#include <QCoroTask>
#include <QPointer>
#include <optional>

// Sign-out's sequence below the screens: the session ends at the backend, then the VPN service
// is disposed, so no tunnel outlives the user who wanted it. Whoever started it may go meanwhile.
class SessionEnder {
public:
    // `signingOut` is the account's sign-out, already under way (none without an account
    // service); the tunnel comes down once it has finished.
    static QCoro::Task<> end(std::optional<QCoro::Task<>> signingOut, QPointer<VpnService> vpn);
};
