// Runs under its own session bus. The fake notification server lives on a second bus
// connection of this process, so every call makes a real round trip through the bus.
#include "dbus_local_notifications.h"
#include "platform/platform.h"
#include "services/notification_service.h"
#include "support/log_capture.h"
#include "utilities/launch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;
// A named connection of its own, apart from sessionBus(). Cleanup uses the same name to find and
// close it.
const QString kServerConnection = u"fake-notification-server"_s;

// What a desktop's notification server does with Notify: a new id for a new notification,
// and an existing notification replaced in place when replaces_id names it.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One notification as it would stand on the screen, with the text exactly as it came over the
    // bus, so tests can see whether it was escaped.
    struct Shown {
        uint id;
        QString summary;
        QString body;
    };
    // answer replies as usual, silent takes the call but sends no reply, so the caller's deadline
    // has to end it, and refuse replies with a D-Bus error. GetCapabilities handles only silent;
    // refuse has an effect in Notify alone.
    enum class Mode { answer, silent, refuse };

    // Separate from notifyMode, so a test can let initialization succeed and make only the posts
    // fail.
    Mode capabilitiesMode = Mode::answer;
    Mode notifyMode = Mode::answer;
    QStringList capabilities{u"body"_s, u"body-markup"_s};
    QList<Shown> list;
    QList<uint> replacesIds; // replaces_id of every Notify received
    QString appName;
    QString desktopEntry;

public slots:
    QStringList GetCapabilities()
    {
        // A delayed reply tells Qt not to send the return value, so the list returned below does
        // not reach the caller.
        if (capabilitiesMode == Mode::silent)
            setDelayedReply(true); // and never answer
        return capabilities;
    }

    // The slot is exported under its C++ name and argument types, so the order and types of the
    // parameters are the D-Bus signature callers must match.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout)
    {
        // What was received is noted before the mode is looked at, so calls that are refused or
        // left unanswered are counted too.
        Q_UNUSED(appIcon)
        Q_UNUSED(actions)
        Q_UNUSED(expireTimeout)
        replacesIds.append(replacesId);
        this->appName = appName;
        desktopEntry = hints.value(u"desktop-entry"_s).toString();
        if (notifyMode == Mode::silent) {
            setDelayedReply(true);
            return 0;
        }
        // The error is the reply; the 0 returned after it is not sent. Neither this branch nor the
        // silent one touches the list.
        if (notifyMode == Mode::refuse) {
            sendErrorReply(u"org.freedesktop.Notifications.Error.Refused"_s, u"notifications are off"_s);
            return 0;
        }
        // For example, a first call with 0 is added and gets 7; a second call naming 7 rewrites
        // that entry and returns 7 again, so the list still has one entry. An id that is not in
        // the list falls through and is added as new.
        for (Shown& shown : list) {
            if (replacesId != 0 && shown.id == replacesId) {
                shown.summary = summary;
                shown.body = body;
                return shown.id;
            }
        }
        list.append({m_nextId, summary, body});
        return m_nextId++;
    }

private:
    // Starting at 7 keeps an id from being mistaken for a count of posts or for 0, which means
    // there is nothing to replace.
    uint m_nextId = 7;
};

// Keeps the tests with a silent server short. The deadlines must still leave room for an ordinary
// round trip through the bus, or the tests with an answering server would fail too.
DBusLocalNotifications::Options shortDeadlines()
{
    DBusLocalNotifications::Options options;
    options.initializeDeadline = 150ms;
    options.postDeadline = 150ms;
    return options;
}
} // namespace

// Tests call startServer() themselves because some need the bus without a server. When both
// helpers are used, the server comes first, as initialization asks it for its capabilities.
class TestDBusNotifications : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<FakeNotificationServer> m_server;

    void startServer()
    {
        m_server = std::make_unique<FakeNotificationServer>();
        QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kServerConnection);
        QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
        // The object is registered before the name is claimed, so whoever sees the name on the bus
        // finds the object behind it.
        QVERIFY(connection.registerObject(kPath, m_server.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(connection.registerService(kService));
    }

    void initializeService()
    {
        // waitFor() runs an event loop until the task ends. The fake server lives in this process
        // and answers from that loop, so a plain blocking wait would leave the call unanswered.
        QCoro::waitFor(NotificationService::initialize());
        QVERIFY(NotificationService::isReady());
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips all the tests of the class.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no D-Bus session bus (run under dbus-run-session)");
    }

    void init()
    {
        // The service keeps its state between tests, including whether it is ready, so it is reset
        // before a new plug-in is registered.
        NotificationService::resetForTests();
        Platform::registerLocalNotifications(std::make_unique<DBusLocalNotifications>(shortDeadlines()));
    }

    void cleanup()
    {
        // The plug-in goes first, while the server is still on the bus; then the server leaves the
        // bus, and its object is deleted last.
        Platform::reset();
        NotificationService::resetForTests();
        {
            // This takes a handle to the existing connection, which is not connected if the test
            // started no server. The inner block drops the handle before disconnectFromBus(),
            // because a connection stays open while handles to it remain.
            QDBusConnection connection(kServerConnection);
            if (connection.isConnected()) {
                connection.unregisterService(kService);
                connection.unregisterObject(kPath);
            }
        }
        QDBusConnection::disconnectFromBus(kServerConnection);
        m_server.reset();
    }

    void postingBeforeInitializationIsSkipped()
    {
        // The server is running, so an empty list at the end means the post was held back, not
        // that nobody was there to receive it.
        startServer();
        LogCapture log;
        QCoro::waitFor(NotificationService::showVpnNotification(u"body"_s, true, u"VPN Connected"_s));
        QVERIFY(log.contains(u"NotificationService: skipped, not initialized"_s));
        // The bus keeps each connection's messages in order: a Notify sent before this
        // round trip would have reached the server by now.
        initializeService();
        QVERIFY(m_server->replacesIds.isEmpty());
        QVERIFY(m_server->list.isEmpty());
    }

    void secondNotificationReplacesTheFirst()
    {
        startServer();
        initializeService();
        // Both posts start before the first answer is in: the second must still name the first.
        int finished = 0;
        auto post = [&finished](QString title, QString body) {
            // The lambda captures nothing and takes its values as parameters on purpose:
            // parameters are copied into the coroutine's frame, while captures would vanish with
            // the temporary lambda at the first suspension.
            launch([](QString t, QString b, int* done) -> QCoro::Task<> {
                co_await NotificationService::showVpnNotification(b, true, t);
                ++*done;
            }(title, body, &finished));
        };
        post(u"VPN Connected"_s, u"You are now securely connected to Tokyo"_s);
        post(u"VPN Disconnected"_s, u"You are no longer connected to Tokyo"_s);
        QTRY_COMPARE(finished, 2);

        QCOMPARE(m_server->list.size(), 1);
        QCOMPARE(m_server->list.constFirst().summary, u"VPN Disconnected"_s);
        QCOMPARE(m_server->list.constFirst().body, u"You are no longer connected to Tokyo"_s);
        // The first post names 0 and the second the id the first was given, 7 here. The second can
        // know that id only by waiting for the first answer, although both were launched together.
        QCOMPARE(m_server->replacesIds, (QList<uint>{0, m_server->list.constFirst().id}));
        QCOMPARE(m_server->appName, u"tolvarin-vpn"_s);
        QCOMPARE(m_server->desktopEntry, u"tolvarin-vpn"_s);

        // The line goes on after a replacement: a third post replaces the same notification.
        QCoro::waitFor(NotificationService::showVpnNotification(u"again"_s, true, u"VPN Connected"_s));
        QCOMPARE(m_server->list.size(), 1);
        QCOMPARE(m_server->replacesIds.last(), m_server->list.constFirst().id);
    }

    // The body names the server as the network gave it: escaped for a server that reads bodies
    // as markup, as it is for one that shows them as text. The summary is plain text for both.
    void bodyIsEscapedForAServerThatReadsMarkup_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        const QStringList plain{u"body"_s};
        const QStringList markup{u"body"_s, u"body-markup"_s};
        // The ampersand becomes &amp;amp; and the angle brackets &amp;lt; and &amp;gt;, so a
        // server name that looks like markup is shown literally.
        QTest::newRow("markup") << markup << u"You are now securely connected to R&amp;D &lt;b&gt;Lab&lt;/b&gt;"_s;
        QTest::newRow("plain") << plain << u"You are now securely connected to R&D <b>Lab</b>"_s;
    }

    void bodyIsEscapedForAServerThatReadsMarkup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        startServer();
        // Must be set before initialization, which is when the plug-in asks for the capabilities.
        m_server->capabilities = capabilities;
        initializeService();
        QCoro::waitFor(NotificationService::showVpnNotification(u"You are now securely connected to R&D <b>Lab</b>"_s,
                                                                true, u"VPN <Connected>"_s));
        QCOMPARE(m_server->list.size(), 1);
        QCOMPARE(m_server->list.constFirst().body, body);
        QCOMPARE(m_server->list.constFirst().summary, u"VPN <Connected>"_s);
    }

    void initializeFailsCleanly_data()
    {
        QTest::addColumn<bool>("serverRuns");
        QTest::addColumn<QString>("error");
        QTest::newRow("no server owns the name") << false << u"org.freedesktop.DBus.Error.ServiceUnknown"_s;
        QTest::newRow("server does not answer") << true << u"org.freedesktop.DBus.Error.NoReply"_s;
    }

    void initializeFailsCleanly()
    {
        QFETCH(bool, serverRuns);
        QFETCH(QString, error);
        if (serverRuns) {
            startServer();
            // Set after startServer(), which creates the server object. The call is then ended by
            // the 150 ms initialize deadline and reported as NoReply.
            m_server->capabilitiesMode = FakeNotificationServer::Mode::silent;
        } else if (QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(kService)) {
            // A bus that can activate the service would start it on the first call, and the
            // expected ServiceUnknown error would not come.
            QSKIP("this session bus would start a real notification server");
        }

        LogCapture log;
        QCoro::waitFor(NotificationService::initialize());
        QVERIFY(!NotificationService::isReady());
        const QStringList lines = log.linesStartingWith(u"NotificationService: initialize failed — "_s);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.constFirst().contains(error), qPrintable(lines.constFirst()));

        // Cleared so that the line checked next can come only from the post. After a failed
        // initialization posts are skipped, not tried.
        log.clear();
        QCoro::waitFor(NotificationService::showVpnNotification(u"body"_s, false, u"VPN Disconnected"_s));
        QVERIFY(log.contains(u"NotificationService: skipped, not initialized"_s));
    }

    void failedPostIsLoggedAndTheNextOneStillGoes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << int(FakeNotificationServer::Mode::refuse)
                                 << u"org.freedesktop.Notifications.Error.Refused: notifications are off"_s;
        QTest::newRow("no answer") << int(FakeNotificationServer::Mode::silent)
                                   << u"org.freedesktop.DBus.Error.NoReply"_s;
    }

    void failedPostIsLoggedAndTheNextOneStillGoes()
    {
        QFETCH(int, mode);
        QFETCH(QString, error);
        startServer();
        initializeService();
        // Changed after initialization, so the service is ready and only the posting fails.
        m_server->notifyMode = FakeNotificationServer::Mode(mode);

        LogCapture log;
        // A failed post still finishes: at once when refused, after the 150 ms deadline when there
        // is no answer. The failure ends up in the log and not with the caller.
        QCoro::waitFor(NotificationService::showVpnNotification(u"body"_s, true, u"VPN Connected"_s));
        const QStringList lines = log.linesStartingWith(u"Failed to show notification: "_s);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.constFirst().contains(error), qPrintable(lines.constFirst()));

        m_server->notifyMode = FakeNotificationServer::Mode::answer;
        QCoro::waitFor(NotificationService::showVpnNotification(u"later"_s, true, u"VPN Connected"_s));
        // The refused or unanswered call added nothing to the list, so the later one is its only
        // entry.
        QCOMPARE(m_server->list.size(), 1);
        QCOMPARE(m_server->list.constFirst().body, u"later"_s);
        // Nothing was shown the first time, so there is nothing to replace.
        QCOMPARE(m_server->replacesIds.last(), 0u);
    }

    void pluginClosedWhilePostsWait()
    {
        startServer();
        initializeService();
        m_server->notifyMode = FakeNotificationServer::Mode::silent;
        LogCapture log;
        int finished = 0;
        // The first post is sent and gets no answer; the second is queued behind it because it
        // needs the first one's id.
        for (int i = 0; i < 2; ++i) {
            launch([](int* done) -> QCoro::Task<> {
                co_await NotificationService::showVpnNotification(u"body"_s, true, u"VPN Connected"_s);
                ++*done;
            }(&finished));
        }
        // Waits just until the first Notify has arrived. The reset must follow within the 150 ms
        // post deadline, or the first post would fail for want of an answer and not because the
        // plug-in was closed.
        QTRY_COMPARE(m_server->replacesIds.size(), 1);
        Platform::reset(); // the first post waits for its answer, the second for the first
        // Both tasks must end although their plug-in is gone. They also write to the local
        // finished, so the test must not return before them.
        QTRY_COMPARE(finished, 2);
        QCOMPARE(log.linesStartingWith(u"Failed to show notification: the notification plug-in was closed"_s).size(),
                 2);
        // Still one: the queued post was ended by the closing and did not reach the server.
        QCOMPARE(m_server->replacesIds.size(), 1);
    }
};

// The tests need an event loop but no windows, so they run on a plain QCoreApplication without a
// display.
QTEST_GUILESS_MAIN(TestDBusNotifications)
#include "test_dbus_notifications.moc"
