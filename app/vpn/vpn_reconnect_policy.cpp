/*
 * Counts planned attempts and turns a drop or a restored network into a plan. A connect request
 * arms the policy and zeroes the count; a user's disconnect, an unsuitable stage or a used-up
 * count disarms it. While disarmed it answers giveUp, so a finished series cannot restart without
 * a new request.
 */
#include "vpn/vpn_reconnect_policy.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QString toString(ReconnectDecision decision)
{
    switch (decision) {
    case ReconnectDecision::retry:
        return u"retry"_s;
    case ReconnectDecision::giveUp:
        return u"giveUp"_s;
    case ReconnectDecision::exhausted:
        return u"exhausted"_s;
    case ReconnectDecision::waitForNetwork:
        return u"waitForNetwork"_s;
    }
    return u"giveUp"_s;
}

QString ReconnectPlan::toString() const
{
    // Whole seconds are cut, not rounded: 1,500 ms reads as 1s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay).count();
    return u"ReconnectPlan("_s + ::toString(decision) + u", delay="_s + QString::number(seconds) + u"s, attempt="_s +
           QString::number(attempt) + u')';
}

void VpnReconnectPolicy::onConnectRequested()
{
    m_active = true;
    m_attempts = 0;
}

void VpnReconnectPolicy::onUserDisconnect()
{
    m_active = false;
    m_attempts = 0;
}

void VpnReconnectPolicy::onStayedConnected()
{
    m_attempts = 0;
}

ReconnectPlan VpnReconnectPolicy::planAfterDrop(bool networkAvailable, VPNStage stage)
{
    if (!m_active)
        return {ReconnectDecision::giveUp, {}, 0};
    if (!isDropStage(stage)) {
        m_active = false;
        return {ReconnectDecision::giveUp, {}, 0};
    }
    // With the default of 5, the drop after the fifth planned attempt ends the series. Disarming
    // here makes a further drop report giveUp, so exhausted is reported once.
    if (m_attempts >= m_options.maxAttempts) {
        m_active = false;
        return {ReconnectDecision::exhausted, {}, 0};
    }
    if (networkAvailable) {
        ++m_attempts;
        return {ReconnectDecision::retry, delayFor(m_attempts), m_attempts};
    }
    // Names the coming attempt without counting it. After two attempts the plan says 3 and the
    // count stays 2; planAfterNetworkRestored() then raises it to 3.
    return {ReconnectDecision::waitForNetwork, {}, m_attempts + 1};
}

ReconnectPlan VpnReconnectPolicy::planAfterNetworkRestored()
{
    if (!m_active)
        return {ReconnectDecision::giveUp, {}, 0};
    if (m_attempts >= m_options.maxAttempts) {
        m_active = false;
        return {ReconnectDecision::exhausted, {}, 0};
    }
    ++m_attempts;
    // No delay, since the wait was for the network rather than for a server to recover.
    return {ReconnectDecision::retry, {}, m_attempts};
}

std::chrono::milliseconds VpnReconnectPolicy::delayFor(int attempt) const
{
    if (attempt < 1)
        return {};
    // Negative settings are read as zero, which keeps the clamp's lower bound from exceeding its
    // upper one.
    const qint64 base = std::max<qint64>(m_options.baseDelay.count(), 0);
    const qint64 limit = std::max<qint64>(m_options.maxDelay.count(), 0);
    // Doubling stops at the limit, so no attempt number can overflow the product.
    qint64 delay = base;
    // The defaults give 1, 2, 4, 8 and 16 s for attempts 1 to 5; a sixth would double to 32 s and
    // be clamped to 30. A zero base ends the loop at once.
    for (int i = 1; i < attempt && delay > 0 && delay < limit; ++i)
        delay *= 2;
    return std::chrono::milliseconds(std::clamp<qint64>(delay, 0, limit));
}
