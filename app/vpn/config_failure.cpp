#include "vpn/config_failure.h"

using namespace Qt::StringLiterals;

QString toString(ConfigFailureKind kind)
{
    switch (kind) {
    case ConfigFailureKind::notAuthenticated:
        return u"notAuthenticated"_s;
    case ConfigFailureKind::noSubscription:
        return u"noSubscription"_s;
    case ConfigFailureKind::noEntitlement:
        return u"noEntitlement"_s;
    case ConfigFailureKind::deviceLimitReached:
        return u"deviceLimitReached"_s;
    case ConfigFailureKind::premiumNodeRequired:
        return u"premiumNodeRequired"_s;
    case ConfigFailureKind::deviceConflict:
        return u"deviceConflict"_s;
    case ConfigFailureKind::serverUnavailable:
        return u"serverUnavailable"_s;
    case ConfigFailureKind::poolExhausted:
        return u"poolExhausted"_s;
    case ConfigFailureKind::noBackend:
        return u"noBackend"_s;
    case ConfigFailureKind::transient:
        return u"transient"_s;
    case ConfigFailureKind::accountDisabled:
        return u"accountDisabled"_s;
    case ConfigFailureKind::deviceUnidentified:
        return u"deviceUnidentified"_s;
    }
    return u"transient"_s;
}

QString deviceUnidentifiedMessage()
{
    return u"This device could not be identified. Please contact support."_s;
}

ConfigFailure::ConfigFailure(ConfigFailureKind kind, QString message, std::optional<int> status)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_status(status)
    , m_what(toString().toUtf8())
{
}

QString ConfigFailure::toString() const
{
    return u"ConfigFailure("_s + ::toString(m_kind) + u", "_s + m_message + u')';
}
