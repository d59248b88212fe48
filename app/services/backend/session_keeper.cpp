/*
 * Keeps one session in memory, mirrors it to the store and renews its tokens. restore, the timer,
 * a returning network and freshAccessToken all lead to refresh, which starts a run of _refresh or
 * joins the one under way; the answer then ends in adopt, clear or scheduleRetry. A run notes
 * m_generation at its start and drops its answer once that number has moved. The storage key has
 * to be set before restore, since reads and writes use it.
 */
#include "session_keeper.h"

#include "backend_requester.h"
#include "platform/platform.h"
#include "session_store.h"
#include "utilities/diagnostics.h"
#include "utilities/launch.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"BackendClient"_s;
// QTimer takes an int of milliseconds; later expiries are checked again when this fires.
constexpr qint64 longestTimer = 24LL * 3600 * 1000;
} // namespace

SessionKeeper::SessionKeeper(BackendRequester* requester, SessionStore* store, const BackendOptions* options,
                             QObject* parent)
    : QObject(parent)
    , m_requester(requester)
    , m_store(store)
    , m_options(options)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SessionKeeper::timerFired);
}

SessionKeeper::~SessionKeeper()
{
    // Set before the wake because waiters may resume inside wakeAll, when a QPointer to this
    // object is not null yet: only the QObject destructor clears it.
    m_closing = true;
    m_refreshWaiters.wakeAll();
}

bool SessionKeeper::isSignedIn() const
{
    if (!m_session)
        return false;
    if (!m_session->refreshToken().isEmpty())
        return true;
    // Without a refresh token the session lasts as long as its access token; an unknown expiry
    // counts as not reached.
    const QDateTime expiry = m_session->expiresAt();
    return !expiry.isValid() || Platform::clock().now() < expiry;
}

QCoro::Task<> SessionKeeper::restore()
{
    QPointer self(this);
    // The monitor is registered by now (start-up's first step).
    if (ReachabilityMonitor* monitor = Platform::reachabilityMonitor(); monitor && !m_networkWatch)
        m_networkWatch =
            connect(monitor, &ReachabilityMonitor::transportsChanged, this, &SessionKeeper::networkChanged);
    // A store that cannot be read leaves this run signed out and writes nothing, so the session
    // it may still hold is there again at the next start.
    const SecureStoreResult stored = co_await m_store->read(m_storageKey);
    if (!self || stored.status != SecureStoreResult::Status::ok)
        co_return;
    std::optional<BackendSession> session = BackendSession::fromStoredText(stored.value);
    if (!session) {
        logLine(component, u"the stored session is not a session object; ignoring it"_s);
        co_return;
    }
    m_session = std::move(session);
    ++m_generation;
    emit sessionChanged();
    // Start-up does not wait for the refresh: a stored session counts as signed in offline too.
    if (m_session->needsRefresh(Platform::clock().now(), m_options->refreshMargin))
        launch(refresh());
    else
        scheduleRefresh();
}

QCoro::Task<> SessionKeeper::adopt(BackendSession session)
{
    // Memory, timer and listeners are up to date before the store is written, so a slow write
    // holds up nobody who reads the session.
    m_session = std::move(session);
    ++m_generation;
    m_refreshFailed = false;
    scheduleRefresh();
    emit sessionChanged();
    co_await persist();
}

QCoro::Task<> SessionKeeper::updateUser(QJsonObject user)
{
    if (!m_session)
        co_return;
    // The tokens stay the same, so m_generation does too, and a refresh in flight may still
    // deliver its answer.
    m_session->setUser(user);
    emit sessionChanged();
    co_await persist();
}

QCoro::Task<> SessionKeeper::clear()
{
    const bool had = m_session.has_value();
    m_session.reset();
    // Disowns a refresh still in flight, whose answer would otherwise bring the session back.
    ++m_generation;
    m_refreshFailed = false;
    m_timer.stop();
    if (had)
        emit sessionChanged();
    co_await m_store->remove(m_storageKey);
}

QCoro::Task<> SessionKeeper::persist()
{
    if (!m_session)
        co_return;
    co_await m_store->write(m_storageKey, m_session->toStoredText());
}

QCoro::Task<std::optional<QString>> SessionKeeper::freshAccessToken(QDeadlineTimer deadline)
{
    QPointer self(this);
    if (!m_session)
        co_return std::nullopt;
    if (m_session->needsRefresh(Platform::clock().now(), m_options->refreshMargin) &&
        !m_session->refreshToken().isEmpty()) {
        if (!m_refreshing)
            launch(refresh());
        // QCoro tasks start at once, so the flag is already set here unless the refresh ended
        // without suspending. Its wake-up would then be past, and waiting would only use up the
        // deadline.
        if (m_refreshing) {
            const qint64 remaining = deadline.isForever() ? longestTimer : deadline.remainingTime();
            co_await m_refreshWaiters.wait(std::chrono::milliseconds(remaining));
            if (!self || m_closing)
                co_return std::nullopt;
        }
    }
    if (!m_session)
        co_return std::nullopt;
    // This is the renewed token, or the old one when the refresh failed or the wait ran out;
    // inside the margin the old one can still have time left.
    co_return m_session->accessToken();
}

QCoro::Task<BackendStatus> SessionKeeper::refresh()
{
    // Not a coroutine itself. startRefresh sets m_refreshing before it first suspends, so a second
    // caller finds the flag set and the single-use token is not spent by two runs.
    return m_refreshing ? joinRefresh() : startRefresh();
}

QCoro::Task<BackendStatus> SessionKeeper::startRefresh()
{
    QPointer self(this);
    if (!m_session || m_session->refreshToken().isEmpty())
        co_return BackendError::notSignedIn();
    m_refreshing = true;
    m_refreshError.reset();
    co_await _refresh();
    if (!self)
        co_return BackendError::notConfigured();
    // Lowered before the wake, so that a resumed waiter asking for another refresh starts a new
    // run instead of joining the finished one.
    m_refreshing = false;
    m_refreshWaiters.wakeAll();
    if (!self)
        co_return BackendError::notConfigured();
    co_return refreshOutcome();
}

QCoro::Task<BackendStatus> SessionKeeper::joinRefresh()
{
    QPointer self(this);
    co_await m_refreshWaiters.wait();
    if (!self || m_closing)
        co_return BackendError::notConfigured();
    co_return refreshOutcome();
}

BackendStatus SessionKeeper::refreshOutcome() const
{
    if (m_refreshError)
        return *m_refreshError;
    return BackendDone{};
}

QCoro::Task<> SessionKeeper::_refresh()
{
    QPointer self(this);
    const quint64 generation = m_generation;
    BackendCall call;
    call.verb = "POST";
    call.path = u"/auth/v1/token"_s;
    call.query = u"grant_type=refresh_token"_s;
    call.body =
        QJsonDocument(QJsonObject{{u"refresh_token"_s, m_session->refreshToken()}}).toJson(QJsonDocument::Compact);
    // The access token may have run out by now, so the public key serves as bearer.
    call.bearer = m_requester->publicKey();
    // Each attempt leaves room for a second one inside the service's reuse interval.
    const std::chrono::milliseconds reuse = m_options->refreshReuseInterval;
    // With the default options this is min(15000, 10000 / 2) = 5000 ms: a first attempt that times
    // out leaves 5 of the 10 seconds for the second.
    const std::chrono::milliseconds attemptDeadline =
        reuse.count() > 0 ? std::min(m_options->defaultDeadline, reuse / 2) : m_options->defaultDeadline;
    QElapsedTimer sent;
    sent.start();
    HttpExchange answer = co_await m_requester->send(call, QDeadlineTimer(attemptDeadline));
    if (!self)
        co_return;
    // Signed out or signed in anew meanwhile: this answer belongs to a session that is gone.
    if (generation != m_generation)
        co_return;
    // The service may have rotated the token and only its answer got lost. The spent token is
    // accepted again for a short while, after which it would end the session: ask once more now.
    if (!answer.answered() && !answer.tooLarge && sent.elapsed() < reuse.count()) {
        logLine(component, u"the session refresh got no answer; asking once more"_s, answer.failureText());
        answer = co_await m_requester->send(call, QDeadlineTimer(attemptDeadline));
        if (!self || generation != m_generation)
            co_return;
    }

    if (answer.answered() && answer.status >= 200 && answer.status < 300) {
        const QJsonDocument document = QJsonDocument::fromJson(answer.body);
        if (std::optional<BackendSession> renewed =
                BackendSession::fromObject(document.object(), Platform::clock().now())) {
            co_await adopt(std::move(*renewed));
            co_return;
        }
        logLine(component, u"the session refresh answered without a session; keeping the session"_s);
        m_refreshError = BackendError::invalidAnswer(u"The refresh answered without a session."_s, answer.status);
        m_refreshFailed = true;
        scheduleRetry();
        co_return;
    }
    if (answer.answered() && (answer.status == 400 || answer.status == 401 || answer.status == 403)) {
        logLine(component, u"the session ended: the refresh was refused with status %1"_s.arg(answer.status));
        // clear does not touch m_refreshError, so callers waiting for this run still learn of the
        // refusal.
        m_refreshError = BackendError::refusal(BackendErrorKind::auth, answer);
        co_await clear();
        emit sessionRefused();
        co_return;
    }
    // What lands here, such as 429, 500, an oversized answer or none at all, does not prove the
    // refresh token dead.
    m_refreshError =
        answer.answered() ? BackendError::refusal(BackendErrorKind::auth, answer) : BackendError::unanswered(answer);
    const QString reason = answer.answered() ? u"status %1"_s.arg(answer.status) : answer.failureText();
    logLine(component, u"could not refresh the session; keeping it and trying again later"_s, reason);
    m_refreshFailed = true;
    scheduleRetry();
}

void SessionKeeper::scheduleRefresh()
{
    if (!m_session || m_session->refreshToken().isEmpty() || !m_session->expiresAt().isValid()) {
        m_timer.stop();
        return;
    }
    const qint64 remaining = Platform::clock().now().msecsTo(m_session->expiresAt());
    // A token that lives less than the margin is renewed halfway, not over and over.
    const qint64 beforeMargin = remaining - qint64(m_options->refreshMargin.count());
    // With a margin of 60 s, a token with 3600 s left is due in 3540 s and one with 40 s left in
    // 20 s. For an expired token the result is not above zero, and the clamp below makes it fire
    // at once.
    const qint64 untilDue = beforeMargin > 0 ? beforeMargin : remaining / 2;
    m_timer.start(std::chrono::milliseconds(std::clamp<qint64>(untilDue, 0, longestTimer)));
}

void SessionKeeper::scheduleRetry()
{
    m_timer.start(m_options->refreshRetryDelay);
}

void SessionKeeper::timerFired()
{
    if (!m_session)
        return;
    // A failed refresh is due whatever time the token has left. Otherwise the timer may have fired
    // only because of the one-day cap, and the rest of the wait is scheduled anew.
    if (m_refreshFailed || m_session->needsRefresh(Platform::clock().now(), m_options->refreshMargin))
        launch(refresh());
    else
        scheduleRefresh();
}

void SessionKeeper::networkChanged(const QStringList& transports)
{
    if (transports.isEmpty() || !m_refreshFailed || !m_session)
        return;
    // Cleared before the launch so that a burst of transport changes asks only once; another
    // failure sets it again.
    m_refreshFailed = false;
    launch(refresh());
}
