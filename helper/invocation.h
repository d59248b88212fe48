#pragma once

// Who asked for what. Under pkexec the caller is PKEXEC_UID and argv is [helper, verb]; run
// directly by root (tests, the demo), the caller is named by --uid. Nothing else is read.

#include "helper_status.h"

#include <QByteArray>
#include <QByteArrayList>
#include <optional>
#include <sys/types.h>

// unblock removes the kill switch and nothing else: the user switched it off while connected.
enum class HelperVerb { start, stop, unblock };

// A user of the passwd database: the one whose tunnel this is.
struct Caller {
    uid_t uid = 0;
    gid_t primaryGroup = 0;
    QByteArray name;
};

struct Invocation {
    HelperVerb verb = HelperVerb::start;
    Caller caller;
};

// A plain decimal: digits only, no sign, no leading zero except "0" itself, at most `maximum`.
std::optional<quint64> parseDecimal(const QByteArray& text, quint64 maximum);

std::optional<Caller> lookUpUser(uid_t uid);

// `arguments` is argv; `pkexecUid` is PKEXEC_UID when it was set.
std::optional<Invocation> parseInvocation(const QByteArrayList& arguments, const std::optional<QByteArray>& pkexecUid,
                                          uid_t effectiveUid, HelperOutcome* refusal);
