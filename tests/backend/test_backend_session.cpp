// The signed-in session against the local control plane: kept across restarts, refreshed
// once for everyone, kept through network failures, ended by a refusal, never in the clear
// preferences, and in an owner-only file only while the secure store does not answer.
#include "backend_test_support.h"
#include "platform/platform.h"
#include "sticky_secure_store.h"
#include "support/fake_platform.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/task_helpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {
// Gives the permission bits without the file type, so a regular file with st_mode 0100600 gives
// 0600. A file that cannot be examined gives 0, which fails a comparison with 0600.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// A file that is missing or cannot be opened reads as empty text.
QString contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Counts the refreshes the server has recorded since the last reset or forgetting. Signing in uses
// the same route, so the query is what tells the two apart.
int refreshGrants(ControlPlaneProcess& server)
{
    int grants = 0;
    for (const QJsonValue& entry : server.requestsTo(u"/auth/v1/token"_s)) {
        if (entry.toObject().value(u"query"_s).toString() == u"grant_type=refresh_token"_s)
            ++grants;
    }
    return grants;
}
} // namespace

// One server process serves all the tests and is reset before each. A restart of the application
// is played by destroying a client and making another: what the second one knows must have come
// from the registered stores or the directory. Faults and the clock are set on the server through
// its test API, and its recorded requests show what the client really sent.
class TestBackendSession : public QObject {
    Q_OBJECT
private slots:
    // Started once because launching a process is slow. A failure here stops the whole run, so no
    // test has to check the origin again.
    void initTestCase()
    {
        m_server = std::make_unique<ControlPlaneProcess>();
        if (m_server->origin().isEmpty())
            QFAIL(qPrintable(u"the control plane did not start: "_s + m_server->failure()));
    }

    void init()
    {
        Platform::reset();
        Platform::setSecureStoreDeadline(200ms);
        auto secure = std::make_unique<FakeSecureStore>();
        // The plain pointer is taken before ownership moves to the platform; it lets a test look
        // into the store or make it misbehave. The other two fakes are handled the same way.
        m_secure = secure.get();
        Platform::registerSecureStore(std::move(secure));
        auto preferences = std::make_unique<FakePreferencesStore>();
        m_preferences = preferences.get();
        Platform::registerPreferencesStore(std::move(preferences));
        auto reachability = std::make_unique<FakeReachabilityMonitor>();
        m_reachability = reachability.get();
        Platform::registerReachabilityMonitor(std::move(reachability));
        // Clears what an earlier test left on the server, so counts of requests start from zero.
        m_server->reset();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Built anew each time, so a deadline or delay changed by one test does not reach the
        // next.
        m_options = fastOptions(m_dir->path());
    }

    void cleanup() { Platform::reset(); }
    void cleanupTestCase() { m_server.reset(); }

    void sessionSurvivesARestartAndStaysOutOfThePreferences()
    {
        // Capturing starts before the first client exists, so the search for secrets at the end
        // covers sign-in, restart, refresh and sign-out.
        LogCapture log;
        QString accessToken;
        QString refreshToken;
        {
            const std::unique_ptr<BackendClient> first = client();
            QVERIFY(!first->isSignedIn());
            QVERIFY(QCoro::waitFor(first->signInWithPassword(demoEmail, demoPassword)));
            accessToken = first->currentSession()->accessToken();
            refreshToken = first->currentSession()->refreshToken();
            QCOMPARE(first->sessionStorageKey(), u"sb-127-auth-token"_s);
        }
        // The first client is gone by now; its session has to be in the secure store for the
        // second to find it.
        QVERIFY(m_secure->items.contains(u"sb-127-auth-token"_s));

        const std::unique_ptr<BackendClient> second = client();
        QVERIFY(second->isSignedIn());
        QCOMPARE(second->currentUser().value(u"email"_s).toString(), demoEmail);
        QCOMPARE(second->currentSession()->refreshToken(), refreshToken);
        const BackendResult<QJsonArray> devices = QCoro::waitFor(second->select(
            BackendClient::from(u"devices"_s).select(u"id"_s).eq(u"user_id"_s, second->currentUser().value(u"id"_s))));
        QVERIFY(devices);
        QCOMPARE(devices.value().size(), 2);
        // The server's record says that the request was made as the user and not merely with the
        // public key, so the restored token was really used.
        QCOMPARE(m_server->requestsTo(u"/rest/v1/devices"_s).last().toObject().value(u"authorization"_s).toString(),
                 u"user"_s);

        // A refresh and a sign-out later, nothing of the session ever reached the clear preferences.
        QVERIFY(QCoro::waitFor(second->refreshSession()));
        QVERIFY(QCoro::waitFor(second->signOut()));
        for (auto it = m_preferences->items.begin(); it != m_preferences->items.end(); ++it) {
            QVERIFY2(!it.key().contains(u"auth-token"_s), qPrintable(it.key()));
            QVERIFY(!it.value().toString().contains(refreshToken));
        }
        QVERIFY(!m_secure->items.contains(u"sb-127-auth-token"_s));
        for (const QString& line : log.lines()) {
            // Each captured line is searched for both tokens from the sign-in, the password and
            // the public key.
            for (const QString& secret : {accessToken, refreshToken, demoPassword, m_server->publicKey()})
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    void concurrentRequestsShareOneRefresh()
    {
        auto owned = std::make_unique<FakeClock>();
        FakeClock* clock = owned.get();
        // Registered before the client is made, so that the client runs on the fake clock from its
        // start.
        Platform::registerClock(std::move(owned));
        const std::unique_ptr<BackendClient> backend = client();
        QVERIFY(QCoro::waitFor(backend->signInWithPassword(demoEmail, demoPassword)));
        const QString spent = backend->currentSession()->refreshToken();
        const QString userId = backend->currentUser().value(u"id"_s).toString();
        // Created after the sign-in, so the sign-in's own change is not counted and exactly one
        // signal is left for the refresh.
        QSignalSpy changes(backend.get(), &BackendClient::sessionChanged);
        m_server->forgetRequests();

        // Two hours on: the access token has run out for both requests at the same moment.
        clock->current = clock->current.addSecs(7200);
        std::optional<BackendResult<QJsonArray>> devices;
        std::optional<BackendResult<QJsonArray>> orders;
        // Both calls are started without waiting for either, so the second finds the refresh of
        // the first still under way.
        collectInto(backend->select(BackendClient::from(u"devices"_s).eq(u"user_id"_s, userId)), &devices);
        collectInto(backend->select(BackendClient::from(u"orders"_s).eq(u"user_id"_s, userId)), &orders);
        QTRY_VERIFY(devices && orders);
        QVERIFY(devices->ok());
        QVERIFY(orders->ok());

        // A second refresh with the spent token would have ended the session on the service.
        QCOMPARE(refreshGrants(*m_server), 1);
        QVERIFY(backend->isSignedIn());
        QVERIFY(backend->currentSession()->refreshToken() != spent);
        QCOMPARE(changes.count(), 1);
        // Both requests waited for the refresh.
        const QJsonArray all = m_server->test("GET", u"/__test/requests"_s).toObject().value(u"requests"_s).toArray();
        QCOMPARE(all.first().toObject().value(u"route"_s).toString(), u"/auth/v1/token"_s);
        // One refresh and the two reads. A refresh per call would give four, and a read sent with
        // the old token first would not leave the refresh at the head of the list.
        QCOMPARE(all.size(), 3);
        QVERIFY(!backend->currentSession()->needsRefresh(clock->current, m_options.refreshMargin));
    }

    void refreshesOnATimerBeforeTheTokenRunsOut()
    {
        auto owned = std::make_unique<FakeClock>();
        FakeClock* clock = owned.get();
        Platform::registerClock(std::move(owned));
        QDateTime expiry;
        QString kept;
        {
            const std::unique_ptr<BackendClient> first = client();
            QVERIFY(QCoro::waitFor(first->signInWithPassword(demoEmail, demoPassword)));
            expiry = first->currentSession()->expiresAt();
            kept = first->currentSession()->refreshToken();
        }
        // The next run starts 200 ms before the refresh is due; nobody makes a request.
        clock->current = expiry.addMSecs(-m_options.refreshMargin.count() - 200);
        const std::unique_ptr<BackendClient> backend = client();
        // Loading the session must not renew it at once; otherwise the wait below would prove
        // nothing about the timer.
        QCOMPARE(backend->currentSession()->refreshToken(), kept);
        m_server->forgetRequests();
        clock->current = clock->current.addMSecs(300); // the fake clock moves on as time passes
        QTRY_VERIFY_WITH_TIMEOUT(backend->currentSession()->refreshToken() != kept, 3000);
        QCOMPARE(refreshGrants(*m_server), 1);
        // The new token must also be stored, since the old one is spent and a restart with it
        // would end the session.
        QVERIFY(m_secure->items.value(u"sb-127-auth-token"_s).contains(backend->currentSession()->refreshToken()));
    }

    void failedRefreshKeepsTheSession_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        const QString token = u"/auth/v1/token"_s;
        // A status with drop or hang: the service never acts on the request, as when the
        // network is down (a dropped real answer would already have spent the token).
        QTest::newRow("connection dropped")
            << QJsonObject{{u"route"_s, token}, {u"status"_s, 503}, {u"drop"_s, true}} << u"network"_s << 0;
        QTest::newRow("no answer in time")
            << QJsonObject{{u"route"_s, token}, {u"status"_s, 503}, {u"hang"_s, true}} << u"timedOut"_s << 0;
        QTest::newRow("service unavailable")
            << QJsonObject{{u"route"_s, token}, {u"status"_s, 503}} << u"auth"_s << 503;
        QTest::newRow("rate limited") << QJsonObject{{u"route"_s, token}, {u"status"_s, 429}} << u"auth"_s << 429;
    }

    void failedRefreshKeepsTheSession()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, kind);
        QFETCH(int, status);
        // Short, so that the row in which the server hangs ends quickly.
        m_options.defaultDeadline = 400ms;
        const std::unique_ptr<BackendClient> backend = client();
        QVERIFY(QCoro::waitFor(backend->signInWithPassword(demoEmail, demoPassword)));
        const QString kept = backend->currentSession()->refreshToken();
        // The stored text is compared as a whole later, to show that a failed refresh writes
        // nothing.
        const QString stored = m_secure->items.value(u"sb-127-auth-token"_s);
        m_server->addFault(fault);
        LogCapture log;

        const BackendStatus refreshed = QCoro::waitFor(backend->refreshSession());
        QVERIFY(!refreshed);
        QCOMPARE(toString(refreshed.error().kind), kind);
        QCOMPARE(refreshed.error().status, status);
        QVERIFY(backend->isSignedIn());
        QCOMPARE(backend->currentSession()->refreshToken(), kept);
        QCOMPARE(m_secure->items.value(u"sb-127-auth-token"_s), stored);
        QCOMPARE(log.linesStartingWith(
                        u"BackendClient: could not refresh the session; keeping it and trying again later — "_s)
                     .size(),
                 1);

        // Once the service answers again, the retry after the delay renews the session by itself.
        m_server->test("DELETE", u"/__test/faults"_s);
        // The session is tested before it is used, because this is polled while the refresh runs.
        // Nobody asks for a refresh here, so a new token can only come from the client's own
        // retry.
        QTRY_VERIFY_WITH_TIMEOUT(backend->currentSession() && backend->currentSession()->refreshToken() != kept, 3000);
        QVERIFY(m_secure->items.value(u"sb-127-auth-token"_s) != stored);
    }

    void returningNetworkRetriesTheRefresh()
    {
        // An hour rules out the retry timer, so that only the reachability report can bring the
        // refresh about.
        m_options.refreshRetryDelay = std::chrono::hours(1);
        const std::unique_ptr<BackendClient> backend = client();
        QVERIFY(QCoro::waitFor(backend->signInWithPassword(demoEmail, demoPassword)));
        const QString kept = backend->currentSession()->refreshToken();
        m_server->addFault({{u"route"_s, u"/auth/v1/token"_s}, {u"status"_s, 503}, {u"drop"_s, true}});
        QVERIFY(!QCoro::waitFor(backend->refreshSession()));
        m_server->test("DELETE", u"/__test/faults"_s);

        m_reachability->report({}); // still offline: nothing happens
        // Gives a refresh that was wrongly started time to show itself; without the wait the
        // comparison would pass too early.
        QTest::qWait(50);
        QCOMPARE(backend->currentSession()->refreshToken(), kept);
        m_reachability->report({u"wifi"_s});
        QTRY_VERIFY_WITH_TIMEOUT(backend->currentSession()->refreshToken() != kept, 3000);
        QVERIFY(backend->isSignedIn());
    }

    // Unlike the failures above, these statuses are the service's verdict on the token, so keeping
    // the session would be pointless.
    void refusedRefreshEndsTheSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("400: the token was spent elsewhere") << 400;
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
    }

    void refusedRefreshEndsTheSession()
    {
        QFETCH(int, status);
        const std::unique_ptr<BackendClient> backend = client();
        QVERIFY(QCoro::waitFor(backend->signInWithPassword(demoEmail, demoPassword)));
        if (status == 400) {
            // Spends the client's refresh token behind its back, and the client goes on holding
            // the old one. The other rows need no such set-up and have the server answer with the
            // status directly.
            m_server->api("POST", u"/auth/v1/token?grant_type=refresh_token"_s,
                          {{u"refresh_token"_s, backend->currentSession()->refreshToken()}});
            // Past the reuse interval a spent token is a second holder.
            m_server->test("POST", u"/__test/clock"_s, QJsonObject{{u"advance_seconds"_s, 11}});
        } else
            m_server->addFault({{u"route"_s, u"/auth/v1/token"_s}, {u"status"_s, status}});
        // Placed after the set-up, so the one signal counted below is the end of the session.
        QSignalSpy changes(backend.get(), &BackendClient::sessionChanged);
        LogCapture log;

        const BackendStatus refreshed = QCoro::waitFor(backend->refreshSession());
        QVERIFY(!refreshed);
        QCOMPARE(refreshed.error().status, status);
        QVERIFY(!backend->isSignedIn());
        QVERIFY(!backend->currentSession());
        QCOMPARE(changes.count(), 1);
        // The stored copy has to go as well, or the next start would bring back a session that the
        // service refuses.
        QVERIFY(!m_secure->items.contains(u"sb-127-auth-token"_s));
        QVERIFY(
            log.contains(u"BackendClient: the session ended: the refresh was refused with status %1"_s.arg(status)));
    }

    // Revoked on the service, the session's token is refused; the refresh that follows is too, and
    // the session ends here as well, told apart from a sign-out of this client.
    void sessionRevokedOnTheServiceEndsAtTheNextCall()
    {
        const std::unique_ptr<BackendClient> backend = client();
        QVERIFY(QCoro::waitFor(backend->signInWithPassword(demoEmail, demoPassword)));
        QSignalSpy refused(backend.get(), &BackendClient::sessionRefused);
        // Shows that the session works before it is revoked, so the refusal below is due to the
        // revocation.
        QVERIFY(QCoro::waitFor(backend->select(BackendClient::from(u"devices"_s).select(u"*"_s))));
        m_server->test("PATCH", u"/__test/users"_s, QJsonObject{{u"email"_s, demoEmail}, {u"revoke_sessions"_s, true}});

        // One call runs the whole chain: the read is refused with 401, a refresh is tried once and
        // refused, the session is dropped, and the caller still gets an error with status 401.
        const BackendResult<QJsonArray> rows = QCoro::waitFor(backend->select(BackendClient::from(u"devices"_s).select(u"*"_s)));
        QVERIFY(!rows);
        QCOMPARE(rows.error().status, 401);
        QCOMPARE(refreshGrants(*m_server), 1);
        QVERIFY(!backend->currentSession());
        QCOMPARE(refused.count(), 1);

        QVERIFY(QCoro::waitFor(backend->signInWithPassword(demoEmail, demoPassword)));
        QVERIFY(QCoro::waitFor(backend->signOut()));
        // Still one: a sign-out by the user must not raise the signal that tells of a refused
        // session.
        QCOMPARE(refused.count(), 1);
    }

    // A token the service stopped accepting while the session lives on is renewed once and the
    // call is sent again.
    void refusedTokenOfALiveSessionIsRenewedAndTheCallRepeated()
    {
        const std::unique_ptr<BackendClient> backend = client();
        QVERIFY(QCoro::waitFor(backend->signInWithPassword(demoEmail, demoPassword)));
        const QString firstRefreshToken = backend->currentSession()->refreshToken();
        QSignalSpy refused(backend.get(), &BackendClient::sessionRefused);
        // Only the first read is refused; the server treats the repeated one normally.
        m_server->addFault({{u"route"_s, u"/rest/v1/devices"_s}, {u"status"_s, 401}, {u"times"_s, 1}});

        QVERIFY(QCoro::waitFor(backend->select(BackendClient::from(u"devices"_s).select(u"*"_s))));
        QCOMPARE(refreshGrants(*m_server), 1);
        // The refused request and its repetition. Together with the single refresh this shows that
        // the client does not go round in circles.
        QCOMPARE(m_server->requestsTo(u"/rest/v1/devices"_s).size(), 2);
        QVERIFY(backend->currentSession()->refreshToken() != firstRefreshToken);
        // The refusal was repaired on the way, so the user must hear nothing of it.
        QCOMPARE(refused.count(), 0);
    }

    void lostRotationAnswerKeepsTheUserSignedIn()
    {
        m_options.defaultDeadline = 400ms;
        const std::unique_ptr<BackendClient> backend = client();
        QVERIFY(QCoro::waitFor(backend->signInWithPassword(demoEmail, demoPassword)));
        const QString spent = backend->currentSession()->refreshToken();
        // The service rotates the token, and its answer never arrives.
        m_server->addFault({{u"route"_s, u"/auth/v1/token"_s}, {u"hang"_s, true}, {u"times"_s, 1}});
        m_server->forgetRequests();
        LogCapture log;

        const BackendStatus refreshed = QCoro::waitFor(backend->refreshSession());
        // The error is read only if there is one; on success the message is empty.
        QVERIFY2(refreshed, qPrintable(refreshed ? QString() : refreshed.error().toString()));
        QVERIFY(backend->isSignedIn());
        QVERIFY(backend->currentSession()->refreshToken() != spent);
        // The attempt that got no answer and the one repeated at once. The second offers the spent
        // token again, which the service accepts only within its reuse interval.
        QCOMPARE(refreshGrants(*m_server), 2);
        QCOMPARE(
            log.linesStartingWith(u"BackendClient: the session refresh got no answer; asking once more — "_s).size(),
            1);
        // The tokens it got are the session's own: they work, and they renew.
        const QString userId = backend->currentUser().value(u"id"_s).toString();
        QVERIFY(QCoro::waitFor(backend->select(BackendClient::from(u"devices"_s).eq(u"user_id"_s, userId))));
        QVERIFY(QCoro::waitFor(backend->refreshSession()));
        QVERIFY(backend->isSignedIn());
    }

    void spentTokenAfterTheReuseIntervalStillEndsTheSession()
    {
        m_options.refreshReuseInterval = 0ms; // this client never asks again at once
        // Keeps the timer from retrying between the two refreshes made by hand, so that the spent
        // token is offered only after the clock has moved.
        m_options.refreshRetryDelay = std::chrono::hours(1);
        m_options.defaultDeadline = 400ms;
        const std::unique_ptr<BackendClient> backend = client();
        QVERIFY(QCoro::waitFor(backend->signInWithPassword(demoEmail, demoPassword)));
        m_server->addFault({{u"route"_s, u"/auth/v1/token"_s}, {u"hang"_s, true}, {u"times"_s, 1}});
        QVERIFY(!QCoro::waitFor(backend->refreshSession()));
        // A missing answer is no refusal, so at this point the session is still kept.
        QVERIFY(backend->isSignedIn());

        // Moves the server's clock past the reuse interval, as in the refused refresh above; the
        // same token that would have been accepted at once is now refused.
        m_server->test("POST", u"/__test/clock"_s, QJsonObject{{u"advance_seconds"_s, 11}});
        const BackendStatus late = QCoro::waitFor(backend->refreshSession());
        QVERIFY(!late);
        QCOMPARE(late.error().code, u"refresh_token_already_used"_s);
        QVERIFY(!backend->isSignedIn());
    }

    void signOutSticksWhenTheKeyringCannotForget_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("removal fails") << false;
        QTest::newRow("removal never answers") << true;
    }

    void signOutSticksWhenTheKeyringCannotForget()
    {
        QFETCH(bool, silent);
        auto owned = std::make_unique<StickyStore>();
        StickyStore* sticky = owned.get();
        sticky->silent = silent;
        // Replaces the store registered in init, so this test looks at the sticky store and not at
        // m_secure.
        Platform::registerSecureStore(std::move(owned));
        {
            const std::unique_ptr<BackendClient> first = client();
            QVERIFY(QCoro::waitFor(first->signInWithPassword(demoEmail, demoPassword)));
            // Has to succeed even when the removal never answers; sign-out may not hang on the
            // keyring.
            QVERIFY(QCoro::waitFor(first->signOut()));
            QVERIFY(!first->isSignedIn());
        }
        QVERIFY(sticky->items.contains(u"sb-127-auth-token"_s)); // the keyring kept it

        // A restart (twice) finds nobody signed in.
        QVERIFY(!client()->isSignedIn());
        // The second start shows that the first did not use up whatever marks the stored session
        // as signed out. Each client lives only for its statement.
        QVERIFY(!client()->isSignedIn());
        // Signing in again works and survives a restart as usual.
        {
            const std::unique_ptr<BackendClient> again = client();
            QVERIFY(QCoro::waitFor(again->signInWithPassword(demoEmail, demoPassword)));
        }
        // The mark must give way to a new sign-in, or the user would be signed out at every start
        // from then on.
        QVERIFY(client()->isSignedIn());
    }

    void refreshAnswerAfterSignOutIsDropped()
    {
        const std::unique_ptr<BackendClient> backend = client();
        QVERIFY(QCoro::waitFor(backend->signInWithPassword(demoEmail, demoPassword)));
        // Holds the answer back for 300 ms, long enough for the sign-out to begin while the
        // refresh is still open.
        m_server->addFault({{u"route"_s, u"/auth/v1/token"_s}, {u"delayMs"_s, 300}});
        std::optional<BackendStatus> refreshed;
        collectInto(backend->refreshSession(), &refreshed);
        QVERIFY(QCoro::waitFor(backend->signOut()));
        // Waits for the refresh to end before looking, so that a late answer has had its chance to
        // put the session back in memory or in the store.
        QTRY_VERIFY(refreshed);
        QVERIFY(!backend->isSignedIn());
        QVERIFY(!m_secure->items.contains(u"sb-127-auth-token"_s));
    }

    void signOutForgetsAtOnceWhateverTheServiceSays_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("done");
        QTest::newRow("signed out") << QJsonObject() << true;
        // With 401 or 404 the service no longer knows the session, so there is nothing left to
        // end. A dropped connection leaves that open, so the result is a failure, although the
        // local session is gone in every row.
        QTest::newRow("401 counts as done")
            << QJsonObject{{u"route"_s, u"/auth/v1/logout"_s}, {u"status"_s, 401}} << true;
        QTest::newRow("404 counts as done")
            << QJsonObject{{u"route"_s, u"/auth/v1/logout"_s}, {u"status"_s, 404}} << true;
        QTest::newRow("no network") << QJsonObject{{u"route"_s, u"/auth/v1/logout"_s}, {u"drop"_s, true}} << false;
    }

    void signOutForgetsAtOnceWhateverTheServiceSays()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(bool, done);
        const std::unique_ptr<BackendClient> backend = client();
        QVERIFY(QCoro::waitFor(backend->signInWithPassword(demoEmail, demoPassword)));
        // Leaves a code verifier in the secure store, so the test can show that sign-out removes
        // this too and not only the session.
        QVERIFY(QCoro::waitFor(backend->resetPasswordForEmail(demoEmail)));
        QVERIFY(m_secure->items.contains(backend->codeVerifierStorageKey()));
        if (!fault.isEmpty())
            m_server->addFault(fault);
        m_server->forgetRequests();

        std::optional<BackendStatus> result;
        // Started without waiting, so the next check sees the state before the server's answer can
        // have been handled.
        collectInto(backend->signOut(), &result);
        QVERIFY(!backend->isSignedIn()); // before any answer
        QTRY_VERIFY(result);
        QCOMPARE(result->ok(), done);
        QVERIFY(!m_secure->items.contains(u"sb-127-auth-token"_s));
        QVERIFY(!m_secure->items.contains(backend->codeVerifierStorageKey()));
        const QJsonArray logouts = m_server->requestsTo(u"/auth/v1/logout"_s);
        QVERIFY(!logouts.isEmpty());
        QCOMPARE(logouts.first().toObject().value(u"query"_s).toString(), u"scope=local"_s);
        // The request still carries the user's token although the client has already forgotten the
        // session; it must be taken before the session is cleared. The scope limits the sign-out
        // to this session.
        QCOMPARE(logouts.first().toObject().value(u"authorization"_s).toString(), u"user"_s);

        // A new client finds nobody signed in.
        QVERIFY(!client()->isSignedIn());
    }

    void silentSecureStoreKeepsTheSessionInAnOwnerOnlyFile()
    {
        // The store stays silent instead of failing, so each access runs into the 200 ms deadline
        // set in init before the file is used.
        m_secure->answers = false;
        LogCapture log;
        QString path;
        {
            const std::unique_ptr<BackendClient> first = client();
            QVERIFY(QCoro::waitFor(first->signInWithPassword(demoEmail, demoPassword)));
            path = first->sessionFallbackPath();
            QVERIFY(path.startsWith(m_dir->path()));
            QVERIFY(QFile::exists(path));
            // The file holds the tokens in plain text, so nobody but the owner may read it.
            QCOMPARE(modeOf(path), mode_t(0600));
            QVERIFY(contentsOf(path).contains(first->currentSession()->refreshToken()));
        }
        QCOMPARE(
            log.linesStartingWith(
                   u"BackendClient: the secure store did not answer; keeping sb-127-auth-token in the owner-only file "_s)
                .size(),
            1);
        // The fallback must not be the preferences, which are readable in the clear.
        QVERIFY(m_preferences->items.isEmpty());

        // The next run, the store still silent, restores it from the file.
        const std::unique_ptr<BackendClient> second = client();
        QVERIFY(second->isSignedIn());
        QCOMPARE(second->currentUser().value(u"email"_s).toString(), demoEmail);

        // The store answers again: the next write goes there and the file is gone.
        m_secure->answers = true;
        // The refresh is here to cause a write. Once the store has taken the session the file must
        // go, or an outdated copy of the tokens would stay on the disk.
        QVERIFY(QCoro::waitFor(second->refreshSession()));
        QVERIFY(!QFile::exists(path));
        QVERIFY(m_secure->items.value(u"sb-127-auth-token"_s).contains(second->currentSession()->refreshToken()));
        // With the file gone, this start can only have read the session from the secure store.
        QVERIFY(client()->isSignedIn());
    }

    // A refresh whose session the disk cannot take keeps the one stored before it; the next
    // refresh stores its own.
    void refreshThatCannotBeStoredKeepsTheStoredSession()
    {
        // Sends the session to the file, which is where a full disk can be imitated.
        m_secure->answers = false;
        const std::unique_ptr<BackendClient> signedIn = client();
        QVERIFY(QCoro::waitFor(signedIn->signInWithPassword(demoEmail, demoPassword)));
        const QString path = signedIn->sessionFallbackPath();
        const QString stored = contentsOf(path);
        QVERIFY(stored.contains(signedIn->currentSession()->refreshToken()));
        {
            // Applies only inside this block. The limit is too small for the session text, so
            // writing the new session fails while the refresh itself goes through.
            FileSizeLimit fullDisk(64);
            QVERIFY(fullDisk.active());
            // The refresh still counts as a success: the client has the new tokens in memory, only
            // the stored copy lags behind.
            QVERIFY(QCoro::waitFor(signedIn->refreshSession()));
        }
        // Shows that the token really changed. Without this, an unchanged file would also fit a
        // refresh that did nothing.
        QVERIFY(!stored.contains(signedIn->currentSession()->refreshToken()));
        // The old text must be whole, neither cut short nor emptied, so a failed write may not
        // touch the existing file.
        QCOMPARE(contentsOf(path), stored);
        QCOMPARE(modeOf(path), mode_t(0600));

        QVERIFY(QCoro::waitFor(signedIn->refreshSession()));
        const QString refreshToken = signedIn->currentSession()->refreshToken();
        QVERIFY(contentsOf(path).contains(refreshToken));
        // Writing the file again must not loosen its permissions.
        QCOMPARE(modeOf(path), mode_t(0600));
        const std::unique_ptr<BackendClient> restarted = client();
        QVERIFY(restarted->isSignedIn());
        QCOMPARE(restarted->currentSession()->refreshToken(), refreshToken);
    }

    // A stored session holding a NUL could only fail at its first call, as an invalid token:
    // the run starts signed out, says why, and leaves the stored text for the next sign-in to
    // replace.
    void storedSessionHoldingANulStartsSignedOut()
    {
        {
            const std::unique_ptr<BackendClient> first = client();
            QVERIFY(QCoro::waitFor(first->signInWithPassword(demoEmail, demoPassword)));
        }
        const QString key = u"sb-127-auth-token"_s;
        QString stored = m_secure->items.value(key);
        // Puts the JSON escape for a NUL at the start of the token's value. The stored text stays
        // valid JSON, and the NUL appears only when it is parsed.
        stored.replace(u"\"access_token\":\""_s, u"\"access_token\":\"\\u0000"_s);
        m_secure->items.insert(key, stored);
        // Counted before the restart and compared after it, to show that the client does not send
        // the damaged session to the service.
        const int requestsBefore = int(m_server->requestsTo(u"/auth/v1/token"_s).size());
        LogCapture log;

        const std::unique_ptr<BackendClient> restarted = client();
        QVERIFY(!restarted->isSignedIn());
        QVERIFY(log.contains(u"BackendClient: the stored session is not a session object; ignoring it"_s));
        QCOMPARE(m_secure->items.value(key), stored);
        QCOMPARE(int(m_server->requestsTo(u"/auth/v1/token"_s).size()), requestsBefore);

        QVERIFY(QCoro::waitFor(restarted->signInWithPassword(demoEmail, demoPassword)));
        QVERIFY(client()->isSignedIn());
    }

    // A store that cannot be read at start leaves that run signed out, and nothing is written
    // over the kept session: the run after it is signed in again.
    void unreadableStoreAtStartKeepsTheStoredSession()
    {
        QString refreshToken;
        {
            const std::unique_ptr<BackendClient> first = client();
            QVERIFY(QCoro::waitFor(first->signInWithPassword(demoEmail, demoPassword)));
            refreshToken = first->currentSession()->refreshToken();
        }
        const QString stored = m_secure->items.value(u"sb-127-auth-token"_s);
        m_secure->failWith = u"the keyring is locked"_s;
        // Only reading fails. A write would go through, so the unchanged text below shows that
        // none was made.
        m_secure->failing = FakeSecureStore::reading;
        LogCapture log;
        {
            const std::unique_ptr<BackendClient> locked = client();
            QVERIFY(!locked->isSignedIn());
            // A store that cannot be read must not lead to a fallback file either; there is no
            // session to put into it.
            QVERIFY(!QFile::exists(locked->sessionFallbackPath()));
        }
        QVERIFY(log.contains(u"BackendClient: could not read sb-127-auth-token from the secure store — the keyring "
                             "is locked"_s));
        QCOMPARE(m_secure->items.value(u"sb-127-auth-token"_s), stored);

        // Reading works again, as after the keyring is unlocked, and the next client finds the
        // same refresh token.
        m_secure->failWith.clear();
        const std::unique_ptr<BackendClient> reopened = client();
        QVERIFY(reopened->isSignedIn());
        QCOMPARE(reopened->currentSession()->refreshToken(), refreshToken);
    }

private:
    // Each call makes a new client with the current options, over the same stores and directory,
    // so options have to be changed before it. The client must be destroyed before the next one is
    // made where a test means a restart.
    std::unique_ptr<BackendClient> client()
    {
        return initializedClient(m_options, m_server->baseUrl(), m_server->publicKey());
    }

    std::unique_ptr<ControlPlaneProcess> m_server;
    // These three point to fakes owned by the platform and are set anew in init; they must not be
    // used after the platform is reset.
    FakeSecureStore* m_secure = nullptr;
    FakePreferencesStore* m_preferences = nullptr;
    FakeReachabilityMonitor* m_reachability = nullptr;
    // Holds the fallback file. Replacing it in init deletes the directory of the test before.
    std::unique_ptr<QTemporaryDir> m_dir;
    BackendOptions m_options;
};

// Runs on a core application without a display; the event loop is still needed for timers, sockets
// and coroutines.
QTEST_GUILESS_MAIN(TestBackendSession)
#include "test_backend_session.moc"
