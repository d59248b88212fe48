#pragma once

#include "backend_error.h"
#include "backend_options.h"
#include "backend_session.h"
#include "utilities/waiters.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <optional>

class BackendRequester;
class SessionStore;

// Holds the signed-in session: restores it at start-up, persists every change and keeps its
// access token fresh. Refresh tokens are single-use, so only one refresh is ever in flight and
// everyone who needs a fresh token waits for that one. A refresh that fails for lack of
// network, a time-out, 429 or 5xx keeps the session and is tried again later (after a delay,
// and when the network returns); only a 400, 401 or 403 answer ends it.
class SessionKeeper : public QObject {
    Q_OBJECT
public:
    SessionKeeper(BackendRequester* requester, SessionStore* store, const BackendOptions* options,
                  QObject* parent = nullptr);
    ~SessionKeeper() override;

    void setStorageKey(QString key) { m_storageKey = std::move(key); }
    QCoro::Task<> restore();

    const std::optional<BackendSession>& current() const { return m_session; }
    // A session with a refresh token counts, even with an expired access token.
    bool isSignedIn() const;

    // Takes a new session (sign-in, sign-up) and persists it.
    QCoro::Task<> adopt(BackendSession session);
    // Replaces the user object of the current session (after a user update) and persists it.
    QCoro::Task<> updateUser(QJsonObject user);
    // Forgets the session at once, then removes the stored copy.
    QCoro::Task<> clear();

    // The access token to send, refreshed first when it is about to expire. Without a session,
    // nothing. Waits for a refresh at most until `deadline`.
    QCoro::Task<std::optional<QString>> freshAccessToken(QDeadlineTimer deadline);
    // Refreshes now; joins the refresh in flight when there is one. Answers how it ended.
    QCoro::Task<BackendStatus> refresh();

signals:
    void sessionChanged();
    // The service refused to renew the session, which is therefore gone (revoked, expired,
    // signed out elsewhere); a sign-out of this client does not count.
    void sessionRefused();

private:
    QCoro::Task<BackendStatus> startRefresh();
    QCoro::Task<BackendStatus> joinRefresh();
    BackendStatus refreshOutcome() const;
    QCoro::Task<> _refresh();
    void scheduleRefresh();
    void scheduleRetry();
    void timerFired();
    void networkChanged(const QStringList& transports);
    QCoro::Task<> persist();

    BackendRequester* m_requester;
    SessionStore* m_store;
    const BackendOptions* m_options;
    QString m_storageKey;
    std::optional<BackendSession> m_session;
    // Bumped whenever the session is replaced or ended, so a refresh answer that arrives
    // afterwards is dropped instead of resurrecting or overwriting anything.
    quint64 m_generation = 0;
    bool m_refreshing = false;
    bool m_closing = false;
    Waiters m_refreshWaiters;                   // callers waiting for the refresh in flight
    std::optional<BackendError> m_refreshError; // how the latest refresh failed
    bool m_refreshFailed = false;               // the last refresh failed; it is due again
    QTimer m_timer;
    QMetaObject::Connection m_networkWatch;
};
