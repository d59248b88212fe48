/*
 * Runs the whole start-up sequence against closed loopback ports and checks that the root is still
 * shown exactly once, whether notifications work, report a failure or throw, and when the secure
 * store never answers. Each case registers its fakes or sets its options first, then builds a
 * Startup, collects run() into a flag and spins the event loop until that flag is set. The
 * captured log serves as evidence of which steps ran and in what order. Platform and
 * NotificationService hold process-wide state, so it is reset around the cases.
 */
#include "services/backend/backend_client.h"
#include "services/notification_service.h"
#include "startup.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/printers.h"
#include "support/task_helpers.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
QString closedOrigin()
{
    // Port 0 lets the system pick a free port. Closing the probe leaves nobody listening there, so
    // a connection is refused at once.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), because serverPort() returns 0 once the server no longer listens.
    const quint16 port = probe.serverPort();
    probe.close();
    return u"http://127.0.0.1:%1"_s.arg(port);
}

// No control plane anywhere: every candidate is a closed loopback port.
StartupOptions offlineOptions()
{
    StartupOptions options;
    options.resolver.downloadOrigin = closedOrigin();
    options.resolver.fallbackOrigin = closedOrigin();
    // Both deadlines stay far below the 10 seconds the tests allow run() to finish.
    options.resolver.listDeadline = 300ms;
    options.resolver.probeDeadline = 300ms;
    options.publicApiKey = u"test-public-key"_s;
    return options;
}

// A coroutine that throws from its body, as a failing platform call would.
QCoro::Task<> throwFrom(std::function<void()> thrower)
{
    // The co_return below makes this a coroutine, so the exception is kept in the task and
    // rethrown where it is awaited, not at the call.
    thrower();
    co_return;
}

int indexOfLineStartingWith(const QStringList& lines, const QString& prefix)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(prefix))
            return i;
    }
    return -1;
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        Platform::reset();
        // isReady() is static: without this, a success in one case would still show in the case
        // that expects a failure.
        NotificationService::resetForTests();
    }
    void cleanup() { Platform::reset(); }

    void reachesRootWithoutNetwork()
    {
        auto notifications = std::make_unique<FakeLocalNotifications>();
        Platform::registerLocalNotifications(std::move(notifications));
        LogCapture log;
        // Kept in a variable because each offlineOptions() call picks new ports, and the expected
        // address below is built from this one.
        const StartupOptions options = offlineOptions();
        Startup startup(options);
        QSignalSpy rootShown(&startup, &Startup::showRoot);

        // The client exists before start-up runs but is not initialised yet.
        QVERIFY(startup.backendClient());
        QVERIFY(!startup.backendClient()->isInitialized());
        QCOMPARE(BackendClient::instance(), nullptr);

        bool done = false;
        collectInto(startup.run(), &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);

        QCOMPARE(rootShown.count(), 1);
        const QString firstBuiltIn = options.resolver.downloadOrigin + u"/api"_s;
        QVERIFY(log.contains(u"main: control plane at "_s + firstBuiltIn + u" (noneAnswered)"_s));
        QCOMPARE(toString(startup.endpoint().source), u"noneAnswered"_s);
        QCOMPARE(startup.backendClient()->baseUrl(), firstBuiltIn);
        QVERIFY(startup.backendClient()->isInitialized());
        QCOMPARE(BackendClient::instance(), startup.backendClient());
        QVERIFY(NotificationService::isReady());
    }

    void failingNotificationPlatformStillShowsRoot()
    {
        auto notifications = std::make_unique<FakeLocalNotifications>();
        // Set before the move, which leaves this pointer empty.
        notifications->initializeError = u"no notification daemon on the session bus"_s;
        Platform::registerLocalNotifications(std::move(notifications));
        LogCapture log;
        Startup startup(offlineOptions());
        QSignalSpy rootShown(&startup, &Startup::showRoot);

        bool done = false;
        collectInto(startup.run(), &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);

        QCOMPARE(rootShown.count(), 1);
        QVERIFY(!NotificationService::isReady());
        const QStringList lines = log.lines();
        const int controlPlane = indexOfLineStartingWith(lines, u"main: control plane at "_s);
        const int failed =
            lines.indexOf(u"NotificationService: initialize failed — no notification daemon on the session bus"_s);
        // Checked first because a missing line gives -1, and a failure line at index 0 would then
        // pass the order check below.
        QVERIFY(controlPlane >= 0);
        QVERIFY(failed > controlPlane);
        // The service absorbed its own failure: the start-up guard had nothing to log.
        QCOMPARE(indexOfLineStartingWith(lines, u"main: notifications unavailable"_s), -1);
    }

    void silentSecureStoreDoesNotHoldTheRootBack()
    {
        auto store = std::make_unique<FakeSecureStore>();
        store->answers = false;
        // Platform takes ownership, so this plain pointer is for use only until cleanup() resets
        // it.
        FakeSecureStore* fake = store.get();
        Platform::setSecureStoreDeadline(150ms);
        Platform::registerSecureStore(std::move(store));
        Platform::registerLocalNotifications(std::make_unique<FakeLocalNotifications>());
        Startup startup(offlineOptions());
        QSignalSpy rootShown(&startup, &Startup::showRoot);

        bool done = false;
        collectInto(startup.run(), &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);

        QCOMPARE(rootShown.count(), 1);
        // The fake counts a job before it waits, so this proves that start-up really met the
        // silent store.
        QVERIFY(fake->jobs > 0);
        QVERIFY(startup.backendClient()->isInitialized());
    }

    void throwingNotificationInitialiserIsGuarded_data()
    {
        QTest::addColumn<std::function<void()>>("thrower");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("a std::exception")
            << std::function<void()>([] { throw std::runtime_error("notification centre crashed"); })
            << "notification centre crashed";
        // Platform code may throw anything; start-up must still reach the root.
        QTest::newRow("an int") << std::function<void()>([] { throw 42; })
                                << "an exception that is not a std::exception";
    }

    void throwingNotificationInitialiserIsGuarded()
    {
        QFETCH(std::function<void()>, thrower);
        QFETCH(QString, errorText);
        StartupOptions options = offlineOptions();
        // The lambda is no coroutine itself: it copies the thrower into throwFrom's parameter, so
        // the task needs nothing from the lambda's captures.
        options.initializeNotifications = [thrower]() -> QCoro::Task<> { return throwFrom(thrower); };
        LogCapture log;
        Startup startup(options);
        QSignalSpy rootShown(&startup, &Startup::showRoot);

        bool done = false;
        collectInto(startup.run(), &done);
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);

        QCOMPARE(rootShown.count(), 1);
        QVERIFY(startup.rootShown());
        const QStringList lines = log.linesStartingWith(u"main: "_s);
        const int guard = lines.indexOf(u"main: notifications unavailable, continuing without them — "_s + errorText);
        QVERIFY2(guard >= 0, qPrintable(lines.join(u'\n')));
        // Only lines after the guard message count as its trace: with the guard at index 4, the
        // search starts at 5.
        const QStringList trace = lines.mid(guard + 1).filter(QRegularExpression(u"^main:   #\\d+ "_s));
        QVERIFY(!trace.isEmpty());
        QVERIFY(trace.size() <= 6);
        // The prefix is 11 characters including the space after the 0, so a frame such as #01
        // would not match.
        QCOMPARE(trace.first().left(11), u"main:   #0 "_s);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
