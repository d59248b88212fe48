// The VPN service with a scripted engine and profile issuer, on millisecond reconnect delays.
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "startup.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "task_outcome.h"
#include "vpn/vpn_service.h"
#include "vpn_service_fakes.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Handed to the service as its reconnect delay and also used to size the waits below. A test that
// shows nothing further happens waits three or five of these, 60 or 100 ms, so a leftover first
// attempt would have fired by then.
constexpr auto baseDelay = 20ms;

// Fills in just the id and name. The id is what the tests look for later, in the issuer's list of
// requests and in the name of the profile handed to the engine.
VpnServerModel serverWithId(const QString& id)
{
    VpnServerModel server;
    server.id = id;
    server.name = u"Server "_s + id;
    return server;
}

// The service's stage is optional, so an absent one becomes "none" here. Comparing text also lets
// a failed QCOMPARE print both stages in words.
QString stageName(std::optional<VPNStage> stage)
{
    return stage ? toString(*stage) : u"none"_s;
}

// The expected English notice, with the limit of 5 written into it. It must agree with the attempt
// count makeService() gives the policy, and it matches only what was posted while the language was
// "en".
QString attemptNotice(int attempt)
{
    return u"Reconnecting… (attempt %1 of 5)"_s.arg(attempt);
}
} // namespace

// Each test builds a service over fakes, then plays the engine by calling m_engine->report() and
// the network by calling m_monitor->report(). What the service does in return is read from four
// places: the recorded signals, the issuer's requests, the profiles handed to the engine and the
// log. Reconnect timers run in real milliseconds, while profile expiry, rates and connection times
// follow the fake clock. An effect that needs the event loop is therefore awaited with a QTRY
// macro, and an immediate one is compared directly.
class TestVpnService : public QObject {
    Q_OBJECT
private:
    // This and m_monitor point at objects that Platform owns. They hold until the next
    // Platform::reset(), and m_monitor stays null when a test builds its service without a
    // monitor.
    FakeClock* m_clock = nullptr;
    FakeReachabilityMonitor* m_monitor = nullptr;
    // The service keeps a raw pointer to this issuer, so the issuer has to outlive it. The order
    // of these two members gives that on destruction, and cleanup() keeps the same order.
    std::unique_ptr<FakeIssuer> m_issuer;
    std::unique_ptr<VpnService> m_service;
    // The service owns the engine, so this only observes the one made last and turns null when
    // that engine is destroyed. It is null until initialize() has called the factory.
    QPointer<FakeEngine> m_engine;
    int m_enginesMade = 0;
    FakeEngine m_engineSetup; // what every new engine is set up like
    QStringList m_events;     // what an observer subscribed by listen() heard, in order
    QStringList m_signals;    // what the signals carried from the start, in order
    // Copied into the policy when makeService() runs, so a test that wants another value must set
    // it before that call. useUpFiveAttempts() makes that call itself.
    std::chrono::milliseconds m_freshCountAfter{};

    // Builds the service without initializing it, so no engine exists yet when this returns. The
    // monitor is registered first so that it is already in place when the service comes to watch
    // the network.
    void makeService(bool withMonitor = true)
    {
        if (withMonitor) {
            auto monitor = std::make_unique<FakeReachabilityMonitor>();
            m_monitor = monitor.get();
            Platform::registerReachabilityMonitor(std::move(monitor));
        }
        VpnService::Options options;
        // Runs at each engine creation, not here, and reads m_engineSetup at that moment. A test
        // can therefore change the setup between two initializations and have the second engine
        // behave differently.
        options.engineFactory = [this]() -> std::unique_ptr<VpnEngine> {
            auto engine = std::make_unique<FakeEngine>();
            // These three settings are the ones carried over to a new engine. Others, such as
            // startFailure, connectError and rejectProfiles, have to be set on m_engine after
            // initialize().
            engine->initReports = m_engineSetup.initReports;
            engine->initializeDelay = m_engineSetup.initializeDelay;
            engine->initializeError = m_engineSetup.initializeError;
            m_engine = engine.get();
            ++m_enginesMade;
            return engine;
        };
        options.profileIssuer = m_issuer.get();
        // Five attempts, the number attemptNotice() and the loops below count on. The short delays
        // let a whole plan run to its end within one test.
        options.policy = {5, baseDelay, 500ms, m_freshCountAfter};
        m_service = std::make_unique<VpnService>(options);
        // Subscribed as soon as the service exists, so m_signals also covers what is emitted
        // during initialize(). m_events starts only when a test calls listen().
        QObject::connect(m_service.get(), &VpnService::stageChanged, this,
                         [this](VPNStage stage) { m_signals << u"stage: "_s + toString(stage); });
        QObject::connect(m_service.get(), &VpnService::messagePosted, this,
                         [this](const QString& message) { m_signals << u"message: "_s + message; });
    }

    // Every call adds another pair of connections, so a second call on the same service would
    // record each event twice. connectedTo() already calls this, and a test using that helper must
    // not call it again.
    void listen()
    {
        QObject::connect(m_service.get(), &VpnService::stageChanged, this,
                         [this](VPNStage stage) { m_events << u"stage: "_s + toString(stage); });
        QObject::connect(m_service.get(), &VpnService::messagePosted, this,
                         [this](const QString& message) { m_events << u"message: "_s + message; });
    }

    void initialize()
    {
        // A failed check in a helper returns from the helper alone. The calling test is marked as
        // failed but runs on.
        const auto outcome = outcomeOf(m_service->initialize());
        QVERIFY(outcome.finished && !outcome.error);
    }

    void connectTo(const QString& id)
    {
        // The task finishes without an error even when the issuer refuses or the engine throws,
        // because the service turns those into a stage. Tests of such failures can use this helper
        // and then look at stage(), lastFailure() or lastEngineMessage().
        const auto outcome = outcomeOf(m_service->connect(serverWithId(id)));
        QVERIFY(outcome.finished && !outcome.error);
    }

    // Connected to `id` with one profile issued.
    void connectedTo(const QString& id)
    {
        // The order matters. Subscribing after initialize() keeps the engine's first reports out
        // of m_events, and subscribing before the connect records the stages that lead up to
        // connected. Tests that compare the whole list clear it first, and the others filter for
        // messages.
        initialize();
        listen();
        connectTo(id);
        m_engine->report(VPNStage::connected);
        QCOMPARE(stageName(m_service->stage()), u"connected"_s);
    }

    // Connected, then five drops, each followed by its attempt.
    void useUpFiveAttempts()
    {
        makeService();
        connectedTo(u"s1"_s);
        for (int attempt = 1; attempt <= 5; ++attempt) {
            // The notice is posted while the report is being handled, so it can be compared at
            // once. The profile follows only after the delay.
            m_engine->report(VPNStage::error, u"连接超时。请检查网络后重试。"_s);
            QCOMPARE(m_events.filter(u"message:"_s).last(), u"message: "_s + attemptNotice(attempt));
            // Waiting for the handover before the next drop is necessary, since a drop reported
            // while an attempt is still pending plans nothing. The first connect handed over one
            // profile, so attempt 1 makes two and attempt 5 makes six.
            QTRY_COMPARE(m_engine->profiles.size(), attempt + 1);
        }
    }

private slots:
    void init()
    {
        // Some tests switch to Chinese, and the setting belongs to a shared instance that outlives
        // the test. Setting it here keeps the expected English notices valid whatever ran before.
        AppLocalizations::instance()->setLanguage(u"en"_s);
        Platform::reset();
        auto clock = std::make_unique<FakeClock>();
        m_clock = clock.get();
        // Time stands still at this instant unless a test moves it, which makes expiry margins and
        // transfer rates exact.
        m_clock->current = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);
        Platform::registerClock(std::move(clock));
        m_issuer = std::make_unique<FakeIssuer>();
        m_events.clear();
        m_signals.clear();
        m_enginesMade = 0;
        m_monitor = nullptr;
        m_engineSetup.initReports = {VPNStage::prepare};
        m_engineSetup.initializeDelay = 0ms;
        m_engineSetup.initializeError.clear();
        // Takes the policy's own default, so that a test depends on this length only if it sets
        // one itself.
        m_freshCountAfter = VpnReconnectPolicy::Options{}.freshCountAfter;
    }

    void cleanup()
    {
        // The service goes first because it still refers to the issuer and to what is registered
        // with Platform. QtTest runs this after a failed test too, so nothing is carried into the
        // next one.
        m_service.reset();
        m_issuer.reset();
        Platform::reset();
    }

    void connectBeforeInitializeRaisesTheStateError()
    {
        makeService();
        const auto outcome = outcomeOf(m_service->connect(serverWithId(u"s1"_s)));
        const auto error = outcome.errorAs<VpnServiceStateError>();
        QVERIFY(error);
        QCOMPARE(QString::fromUtf8(error->what()),
                 u"VpnService.connect called before initialize(). The VPN engine is not ready, so no connection can "
                 u"be attempted."_s);
        // The state check comes before anything is recorded. The refused call leaves no wish to be
        // connected, no server and no active plan, and it asks for no profile.
        QVERIFY(!m_service->wantConnected());
        QVERIFY(!m_service->server());
        QVERIFY(!m_service->policy().active());
        QVERIFY(m_issuer->requests.isEmpty());
        QCOMPARE(m_enginesMade, 0);
    }

    void initializationIsShared()
    {
        // The delay keeps the first call unfinished while the second is made. Without it the
        // second call could find the engine ready, and the sharing would not be exercised.
        m_engineSetup.initializeDelay = 20ms;
        makeService();
        // Before there is an engine to ask, the answer is true. Once initialized, the service
        // passes on the engine's own answer, which for this fake is false.
        QVERIFY(m_service->engineReportsTraffic()); // no engine yet
        const auto first = started(m_service->initialize());
        const auto second = started(m_service->initialize());
        QVERIFY(!first->finished && !second->finished);
        QTRY_VERIFY(first->finished && second->finished);
        QVERIFY(!first->error && !second->error);
        QCOMPARE(m_enginesMade, 1);
        QVERIFY(m_service->isInitialized());
        QVERIFY(!m_service->engineReportsTraffic());
        // A call after success is answered from the finished initialization, so the engine count
        // stays at one.
        initialize();
        QCOMPARE(m_enginesMade, 1);
    }

    void aFailedInitializationReachesEveryCallerAndCanBeRetried()
    {
        m_engineSetup.initializeDelay = 20ms;
        m_engineSetup.initializeError = u"no engine today"_s;
        makeService();
        const auto first = started(m_service->initialize());
        const auto second = started(m_service->initialize());
        QTRY_VERIFY(first->finished && second->finished);
        QCOMPARE(m_enginesMade, 1);
        // Both callers waited on one attempt, so both receive the same error, and a single engine
        // was made for the two of them.
        for (const auto& outcome : {first, second}) {
            const auto error = outcome->errorAs<std::runtime_error>();
            QVERIFY(error);
            QCOMPARE(QString::fromUtf8(error->what()), u"no engine today"_s);
        }
        QVERIFY(!m_service->isInitialized());

        // The failure is not kept. Clearing the error affects only engines made from now on, so
        // the retry can succeed only by calling the factory again, which the count of two
        // confirms.
        m_engineSetup.initializeError.clear();
        initialize();
        QCOMPARE(m_enginesMade, 2);
        QVERIFY(m_service->isInitialized());
    }

    void reportsDuringInitializationChangeTheStageButReachNoObserver()
    {
        // A tunnel that survived a restart.
        m_engineSetup.initReports = {VPNStage::prepare, VPNStage::connected};
        makeService();
        initialize();
        QCOMPARE(stageName(m_service->stage()), u"connected"_s);
        // Subscribing replays nothing. An observer that comes late has to read stage() to learn
        // that the tunnel is already up.
        listen();
        QVERIFY(m_events.isEmpty());
        m_engine->report(VPNStage::disconnected);
        // The stage is the only entry. This tunnel was not started through connect(), and its drop
        // posts no reconnect notice.
        QCOMPARE(m_events, QStringList{u"stage: disconnected"_s});
    }

    void connectHandsTheIssuedProfileToTheEngineAndLogsIt()
    {
        makeService();
        initialize();
        LogCapture log;
        m_issuer->expiresAt = QDateTime(QDate(2026, 12, 16), QTime(0, 0), Qt::UTC);
        connectTo(u"s1"_s);
        QCOMPARE(m_issuer->requests, QStringList{u"s1"_s});
        QCOMPARE(m_engine->profiles.size(), 1);
        const auto& profile = m_engine->profiles.first();
        QCOMPARE(profile->name, u"s1"_s);
        QCOMPARE(profile->configText, u"client\nremote 192.0.2.1 1194\n"_s);
        QCOMPARE(profile->username, std::optional(u"user-s1"_s));
        QCOMPARE(profile->password, std::optional(u"secret"_s));
        // The issuer is told about the handover separately from the connect task, so this is
        // awaited rather than compared at once.
        QTRY_COMPARE(m_issuer->markConnectedCalls, 1);
        // The log describes the profile by its size and by yes or no flags, and leaves out the
        // user name, the password and the text itself. The 29 bytes are "client" with its newline,
        // 7, plus the remote line with its newline, 22.
        QCOMPARE(log.linesStartingWith(u"VpnService:"_s),
                 (QStringList{u"VpnService: requesting a profile for server s1"_s,
                              u"VpnService: profile issued — server=s1 protocol=openvpn configBytes=29 "
                              u"hasUsername=true hasPassword=true certIsRequired=false "
                              u"expires=2026-12-16T00:00:00Z"_s,
                              u"VpnService: handing the profile to the engine"_s,
                              u"VpnService: engine accepted the profile"_s}));
        // Accepting a profile is not the same as being connected. The stage stays at authorizing
        // until the engine reports otherwise.
        QCOMPARE(stageName(m_service->stage()), u"authorizing"_s);
        QVERIFY(m_service->isConnecting());
    }

    // An engine that ends the start with an error has not accepted the profile, whatever its
    // connect returned.
    void aStartTheEngineFailedIsNotLoggedAsAccepted()
    {
        makeService();
        initialize();
        // With this set, the engine's connect returns normally but reports an error stage on the
        // way. The service must therefore look at the stage after the call and not just at the
        // absence of an exception.
        m_engine->startFailure = u"无法写入配置文件。"_s;
        LogCapture log;
        connectTo(u"s1"_s);
        QCOMPARE(m_engine->profiles.size(), 1);
        QCOMPARE(stageName(m_service->stage()), u"error"_s);
        QCOMPARE(m_service->lastEngineMessage(), u"无法写入配置文件。"_s);
        QCOMPARE(log.linesStartingWith(u"VpnService: handing the profile to the engine"_s).size(), 1);
        QVERIFY(!log.contains(u"VpnService: engine accepted the profile"_s));

        // The automatic attempt after it, started by an engine that now can.
        m_engine->startFailure.clear();
        QTRY_COMPARE(m_engine->profiles.size(), 2);
        QTRY_VERIFY(log.contains(u"VpnService: engine accepted the profile"_s));
    }

    void profileNameFallsBackToTheRequestedServer()
    {
        makeService();
        initialize();
        IssuedConfig config = m_issuer->profileFor(u"ignored"_s);
        config.serverId.clear();
        config.username.reset();
        config.expiresAt.reset();
        // Queued answers are used up first, one for each request. When the queue is empty the
        // issuer goes back to issuing profiles, which is why a retry after a single queued refusal
        // succeeds.
        m_issuer->answers.push_back(config);
        LogCapture log;
        connectTo(u"s7"_s);
        QCOMPARE(m_engine->profiles.first()->name, u"s7"_s);
        // The log shows the answer as it was issued, with an empty server. The fallback to s7
        // affects only the profile handed to the engine.
        QVERIFY(log.contains(u"VpnService: profile issued — server= protocol=openvpn configBytes=29 "
                             u"hasUsername=false hasPassword=true certIsRequired=false expires=none"_s));
    }

    void refusalsEndTheAttemptByKind_data()
    {
        QTest::addColumn<ConfigFailureKind>("kind");
        QTest::addColumn<VPNStage>("stage");
        QTest::addColumn<bool>("retries");
        // The first three kinds are ones that trying again will not cure, so they return to
        // prepare with no plan. The last two may pass by themselves, so they go to error and use
        // the reconnect plan.
        QTest::newRow("noSubscription") << ConfigFailureKind::noSubscription << VPNStage::prepare << false;
        QTest::newRow("deviceLimitReached") << ConfigFailureKind::deviceLimitReached << VPNStage::prepare << false;
        QTest::newRow("notAuthenticated") << ConfigFailureKind::notAuthenticated << VPNStage::prepare << false;
        QTest::newRow("transient") << ConfigFailureKind::transient << VPNStage::error << true;
        QTest::newRow("serverUnavailable") << ConfigFailureKind::serverUnavailable << VPNStage::error << true;
    }
    void refusalsEndTheAttemptByKind()
    {
        QFETCH(ConfigFailureKind, kind);
        QFETCH(VPNStage, stage);
        QFETCH(bool, retries);
        makeService();
        initialize(); // the engine reported prepare
        listen();
        QSignalSpy refused(m_service.get(), &VpnService::profileRefused);
        const ConfigFailure failure(kind, u"refused for a reason"_s, 403);
        m_issuer->answers.push_back(failure);
        LogCapture log;
        connectTo(u"s1"_s);

        QCOMPARE(stageName(m_service->stage()), toString(stage));
        QVERIFY(m_service->lastFailure());
        QVERIFY(*m_service->lastFailure() == failure);
        QCOMPARE(refused.size(), 1);
        QVERIFY(
            log.contains(u"VpnService: profile request refused — "_s + toString(kind) + u": refused for a reason"_s));
        QVERIFY(m_engine->profiles.isEmpty());
        if (!retries) {
            // The stage was prepare already, yet the refusal is still announced with one stage
            // signal. No reconnect notice goes with it.
            QCOMPARE(m_events, QStringList{u"stage: "_s + toString(stage)});
            QVERIFY(!m_service->reconnectPending());
            // The first automatic attempt would come after one base delay, so three of them are
            // enough to show that no second request is made.
            QTest::qWait(int(baseDelay.count()) * 3);
            QCOMPARE(m_issuer->requests.size(), 1);
            return;
        }
        // From prepare the refusal counts as a drop: attempt 1 of 5, one base delay later.
        QCOMPARE(m_events, (QStringList{u"message: "_s + attemptNotice(1), u"stage: error"_s}));
        QCOMPARE(m_service->lastEngineMessage(), u"refused for a reason"_s);
        QVERIFY(m_service->reconnectPending());
        QTRY_COMPARE(m_issuer->requests.size(), 2);
        // The queue held one refusal, so the second request is answered with a profile. It is the
        // first that the engine receives.
        QCOMPARE(m_engine->profiles.size(), 1);
        // The next request cleared the refusal.
        QVERIFY(!m_service->lastFailure());
    }

    void otherIssuerErrorsBecomeAnErrorStage()
    {
        makeService();
        initialize();
        // An answer can also be an exception that is not a ConfigFailure. It leads to the error
        // stage but leaves lastFailure() empty, since there is no refusal kind to report.
        m_issuer->answers.push_back(std::runtime_error("socket closed"));
        LogCapture log;
        connectTo(u"s1"_s);
        QCOMPARE(stageName(m_service->stage()), u"error"_s);
        QVERIFY(log.contains(u"VpnService: profile request threw — socket closed"_s));
        // The thrown text only in the log; the screen gets the catalogue's key.
        QCOMPARE(m_service->lastEngineMessage(), u"engineNotPrepared"_s);
        QVERIFY(!m_service->lastFailure());
    }

    void engineFailuresOfConnectBecomeAnErrorStage_data()
    {
        // Both ways in which the engine's connect can throw end in the error stage. Unlike an
        // issuer's exception, the engine's own text becomes lastEngineMessage(), and only the log
        // line tells the two cases apart.
        QTest::addColumn<bool>("reject");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("message");
        const QString unsupported =
            u"FakeEngine cannot connect a OpenVpnProfile. Check which engine this build selected."_s;
        QTest::newRow("unsupported profile")
            << true << u"VpnService: engine rejected the profile type — "_s + unsupported << unsupported;
        QTest::newRow("anything else") << false << u"VpnService: engine.connect threw — disk full"_s << u"disk full"_s;
    }
    void engineFailuresOfConnectBecomeAnErrorStage()
    {
        QFETCH(bool, reject);
        QFETCH(QString, logLine);
        QFETCH(QString, message);
        makeService();
        initialize();
        // Set on the engine itself and after initialize(), because the factory does not copy these
        // two settings.
        m_engine->rejectProfiles = reject;
        if (!reject)
            m_engine->connectError = u"disk full"_s;
        LogCapture log;
        connectTo(u"s1"_s);
        QVERIFY(log.contains(logLine));
        QCOMPARE(stageName(m_service->stage()), u"error"_s);
        QCOMPARE(m_service->lastEngineMessage(), message);
    }

    void theEnginesWordsAreKeptUntilConnectedOrANewRequest()
    {
        makeService();
        connectedTo(u"s1"_s);
        QSignalSpy changed(m_service.get(), &VpnService::lastEngineMessageChanged);
        const QString words = u"服务器拒绝了这张证书。请重新连接一次以领取新的证书。"_s;
        m_engine->report(VPNStage::error, words);
        QCOMPARE(m_service->lastEngineMessage(), words);
        // Observers learn only the stage.
        QCOMPARE(m_events.last(), u"stage: error"_s);
        // The automatic attempt keeps them; the tunnel coming up clears them.
        QTRY_COMPARE(m_engine->profiles.size(), 2);
        QCOMPARE(m_service->lastEngineMessage(), words);
        m_engine->report(VPNStage::connected);
        QCOMPARE(m_service->lastEngineMessage(), QString());
        m_engine->report(VPNStage::error, words);
        connectTo(u"s1"_s);
        QCOMPARE(m_service->lastEngineMessage(), QString());
        // The four changes are the words set by the first error, cleared by connected, set again
        // by the second error and cleared by the user's connect. The automatic attempt in between
        // adds none.
        QCOMPARE(changed.size(), 4);
    }

    // The first drop brings the count to 1 and the attempt reuses the cached profile, so there is
    // still one request. The second brings it to 2, which drops the cache and sets the count back
    // to 0, and the next attempt makes the second request. Three profiles have then been handed
    // over, for two requested.
    void twoDropsInARowDiscardTheCachedProfile()
    {
        makeService();
        connectedTo(u"s1"_s);
        LogCapture log;
        m_engine->report(VPNStage::disconnected);
        QCOMPARE(m_service->consecutiveFailures(), 1);
        // The second failure has to come after this attempt has started. A report made while it
        // was still pending would not count as a drop.
        QTRY_COMPARE(m_engine->profiles.size(), 2);
        QCOMPARE(m_issuer->requests.size(), 1); // the automatic attempt reused the profile
        QVERIFY(log.contains(u"VpnService: reusing the cached profile for s1"_s));

        m_engine->report(VPNStage::error, u"连接超时。请检查网络后重试。"_s);
        QVERIFY(log.contains(u"VpnService: 2 consecutive failures on s1 — discarding the cached profile so the next "
                             u"attempt fetches a new one"_s));
        QVERIFY(!m_service->hasCachedConfig());
        QCOMPARE(m_service->consecutiveFailures(), 0);
        QTRY_COMPARE(m_engine->profiles.size(), 3);
        QCOMPARE(m_issuer->requests.size(), 2);
    }

    // Two counters are at work. A connected report resets the one that decides about the cached
    // profile, so the second drop counts as 1 and the cache stays. The policy's attempts go on
    // from 1 to 2, because the tunnel was not up long enough for a fresh count.
    void aConnectedReportResetsTheFailureCount()
    {
        makeService();
        connectedTo(u"s1"_s);
        m_engine->report(VPNStage::disconnected);
        QTRY_COMPARE(m_engine->profiles.size(), 2);
        m_engine->report(VPNStage::connected);
        QCOMPARE(m_service->consecutiveFailures(), 0);
        m_engine->report(VPNStage::disconnected);
        QVERIFY(m_service->hasCachedConfig());
        // The policy kept counting across the connection.
        QCOMPARE(m_events.filter(u"message:"_s),
                 (QStringList{u"message: "_s + attemptNotice(1), u"message: "_s + attemptNotice(2)}));
    }

    // The engine names a catalogue text; observers hear it in the current language, once per
    // connect the user asked for (not again at each automatic reconnect).
    void anEnginesNoticeIsPostedOncePerConnectInTheUsersLanguage()
    {
        makeService();
        connectedTo(u"s1"_s);
        // Looks the text up by an explicit language, so the expected value does not depend on
        // which language is set when the comparison is made.
        const auto message = [](const QString& language, const QString& key) {
            return u"message: "_s + AppLocalizations::instance()->textIn(language, key);
        };
        emit m_engine->noticePosted(u"dnsNotProtected"_s);
        AppLocalizations::instance()->setLanguage(u"zh"_s);
        emit m_engine->noticePosted(u"dnsNotPushed"_s);
        AppLocalizations::instance()->setLanguage(u"en"_s);
        m_engine->report(VPNStage::disconnected);
        QTRY_COMPARE(m_engine->profiles.size(), 2);
        m_engine->report(VPNStage::connected);
        emit m_engine->noticePosted(u"dnsNotProtected"_s);
        // The second dnsNotProtected is missing here. It came after an automatic reconnect, which
        // does not make a notice new again, so three messages were heard.
        QCOMPARE(m_events.filter(u"message:"_s),
                 (QStringList{message(u"en"_s, u"dnsNotProtected"_s), message(u"zh"_s, u"dnsNotPushed"_s),
                              u"message: "_s + attemptNotice(1)}));
        // A connect by the user starts the notices over. The same key is posted again and becomes
        // the fourth message.
        connectTo(u"s1"_s);
        emit m_engine->noticePosted(u"dnsNotProtected"_s);
        QCOMPARE(m_events.filter(u"message:"_s).last(), message(u"en"_s, u"dnsNotProtected"_s));
        QCOMPARE(m_events.filter(u"message:"_s).size(), 4);
    }

    void automaticAttemptsReuseAProfileUntilFiveMinutesBeforeItsEnd_data()
    {
        QTest::addColumn<qint64>("secondsLeftAtTheDrop"); // -1: the profile has no expiry
        QTest::addColumn<bool>("reused");
        // An automatic attempt keeps the cached profile while more than the 300 second margin is
        // left, so 360 seconds means reuse and 240 a new request. The negative row puts the clock
        // a day past the expiry.
        QTest::newRow("an hour left") << qint64(3600) << true;
        QTest::newRow("six minutes left") << qint64(360) << true;
        QTest::newRow("four minutes left") << qint64(240) << false;
        QTest::newRow("already over") << qint64(-60 * 60 * 24) << false;
        QTest::newRow("no expiry") << qint64(-1) << true;
    }
    void automaticAttemptsReuseAProfileUntilFiveMinutesBeforeItsEnd()
    {
        QFETCH(qint64, secondsLeftAtTheDrop);
        QFETCH(bool, reused);
        makeService();
        const QDateTime expires = m_clock->current.addSecs(2 * 3600);
        // The expiry must be set before connecting, because the issued profile that gets cached
        // then carries it.
        if (secondsLeftAtTheDrop != -1)
            m_issuer->expiresAt = expires;
        connectedTo(u"s1"_s);
        // The profile ends at 14:00 on the fake clock, so a row with 360 seconds left sets it to
        // 13:54. Without an expiry the clock jumps years ahead, and the profile must still be
        // reused.
        m_clock->current = secondsLeftAtTheDrop == -1 ? expires.addYears(5) : expires.addSecs(-secondsLeftAtTheDrop);
        m_engine->report(VPNStage::disconnected);
        QTRY_COMPARE(m_engine->profiles.size(), 2);
        // One request belongs to the first connect. A second appears only if the automatic attempt
        // turned the cached profile down.
        QCOMPARE(m_issuer->requests.size(), reused ? 1 : 2);
    }

    void isExpiredUsesAFiveMinuteMargin()
    {
        IssuedConfig config;
        QVERIFY(!VpnService::isExpired(config));
        // Another time zone is the same instant.
        config.expiresAt = m_clock->current.addSecs(300).toOffsetFromUtc(8 * 3600);
        QVERIFY(!VpnService::isExpired(config));
        // With exactly 300 seconds left the profile still counts as valid, and one millisecond
        // later, at 299.999, it does not. The margin is compared in milliseconds, not whole
        // seconds.
        m_clock->current = m_clock->current.addMSecs(1);
        QVERIFY(VpnService::isExpired(config));
    }

    // Only automatic attempts may use the cache. A second connect to the same server asks the
    // issuer again, even though the first profile is cached and its tunnel is up.
    void aUserConnectAlwaysFetchesAFreshProfile()
    {
        makeService();
        connectedTo(u"s1"_s);
        connectTo(u"s1"_s);
        QCOMPARE(m_issuer->requests, (QStringList{u"s1"_s, u"s1"_s}));
    }

    void onlyUsableTransportsCountAsOnline_data()
    {
        QTest::addColumn<QStringList>("transports");
        QTest::addColumn<bool>("online");
        // One usable transport in the list is enough, so bluetooth together with wifi is online
        // while bluetooth alone is not. A name outside the usable ones, like satellite, counts as
        // no network, and so does an empty list.
        QTest::newRow("wifi") << QStringList{u"wifi"_s} << true;
        QTest::newRow("cellular") << QStringList{u"cellular"_s} << true;
        QTest::newRow("ethernet") << QStringList{u"ethernet"_s} << true;
        QTest::newRow("vpn") << QStringList{u"vpn"_s} << true;
        QTest::newRow("other") << QStringList{u"other"_s} << true;
        QTest::newRow("bluetooth and wifi") << QStringList{u"bluetooth"_s, u"wifi"_s} << true;
        QTest::newRow("bluetooth only") << QStringList{u"bluetooth"_s} << false;
        QTest::newRow("satellite") << QStringList{u"satellite"_s} << false;
        QTest::newRow("none") << QStringList{u"none"_s} << false;
        QTest::newRow("empty") << QStringList{} << false;
    }
    void onlyUsableTransportsCountAsOnline()
    {
        QFETCH(QStringList, transports);
        QFETCH(bool, online);
        makeService();
        connectedTo(u"s1"_s);
        m_monitor->report(transports);
        m_engine->report(VPNStage::disconnected);
        // value(0) yields an empty string if no message came, so the comparison fails with a
        // readable text instead of reading past the end of the list.
        QCOMPARE(m_events.filter(u"message:"_s).value(0),
                 online ? u"message: "_s + attemptNotice(1) : u"message: Network lost. Will retry when it returns."_s);
        // Offline, no timer is started. The next step is left to the monitor's report that a
        // network is back.
        QCOMPARE(m_service->reconnectPending(), online);
    }

    void aDropWhileOfflineRetriesWhenTheNetworkReturns()
    {
        makeService();
        connectedTo(u"s1"_s);
        m_events.clear();
        m_monitor->report({});
        m_engine->report(VPNStage::disconnected);
        QCOMPARE(m_events,
                 (QStringList{u"message: Network lost. Will retry when it returns."_s, u"stage: disconnected"_s}));
        QVERIFY(!m_service->reconnectPending());
        // Waiting for the network uses up none of the five attempts. The count begins when the
        // network returns.
        QCOMPARE(m_service->policy().attempts(), 0);
        m_monitor->report({u"satellite"_s}); // still no usable network
        QVERIFY(!m_service->reconnectPending());

        m_events.clear();
        m_monitor->report({u"wifi"_s});
        // The return is announced first and only then the attempt it causes, which is number 1
        // because the offline drop did not count as one.
        QCOMPARE(m_events,
                 (QStringList{u"message: Network restored. Reconnecting…"_s, u"message: "_s + attemptNotice(1)}));
        QTRY_COMPARE(m_engine->profiles.size(), 2);
        QCOMPARE(m_service->policy().attempts(), 1);
    }

    // The notices are worded in the language chosen when they are posted.
    void noticesInChinese()
    {
        AppLocalizations::instance()->setLanguage(u"zh"_s);
        makeService();
        connectedTo(u"s1"_s);
        m_events.clear();
        m_monitor->report({});
        m_engine->report(VPNStage::disconnected);
        m_monitor->report({u"wifi"_s});
        // Written out in full because attemptNotice() knows only the English wording. Here too the
        // offline wait comes first and the attempt after the return is number 1.
        QCOMPARE(m_events.filter(u"message:"_s),
                 (QStringList{u"message: 网络已断开，恢复后会自动重试。"_s, u"message: 网络已恢复，正在重新连接…"_s,
                              u"message: 正在重新连接…（第 1 次，共 5 次）"_s}));
    }

    void theNetworksReturnDuringAPendingAttemptRetriesAtOnce()
    {
        makeService();
        connectedTo(u"s1"_s);
        m_engine->report(VPNStage::disconnected); // attempt 1, pending
        m_engine->report(VPNStage::disconnected); // not from an active stage: no second plan
        QCOMPARE(m_events.filter(u"message:"_s).size(), 1);
        m_monitor->report({u"wifi"_s}); // not a return: the pending attempt goes ahead
        QCOMPARE(m_events.filter(u"message:"_s).size(), 1);
        m_monitor->report({});
        // A return needs an offline report before it, which is why the wifi report above had no
        // effect. It replaces the pending attempt with a new one that counts as number 2, so it
        // uses up one of the five.
        m_monitor->report({u"ethernet"_s});
        QCOMPARE(m_events.filter(u"message:"_s),
                 (QStringList{u"message: "_s + attemptNotice(1), u"message: Network restored. Reconnecting…"_s,
                              u"message: "_s + attemptNotice(2)}));
        // Two attempts were announced but only one was carried out. The two profiles are that of
        // the first connect and that of attempt 2.
        QTRY_COMPARE(m_engine->profiles.size(), 2);
        QTest::qWait(int(baseDelay.count()) * 3);
        QCOMPARE(m_engine->profiles.size(), 2); // the first timer was replaced, not kept
    }

    void theNetworksReturnIsIgnoredWithoutAReconnectCycle()
    {
        makeService();
        connectedTo(u"s1"_s);
        // A reconnect cycle begins with the engine reporting a drop. While the engine still says
        // connected, losing and regaining the network neither posts a notice nor plans an attempt.
        m_monitor->report({});
        m_monitor->report({u"wifi"_s});
        QVERIFY(!m_service->reconnectPending());
        QCOMPARE(m_events.filter(u"message:"_s), QStringList());
    }

    void afterFiveAttemptsTheNextDropIsExhausted()
    {
        useUpFiveAttempts();
        m_engine->report(VPNStage::error, u"连接超时。请检查网络后重试。"_s);
        QCOMPARE(m_events.filter(u"message:"_s).last(), u"message: Could not reconnect after 5 attempts."_s);
        QVERIFY(!m_service->reconnectPending());
        // Giving up is not the user's stop, so the wish to be connected remains. The engine is
        // still told to disconnect, so that nothing of the last attempt keeps running.
        QVERIFY(m_service->wantConnected());
        QTRY_COMPARE(m_engine->disconnectCalls, 1);
        QTest::qWait(600);
        // Six profiles are the first connect plus five attempts. The wait before this is longer
        // than the longest delay given to the policy, so a sixth attempt would have shown up.
        QCOMPARE(m_engine->profiles.size(), 6);
        // Network events no longer start anything either.
        m_monitor->report({});
        m_monitor->report({u"wifi"_s});
        QCOMPARE(m_events.filter(u"message:"_s).last(), u"message: Could not reconnect after 5 attempts."_s);
    }

    void aRestoreAfterTheLastAttemptGivesUp()
    {
        useUpFiveAttempts();
        // The fifth attempt is still under way here and no sixth drop has been reported. The
        // network's return asks for another attempt, finds none left and ends with its own
        // wording, different from that of a failed last attempt.
        m_monitor->report({});
        m_monitor->report({u"wifi"_s});
        QCOMPARE(m_events.filter(u"message:"_s).last(), u"message: Gave up reconnecting."_s);
        // The last attempt's daemon is stopped, not left to come up unseen.
        QTRY_COMPARE(m_engine->disconnectCalls, 1);
        QVERIFY(m_service->wantConnected());
    }

    // Mended: a refusal that a retry may cure counts as a failed attempt of the plan whatever
    // the stage before it (prepare, disconnected, or the error of the attempt before), so the
    // plan runs to its end and gives up visibly, stopping what the last attempt left.
    void transientRefusalsFollowThePlanToItsEnd_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("requests");
        // Each row comes to six requests by a different sum. In the first two rows they are the
        // user's refused request and five automatic ones. In the last they are the request that
        // succeeded and the five made after the drop.
        QTest::newRow("the first connect") << u"prepare"_s << 6;
        QTest::newRow("a connect after a stop") << u"disconnected"_s << 6;
        QTest::newRow("a drop of a tunnel that was up") << u"connected"_s << 6;
    }
    void transientRefusalsFollowThePlanToItsEnd()
    {
        QFETCH(QString, from);
        QFETCH(int, requests);
        makeService();
        initialize();
        listen();
        const ConfigFailure unavailable(ConfigFailureKind::serverUnavailable, u"HTTP 503"_s, 503);
        // Brings a tunnel up and stops it, so that the next connect starts from disconnected. The
        // requests made on the way are cleared below and do not enter the count.
        if (from == u"disconnected"_s) {
            connectTo(u"s1"_s);
            m_engine->report(VPNStage::connected);
            m_service->disconnect();
            QCOMPARE(stageName(m_service->stage()), u"disconnected"_s);
        }
        if (from == u"connected"_s) {
            // Every automatic attempt asks anew: the profile is within five minutes of its end.
            m_issuer->expiresAt = m_clock->current.addSecs(60);
            connectTo(u"s1"_s);
            m_engine->report(VPNStage::connected);
            // Five refusals suffice here because the drop itself is the first failure and brings
            // notice 1. In the other branch the user's own request must be refused as well, which
            // takes six.
            for (int i = 0; i < 5; ++i)
                m_issuer->answers.push_back(unavailable);
            m_events.clear();
            m_engine->report(VPNStage::error, u"连接超时。请检查网络后重试。"_s);
        } else {
            m_issuer->requests.clear();
            m_events.clear();
            for (int i = 0; i < 6; ++i)
                m_issuer->answers.push_back(unavailable);
            connectTo(u"s1"_s);
        }
        // Taken before the plan ends, because the disconnected row has already stopped the engine
        // once. Only the one further stop made on giving up is checked.
        const int disconnectsBefore = m_engine->disconnectCalls;
        const QString exhausted = u"message: Could not reconnect after 5 attempts."_s;
        // Five attempt notices and the final one make six. Waiting for that number lets the whole
        // plan run before the lists are compared.
        QTRY_COMPARE(m_events.filter(u"message:"_s).size(), 6);
        QStringList notices;
        for (int attempt = 1; attempt <= 5; ++attempt)
            notices << u"message: "_s + attemptNotice(attempt);
        QCOMPARE(m_events.filter(u"message:"_s), notices << exhausted);
        QCOMPARE(m_issuer->requests.size(), requests);
        QCOMPARE(m_service->policy().attempts(), 5);
        QVERIFY(!m_service->reconnectPending());
        QVERIFY(m_service->wantConnected());
        QTRY_COMPARE(m_engine->disconnectCalls, disconnectsBefore + 1);
        QTest::qWait(100);
        QCOMPARE(m_issuer->requests.size(), requests);
        QCOMPARE(m_events.filter(u"message:"_s).size(), 6);
    }

    // Mended: a tunnel that stays up for the option's length has recovered; its next drop starts
    // a fresh count instead of being one more of the same five.
    void stayingUpStartsAFreshCount_data()
    {
        QTest::addColumn<bool>("stays");
        QTest::newRow("stays up") << true;
        QTest::newRow("comes up only briefly") << false;
    }
    void stayingUpStartsAFreshCount()
    {
        QFETCH(bool, stays);
        // Must be set before useUpFiveAttempts(), which builds the service with it. The 50 ms can
        // pass during the test, and an hour cannot.
        m_freshCountAfter = stays ? 50ms : 1h;
        useUpFiveAttempts();
        LogCapture log;
        m_engine->report(VPNStage::connected);
        // The time spent up is measured by a real timer, since the fake clock is not moved here.
        // The log line marks the moment when the count is cleared, and a drop reported earlier
        // would still be the sixth.
        if (stays)
            QTRY_VERIFY(log.contains(u"VpnService: the tunnel stayed up; the next drop starts a fresh count of "
                                     u"attempts"_s));
        // The same drop has two outcomes. After a lasting connection it is attempt 1 of a new
        // plan, and after a brief one it finds all five attempts used.
        m_engine->report(VPNStage::error, u"连接超时。请检查网络后重试。"_s);
        QCOMPARE(m_events.filter(u"message:"_s).last(),
                 stays ? u"message: "_s + attemptNotice(1) : u"message: Could not reconnect after 5 attempts."_s);
        QCOMPARE(m_service->reconnectPending(), stays);
    }

    // OpenVPN restarting by itself is an outage of the same tunnel: no plan of the service's,
    // the time it has been up kept, and the network's return left to OpenVPN. A restart that
    // ends in an error is a drop like any other.
    void openVpnsOwnRestartKeepsTheTunnel()
    {
        makeService();
        connectedTo(u"s1"_s);
        const std::optional<QDateTime> since = m_service->connectedSince();
        QVERIFY(since);
        // Moving the clock makes a renewed connectedSince() differ from the first one. Without
        // this step the comparisons below would pass even if the time were taken again.
        m_clock->current = m_clock->current.addSecs(90);
        LogCapture log;
        m_engine->report(VPNStage::reconnecting);
        QCOMPARE(stageName(m_service->stage()), u"reconnecting"_s);
        QCOMPARE(m_service->connectedSince(), since);
        QVERIFY(log.contains(u"VpnService: the tunnel is down while OpenVPN restarts it"_s));
        QVERIFY(!m_service->reconnectPending());
        // In the normal plan this pair of reports triggers an attempt. During OpenVPN's own
        // restart it must not, or the service would start a second connection beside the one being
        // restored.
        m_monitor->report({});
        m_monitor->report({u"wifi"_s});
        QVERIFY(!m_service->reconnectPending());
        m_engine->report(VPNStage::connected);
        QCOMPARE(m_service->connectedSince(), since);
        QCOMPARE(m_events.filter(u"message:"_s), QStringList());

        m_engine->report(VPNStage::reconnecting);
        m_engine->report(VPNStage::error, u"连接超时。请检查网络后重试。"_s);
        // This is attempt 1, so the earlier restart that ended well used up nothing. The error
        // also ends the tunnel's time, and connectedSince() becomes empty.
        QCOMPARE(m_events.filter(u"message:"_s), QStringList{u"message: "_s + attemptNotice(1)});
        QCOMPARE(m_service->connectedSince(), std::nullopt);
        QTRY_COMPARE(m_engine->profiles.size(), 2);
    }

    void disconnectCancelsAPendingAttempt()
    {
        makeService();
        connectedTo(u"s1"_s);
        m_engine->report(VPNStage::disconnected);
        QVERIFY(m_service->reconnectPending());
        m_service->disconnect();
        QVERIFY(!m_service->reconnectPending());
        QVERIFY(!m_service->wantConnected());
        QVERIFY(!m_service->policy().active());
        // disconnect() returns before the engine has been told to stop, so the call is awaited.
        QTRY_COMPARE(m_engine->disconnectCalls, 1);
        QTest::qWait(int(baseDelay.count()) * 5);
        QCOMPARE(m_engine->profiles.size(), 1);
        // The engine's own disconnected report after disconnected is no failure.
        QCOMPARE(m_service->consecutiveFailures(), 1);
        QCOMPARE(m_events.filter(u"message:"_s).size(), 1);
    }

    // An answer that arrives after the user said stop, or asked again, starts no tunnel.
    void aProfileRequestUnderWayIsDroppedWhenNoLongerWanted_data()
    {
        QTest::addColumn<QString>("interruption");
        QTest::newRow("disconnect") << u"disconnect"_s;
        QTest::newRow("dispose") << u"dispose"_s;
        QTest::newRow("a newer connect request") << u"connect"_s;
    }
    void aProfileRequestUnderWayIsDroppedWhenNoLongerWanted()
    {
        QFETCH(QString, interruption);
        makeService();
        connectedTo(u"s1"_s);
        m_engine->report(VPNStage::disconnected);
        QTRY_COMPARE(m_engine->profiles.size(), 2);
        // An automatic attempt asks the issuer only when no cached profile is left. Two failures
        // in a row remove it, and without this step the attempt would reuse the profile and there
        // would be no request to interrupt.
        m_engine->report(VPNStage::error); // two failures: the cache is gone
        QVERIFY(!m_service->hasCachedConfig());
        // Set while the attempt is still waiting for its timer, so that its request is the one
        // held. The issuer then leaves it unanswered until release().
        m_issuer->hold = true;
        QTRY_COMPARE(m_issuer->requests.size(), 2); // the automatic attempt waits for its profile
        const int handedBefore = m_engine->profiles.size();
        const QStringList eventsBefore = m_events;
        LogCapture log;

        if (interruption == u"disconnect") {
            m_service->disconnect();
        } else if (interruption == u"dispose") {
            QVERIFY(outcomeOf(m_service->dispose()).finished);
        } else {
            // Two requests are open, the held one for s1 and the new one, so two answers are
            // queued. Both are for s2, which makes the result independent of which request takes
            // which. The profile count, up by exactly one, is what shows that the older request
            // started nothing.
            m_issuer->answers.push_back(m_issuer->profileFor(u"s2"_s));
            m_issuer->answers.push_back(m_issuer->profileFor(u"s2"_s));
            const auto newer = started(m_service->connect(serverWithId(u"s2"_s)));
            m_issuer->release();
            QTRY_VERIFY(newer->finished);
            QCOMPARE(m_engine->profiles.size(), handedBefore + 1);
            QCOMPARE(m_engine->profiles.last()->name, u"s2"_s);
            QVERIFY(log.contains(u"VpnService: dropping the profile request for s1: the connection is no longer "
                                 u"wanted"_s));
            return;
        }
        m_issuer->release();
        QTRY_VERIFY(log.contains(u"VpnService: dropping the profile request for s1: the connection is no longer "
                                 u"wanted"_s));
        QTest::qWait(int(baseDelay.count()) * 3);
        QCOMPARE(m_engine->profiles.size(), handedBefore);
        // The issuer hears of a connection only for profiles that reached the engine, so the
        // dropped answer adds no call. It is not put into the cache either.
        QCOMPARE(m_issuer->markConnectedCalls, handedBefore);
        QCOMPARE(stageName(m_service->stage()), u"disconnected"_s);
        QVERIFY(!m_service->hasCachedConfig());
        if (interruption == u"disconnect")
            QCOMPARE(m_events, eventsBefore + QStringList{u"stage: disconnected"_s});
    }

    void noticesReachTheMessageObserverBeforeTheStage()
    {
        makeService();
        connectedTo(u"s1"_s);
        m_events.clear();
        // Both lists are emptied at the same point, since m_signals has been recording since
        // before initialize() and would otherwise hold more than m_events.
        m_signals.clear();
        m_engine->report(VPNStage::disconnected);
        const QStringList expected{u"message: "_s + attemptNotice(1), u"stage: disconnected"_s};
        QCOMPARE(m_events, expected);
        QCOMPARE(m_signals, expected);
    }

    void signalsReachEverySubscriber()
    {
        makeService();
        initialize();
        QSignalSpy stages(m_service.get(), &VpnService::stageChanged);
        QSignalSpy messages(m_service.get(), &VpnService::messagePosted);
        connectTo(u"s1"_s);
        m_engine->report(VPNStage::connected);
        m_engine->report(VPNStage::disconnected);
        // The three are authorizing from the connect, then connected, then disconnected. The spies
        // were attached after initialize(), so its prepare is not among them.
        QCOMPARE(stages.size(), 3);
        QCOMPARE(toString(stages.at(2).at(0).value<VPNStage>()), u"disconnected"_s);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), attemptNotice(1));
    }

    // The engine's byte counts come out with their rates while the tunnel is up, and as zero
    // once it is down; a report that crosses the end is dropped.
    void trafficFiguresCarryRatesWhileConnected()
    {
        makeService();
        connectedTo(u"s1"_s);
        QList<VpnStatus> heard;
        QObject::connect(m_service.get(), &VpnService::statusChanged, this,
                         [&heard](const VpnStatus& status) { heard.append(status); });
        // The first report has nothing to be measured against, so its rate is 0. One second later
        // the incoming count has grown from 1,000 to 2,001,000, giving 2,000,000 bytes per second,
        // and the outgoing one from 1,000 to 501,000, giving 500,000.
        m_engine->reportTraffic(1000, 1000);
        m_clock->current = m_clock->current.addSecs(1);
        m_engine->reportTraffic(2'001'000, 501'000);
        QCOMPARE(heard.size(), 2);
        QCOMPARE(heard.at(0).downloadRate, 0.0);
        QCOMPARE(heard.at(1).bytesIn, quint64(2'001'000));
        QCOMPARE(heard.at(1).downloadRate, 2'000'000.0);
        QCOMPARE(heard.at(1).uploadRate, 500'000.0);
        QCOMPARE(m_service->status().downloadRate, 2'000'000.0);

        m_service->disconnect();
        QTRY_COMPARE(stageName(m_service->stage()), u"disconnected"_s);
        // The stop produces a status of its own with everything at zero, so an observer needs no
        // special case to clear its display.
        QCOMPARE(heard.size(), 3);
        QCOMPARE(heard.at(2).downloadRate, 0.0);
        QCOMPARE(heard.at(2).uploadRate, 0.0);
        QCOMPARE(heard.at(2).bytesIn, quint64(0));
        QCOMPARE(m_service->status().uploadRate, 0.0);
        m_engine->reportTraffic(3'000'000, 900'000);
        QCOMPARE(heard.size(), 3);

        // The next tunnel counts from its own first report.
        connectTo(u"s1"_s);
        m_engine->report(VPNStage::connected);
        m_clock->current = m_clock->current.addSecs(1);
        m_engine->reportTraffic(4'000'000, 1'000'000);
        QCOMPARE(heard.size(), 4);
        // The starting point was dropped together with the old tunnel. Measured against the last
        // count of 2,001,000 one second earlier, this report would have shown a false rate of
        // 1,999,000.
        QCOMPARE(heard.at(3).downloadRate, 0.0);
    }

    void disposeStopsTheTunnelAndTheNetworkWatch()
    {
        makeService();
        connectedTo(u"s1"_s);
        // Leaves an attempt pending, so that dispose() has a timer to cancel as well as a tunnel
        // to stop.
        m_engine->report(VPNStage::disconnected);
        QVERIFY(outcomeOf(m_service->dispose()).finished);
        QVERIFY(!m_service->isInitialized());
        QVERIFY(!m_service->reconnectPending());
        QTRY_COMPARE(m_engine->disconnectCalls, 1);
        const QStringList heard = m_events;
        m_monitor->report({});
        m_monitor->report({u"wifi"_s});
        m_engine->report(VPNStage::connected);
        // The network's return plans nothing: only the engine's own report is heard.
        QCOMPARE(m_events, heard + QStringList{u"stage: connected"_s});
        QCOMPARE(stageName(m_service->stage()), u"connected"_s);
        // After dispose() the service is in the same state as before its first initialize(), and a
        // connect is refused with the same error.
        QVERIFY(outcomeOf(m_service->connect(serverWithId(u"s1"_s))).errorAs<VpnServiceStateError>());

        // A later initialisation makes a new engine and watches the network again.
        initialize();
        QCOMPARE(m_enginesMade, 2);
    }

    void withoutAMonitorTheServiceRunsWithoutNetworkTriggers()
    {
        makeService(false);
        connectedTo(u"s1"_s);
        m_engine->report(VPNStage::disconnected);
        // With no monitor registered the service does not take itself for offline, so a drop goes
        // straight to a timed attempt.
        QVERIFY(m_service->reconnectPending());

        m_service.reset();
        // The second case has a monitor that is registered but reports itself unavailable.
        // makeService() is again told not to register one, since its own would take the place of
        // this one.
        auto monitor = std::make_unique<FakeReachabilityMonitor>();
        monitor->available = false;
        Platform::registerReachabilityMonitor(std::move(monitor));
        LogCapture log;
        makeService(false);
        initialize();
        QVERIFY(
            log.contains(u"VpnService: connectivity unavailable: this machine offers no reachability information"_s));
    }

    void theCompositionRootMakesTheOneInstance()
    {
        // The service has no instance until Startup builds one. Building it does not initialize
        // the engine, as the last check shows.
        QCOMPARE(VpnService::instance(), nullptr);
        Startup startup;
        QVERIFY(startup.vpnService());
        QVERIFY(startup.configService());
        QCOMPARE(VpnService::instance(), startup.vpnService());
        QVERIFY(!startup.vpnService()->isInitialized());
    }
};

// Provides a QCoreApplication, whose event loop the timers and awaited tasks need, without
// requiring a display. The moc file is included after it because a Q_OBJECT class defined in a
// .cpp file needs its generated code in the same unit.
QTEST_GUILESS_MAIN(TestVpnService)
#include "test_vpn_service.moc"
