#pragma once

#include <QCoroTask>
#include <QString>

// What the system's authority says about this process running an administrator action, asked
// without letting it show anything.
enum class ElevationCheck {
    authorized,    // allowed as it stands: running the action shows no prompt
    challenge,     // allowed once the user authenticates: running the action prompts
    notAuthorized, // refused without a prompt
    unanswered,    // no authority to ask, no answer in time, or an answer that makes no sense
};

// The system's authority over administrator actions (polkit on Linux).
class ElevationAuthority {
public:
    virtual ~ElevationAuthority() = default;
    // Never interactive, and answers within the implementation's own deadline.
    virtual QCoro::Task<ElevationCheck> check(QString actionId) = 0;
};
