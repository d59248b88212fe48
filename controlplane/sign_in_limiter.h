#pragma once

#include "server_clock.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace controlplane {

// Counts failed password sign-ins per account and per client address over a sliding window.
// Once either count reaches its limit, further attempts are refused before any password is
// hashed, so repeated guesses cannot keep the single thread busy with PBKDF2.
class SignInLimiter {
public:
    SignInLimiter(const ServerClock& clock, int perAccount, int perClient, int windowSeconds);

    // Seconds until the next attempt may be made, or nothing when it may be made now.
    std::optional<qint64> retryAfter(const QString& account, const QString& client);
    void recordFailure(const QString& account, const QString& client);
    // A successful sign-in forgets the account's failures (not the client's).
    void recordSuccess(const QString& account);
    void clear()
    {
        m_byAccount.clear();
        m_byClient.clear();
    }

private:
    // Drops the failures older than the window; answers how long until the oldest one leaves it.
    qint64 prune(QList<qint64>& failures, qint64 now) const;
    std::optional<qint64> over(QHash<QString, QList<qint64>>& table, const QString& key, int limit, qint64 now);

    const ServerClock& m_clock;
    int m_perAccount;
    int m_perClient;
    int m_windowSeconds;
    QHash<QString, QList<qint64>> m_byAccount;
    QHash<QString, QList<qint64>> m_byClient;
};

} // namespace controlplane
