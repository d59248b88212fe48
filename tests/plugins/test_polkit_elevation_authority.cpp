// Runs under its own session bus, which stands in for the system bus. The fake polkit authority
// lives on a second connection of this process and reads the call as it arrived on the wire.
#include "polkit_elevation_authority.h"
#include "support/log_capture.h"
#include "support/printers.h"
#include "support/task_helpers.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Lets the enumeration travel as a test-data column: answerIsRead_data() declares one and
// answerIsRead() fetches it.
Q_DECLARE_METATYPE(ElevationCheck)

namespace {
const QString kService = u"org.freedesktop.PolicyKit1"_s;
const QString kPath = u"/org/freedesktop/PolicyKit1/Authority"_s;
// Connecting under a name of its own opens a connection apart from QDBusConnection::sessionBus(),
// so the plug-in's calls really cross the bus. cleanup() finds the connection again by this name.
const QString kAuthorityConnection = u"fake-polkit-authority"_s;
using Details = QMap<QString, QString>;

// What polkitd answers CheckAuthorization with, chosen by the test.
class FakeAuthority : public QDBusVirtualObject {
public:
    // `silent` records the call and sends nothing, so the caller runs into its own deadline;
    // `refuse` sends a D-Bus error; `wrongSignature` sends a valid reply of the wrong type.
    enum class Mode { answer, silent, refuse, wrongSignature };
    Mode mode = Mode::answer;
    bool authorized = false;
    bool challenge = false;
    // Filled in every mode, also when no reply is sent, so a test can count the calls and take
    // their arguments apart afterwards.
    QList<QDBusMessage> calls;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false leaves a message unhandled and unrecorded; `calls` therefore counts the
        // checks alone.
        if (message.member() != u"CheckAuthorization"_s)
            return false;
        calls.append(message);
        switch (mode) {
        case Mode::silent:
            break;
        case Mode::refuse:
            connection.send(
                message.createErrorReply(u"org.freedesktop.PolicyKit1.Error.Failed"_s, u"the subject is not known"_s));
            break;
        case Mode::wrongSignature:
            // A bare boolean has the signature "b", which the "wrong signature" row expects to
            // find in the log.
            connection.send(message.createReply(QVariant(true)));
            break;
        case Mode::answer: {
            // The three values go inside one structure, so the reply has a single argument of type
            // (bba{ss}). Without beginStructure() and endStructure() it would not be the structure
            // the plug-in expects.
            QDBusArgument result;
            result.beginStructure();
            result << authorized << challenge << Details{{u"polkit.retains_authorization_after_challenge"_s, u"1"_s}};
            result.endStructure();
            connection.send(message.createReply(QVariant::fromValue(result)));
            break;
        }
        }
        // Also reached in `silent` mode: the message then counts as handled, so QtDBus sends no
        // error of its own and the caller hears nothing.
        return true;
    }

    QString introspect(const QString&) const override { return {}; }
};

// Field 22 of this process's stat line, counted independently of the plug-in's reading.
quint64 ownStartTime()
{
    QFile stat(u"/proc/self/stat"_s);
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // What follows the last ") " starts at field 3, the state letter, so index 19 is field 3 + 19
    // = 22. A line that is too short gives an empty value, hence 0, the same result as a file that
    // cannot be opened.
    const QList<QByteArray> afterName = line.mid(line.lastIndexOf(") ") + 2).split(' ');
    return afterName.value(19).toULongLong();
}

// 300 ms keeps the silent case quick and lies far below the 5 s checkNow() waits, so it is the
// plug-in's deadline that ends a check and not the helper's.
PolkitElevationAuthority::Options shortDeadline()
{
    PolkitElevationAuthority::Options options;
    options.deadline = 300ms;
    return options;
}

// The plug-in's answer; a value outside the enumeration when none came within 5 s.
ElevationCheck checkNow(PolkitElevationAuthority& authority, const QString& action)
{
    std::optional<ElevationCheck> answer;
    collectInto(authority.check(action), &answer);
    // Waits by running the event loop. The plug-in and the fake authority live in this same
    // thread, so a wait that blocked it would keep the authority from ever answering.
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 5000))
        return ElevationCheck(-1);
    return *answer;
}
} // namespace

// Tests that need an authority call startAuthority() themselves, and cleanup() takes it down after
// each test and each data row, so neither modes nor recorded calls carry over.
class TestPolkitElevationAuthority : public QObject {
    Q_OBJECT
private:
    // Owned here, while the connection holds only a bare pointer to it. It must stay alive until
    // cleanup() has unregistered the path.
    std::unique_ptr<FakeAuthority> m_authority;

    void startAuthority()
    {
        m_authority = std::make_unique<FakeAuthority>();
        QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kAuthorityConnection);
        QVERIFY2(connection.isConnected(), qPrintable(connection.lastError().message()));
        // The object comes before the service name, so whoever sees the name on the bus also finds
        // the object behind it.
        QVERIFY(connection.registerVirtualObject(kPath, m_authority.get()));
        QVERIFY(connection.registerService(kService));
    }

private slots:
    void initTestCase()
    {
        // A skip at this point skips the whole class, including the tests that need no bus.
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no D-Bus session bus (run under dbus-run-session)");
        qDBusRegisterMetaType<Details>();
    }

    void cleanup()
    {
        {
            // A test that never started the authority gets an unconnected object here and skips
            // the block. The inner scope drops this handle before disconnectFromBus(), because a
            // connection closes only once its last handle is gone.
            QDBusConnection connection(kAuthorityConnection);
            if (connection.isConnected()) {
                connection.unregisterService(kService);
                connection.unregisterObject(kPath);
            }
        }
        QDBusConnection::disconnectFromBus(kAuthorityConnection);
        m_authority.reset();
    }

    // The call pkexec's own check would make, with no interaction allowed: this process as a
    // unix-process subject, the action named by the caller, no details, flags 0.
    void asksAboutThisProcessWithoutInteraction()
    {
        startAuthority();
        PolkitElevationAuthority plugin(shortDeadline(), QDBusConnection::sessionBus());
        m_authority->authorized = true;
        QCOMPARE(checkNow(plugin, u"org.tolvarin.vpn.start"_s), ElevationCheck::authorized);

        QCOMPARE(m_authority->calls.size(), 1);
        const QDBusMessage call = m_authority->calls.constFirst();
        QCOMPARE(call.interface(), u"org.freedesktop.PolicyKit1.Authority"_s);
        // In order: the subject as kind and details, the action, the details, the flags and the
        // cancellation id. The argument indexes 0 to 4 below follow this order.
        QCOMPARE(call.signature(), u"(sa{sv})sa{ss}us"_s);
        const QList<QVariant> arguments = call.arguments();
        // QtDBus hands over a structure undecoded; its members have to be read in wire order
        // between beginStructure() and endStructure().
        const QDBusArgument subject = arguments.at(0).value<QDBusArgument>();
        QString kind;
        QVariantMap details;
        subject.beginStructure();
        subject >> kind >> details;
        subject.endStructure();
        QCOMPARE(kind, u"unix-process"_s);
        // The map sorts its keys, so the expected list is alphabetical; comparing whole lists also
        // rules out extra keys.
        QCOMPARE(details.keys(), (QStringList{u"pid"_s, u"start-time"_s, u"uid"_s}));
        // polkit reads each by its D-Bus type: u, t and i.
        QCOMPARE(details.value(u"pid"_s).metaType(), QMetaType::fromType<uint>());
        QCOMPARE(details.value(u"pid"_s).toUInt(), uint(::getpid()));
        QCOMPARE(details.value(u"start-time"_s).metaType(), QMetaType::fromType<qulonglong>());
        const quint64 startTime = ownStartTime();
        // ownStartTime() returns 0 on failure. Without this check, two failed readings of 0 would
        // compare equal and pass.
        QVERIFY(startTime > 0);
        QCOMPARE(details.value(u"start-time"_s).toULongLong(), startTime);
        QCOMPARE(details.value(u"uid"_s).metaType(), QMetaType::fromType<int>());
        QCOMPARE(details.value(u"uid"_s).toInt(), int(::getuid()));

        QCOMPARE(arguments.at(1).toString(), u"org.tolvarin.vpn.start"_s);
        QCOMPARE(qdbus_cast<Details>(arguments.at(2)), Details{});
        QCOMPARE(arguments.at(3).metaType(), QMetaType::fromType<uint>());
        QCOMPARE(arguments.at(3).toUInt(), 0u);
        QCOMPARE(arguments.at(4).toString(), QString());
    }

    void answerIsRead_data()
    {
        QTest::addColumn<bool>("authorized");
        QTest::addColumn<bool>("challenge");
        QTest::addColumn<ElevationCheck>("expected");
        QTest::newRow("authorized") << true << false << ElevationCheck::authorized;
        QTest::newRow("challenge") << false << true << ElevationCheck::challenge;
        QTest::newRow("not authorized") << false << false << ElevationCheck::notAuthorized;
    }

    void answerIsRead()
    {
        QFETCH(bool, authorized);
        QFETCH(bool, challenge);
        QFETCH(ElevationCheck, expected);
        startAuthority();
        // Set after startAuthority(), which makes a new FakeAuthority with both flags false.
        m_authority->authorized = authorized;
        m_authority->challenge = challenge;
        PolkitElevationAuthority plugin(shortDeadline(), QDBusConnection::sessionBus());
        QCOMPARE(checkNow(plugin, u"org.freedesktop.policykit.exec"_s), expected);
    }

    void noUsableAnswerIsUnanswered_data()
    {
        // An int rather than the enumeration, so that -1 can stand beside the real modes, which
        // start at 0.
        QTest::addColumn<int>("mode"); // -1: no authority on the bus
        QTest::addColumn<QString>("logged");
        // Nobody owns the name here, so the bus itself replies with the error.
        QTest::newRow("no authority") << -1 << u"org.freedesktop.DBus.Error.ServiceUnknown"_s;
        QTest::newRow("error") << int(FakeAuthority::Mode::refuse)
                               << u"org.freedesktop.PolicyKit1.Error.Failed: the subject is not known"_s;
        QTest::newRow("wrong signature") << int(FakeAuthority::Mode::wrongSignature)
                                         << u"an answer of signature \"b\""_s;
        QTest::newRow("no answer") << int(FakeAuthority::Mode::silent) << u"org.freedesktop.DBus.Error.NoReply"_s;
    }

    void noUsableAnswerIsUnanswered()
    {
        QFETCH(int, mode);
        QFETCH(QString, logged);
        if (mode >= 0) {
            startAuthority();
            m_authority->mode = FakeAuthority::Mode(mode);
        }
        PolkitElevationAuthority plugin(shortDeadline(), QDBusConnection::sessionBus());
        // Must exist before the check runs, or the line it looks for would already have gone by.
        LogCapture log;
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(checkNow(plugin, u"org.freedesktop.policykit.exec"_s), ElevationCheck::unanswered);
        // Within the deadline, not the bus's default of 25 s.
        QVERIFY2(elapsed.elapsed() < 3000, qPrintable(QString::number(elapsed.elapsed())));
        const QStringList lines =
            log.linesStartingWith(u"PolkitElevationAuthority: no answer from polkit; a prompt may show — "_s);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.constFirst().contains(logged), qPrintable(lines.constFirst()));
    }

    void noBusIsUnanswered()
    {
        // No socket exists at this path, so the result is a connection object that never
        // connected. The check still has to finish, as unanswered and with one logged line.
        const QDBusConnection nowhere = QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"nowhere"_s);
        QVERIFY(!nowhere.isConnected());
        PolkitElevationAuthority plugin(shortDeadline(), nowhere);
        LogCapture log;
        QCOMPARE(checkNow(plugin, u"org.freedesktop.policykit.exec"_s), ElevationCheck::unanswered);
        QCOMPARE(log.linesStartingWith(u"PolkitElevationAuthority: no answer from polkit; a prompt may "
                                       "show — no system bus"_s)
                     .size(),
                 1);
        // cleanup() knows only the fake authority's connection, so this name is given back here.
        QDBusConnection::disconnectFromBus(u"nowhere"_s);
    }

    // The command name may hold blanks and parentheses; the fields count from the last ")".
    void startTimeIsField22_data()
    {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<std::optional<quint64>>("startTime");
        // "S" is field 3 and the numbers 1 to 18 fill fields 4 to 21, which puts 987654321 at
        // field 22.
        const QByteArray tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654321 20 21\n";
        QTest::newRow("plain name") << QByteArray("4242 (tolvarin-vpn)") + tail << std::optional<quint64>(987654321);
        // Counting from the first ")" would take "(b" and "c)" for two fields more and read 17
        // instead of 987654321.
        QTest::newRow("name with ') ('") << QByteArray("4242 (a) (b c)") + tail << std::optional<quint64>(987654321);
        // Ends at field 6, so there is no field 22 to read and the result is empty rather than 0.
        QTest::newRow("cut short") << QByteArray("4242 (x) S 1 2 3") << std::optional<quint64>();
        QTest::newRow("no name") << QByteArray("4242 x S") + tail << std::optional<quint64>();
        QTest::newRow("not a number") << QByteArray("4242 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 x 20")
                                      << std::optional<quint64>();
    }

    void startTimeIsField22()
    {
        QFETCH(QByteArray, stat);
        QFETCH(std::optional<quint64>, startTime);
        QCOMPARE(PolkitElevationAuthority::startTimeFromStat(stat), startTime);
    }
};

QTEST_GUILESS_MAIN(TestPolkitElevationAuthority)
#include "test_polkit_elevation_authority.moc"
