/*
 * Keeps failure times in two tables, one keyed by account and one by client, and answers from them
 * whether a sign-in attempt must wait. Each lookup prunes its key's list first, so old failures go
 * when they are next asked about, not by a timer.
 */
#include "sign_in_limiter.h"

#include <algorithm>

namespace controlplane {

SignInLimiter::SignInLimiter(const ServerClock& clock, int perAccount, int perClient, int windowSeconds)
    : m_clock(clock)
    , m_perAccount(perAccount)
    , m_perClient(perClient)
    , m_windowSeconds(windowSeconds)
{
}

qint64 SignInLimiter::prune(QList<qint64>& failures, qint64 now) const
{
    failures.removeIf([&](qint64 at) { return now - at >= m_windowSeconds; });
    // Times are appended in clock order, so the first is the oldest. With a window of 60 and
    // failures at 100 and 130, asking at 150 gives 60 - (150 - 100) = 10.
    return failures.isEmpty() ? 0 : m_windowSeconds - (now - failures.first());
}

std::optional<qint64> SignInLimiter::over(QHash<QString, QList<qint64>>& table, const QString& key, int limit,
                                          qint64 now)
{
    auto it = table.find(key);
    if (it == table.end())
        return std::nullopt;
    const qint64 wait = prune(*it, now);
    if (it->isEmpty()) {
        table.erase(it);
        return std::nullopt;
    }
    if (it->size() < limit)
        return std::nullopt;
    return std::max<qint64>(1, wait);
}

std::optional<qint64> SignInLimiter::retryAfter(const QString& account, const QString& client)
{
    const qint64 now = m_clock.nowSeconds();
    const std::optional<qint64> byAccount = over(m_byAccount, account, m_perAccount, now);
    const std::optional<qint64> byClient = over(m_byClient, client, m_perClient, now);
    // With both limits reached the longer wait counts, since the shorter one would end in another
    // refusal.
    if (byAccount && byClient)
        return std::max(*byAccount, *byClient);
    return byAccount ? byAccount : byClient;
}

void SignInLimiter::recordFailure(const QString& account, const QString& client)
{
    const qint64 now = m_clock.nowSeconds();
    m_byAccount[account].append(now);
    m_byClient[client].append(now);
}

void SignInLimiter::recordSuccess(const QString& account)
{
    m_byAccount.remove(account);
}

} // namespace controlplane
