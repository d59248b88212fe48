/*
 * Turns argv, the PKEXEC_UID text and the effective uid into one verb and one passwd user, or into
 * a status with its message. parseInvocation tests for root first, then the verb, then takes the
 * uid text from the one source that applies. That text passes parseDecimal and then lookUpUser, so
 * an Invocation comes back only for a uid the user database knows. The refusal is written only on
 * failure.
 */
#include "invocation.h"

#include <limits>
#include <pwd.h>
#include <vector>

using namespace Qt::StringLiterals;

std::optional<quint64> parseDecimal(const QByteArray& text, quint64 maximum)
{
    // The length cap rules out overflow: digits10 is 19 for quint64 and nineteen nines still fit,
    // so the maximum can wait until after the loop. "0" passes, "" and "007" do not.
    if (text.isEmpty() || text.size() > std::numeric_limits<quint64>::digits10 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
    }
    if (value > maximum)
        return std::nullopt;
    return value;
}

std::optional<Caller> lookUpUser(uid_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown uid also returns 0 and leaves `found` null, so both are tested. The entry's
    // strings lie in `buffer`, hence the copy of the name.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return Caller{entry.pw_uid, entry.pw_gid, QByteArray(entry.pw_name)};
}

std::optional<Invocation> parseInvocation(const QByteArrayList& arguments, const std::optional<QByteArray>& pkexecUid,
                                          uid_t effectiveUid, HelperOutcome* refusal)
{
    auto refuse = [refusal](HelperStatus status, const QString& message) {
        *refusal = {status, message};
        return std::nullopt;
    };
    if (effectiveUid != 0)
        return refuse(HelperStatus::notRoot, u"tolvarin-vpn-helper must run as root"_s);
    if (arguments.size() < 2)
        return refuse(HelperStatus::usage, u"usage: tolvarin-vpn-helper start|stop|unblock [--uid N]"_s);
    Invocation invocation;
    if (arguments[1] == "start")
        invocation.verb = HelperVerb::start;
    else if (arguments[1] == "stop")
        invocation.verb = HelperVerb::stop;
    else if (arguments[1] == "unblock")
        invocation.verb = HelperVerb::unblock;
    else
        return refuse(HelperStatus::usage, u"unknown verb; usage: tolvarin-vpn-helper start|stop|unblock"_s);

    QByteArray uidText;
    // Being set, even to an empty text, selects this branch, so --uid can never override what
    // pkexec reports.
    if (pkexecUid) {
        if (arguments.size() != 2)
            return refuse(HelperStatus::usage, u"under pkexec the verb takes no argument"_s);
        uidText = *pkexecUid;
    } else {
        if (arguments.size() != 4 || arguments[2] != "--uid")
            return refuse(HelperStatus::usage, u"run by root the verb needs --uid N and nothing else"_s);
        uidText = arguments[3];
    }
    // (uid_t)-1 means "no change" to the id calls, never a user.
    const std::optional<quint64> uid = parseDecimal(uidText, std::numeric_limits<uid_t>::max() - 1);
    if (!uid)
        return refuse(HelperStatus::usage, u"the uid is not a plain decimal"_s);
    const std::optional<Caller> caller = lookUpUser(uid_t(*uid));
    if (!caller)
        return refuse(HelperStatus::usage, u"uid %1 is not a user of this system"_s.arg(*uid));
    invocation.caller = *caller;
    return invocation;
}
