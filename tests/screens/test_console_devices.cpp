// The console's devices: platforms, rows, empty states and removal, with fake services.
#include "console_fixture.h"
#include "screens/console/console_section.h"
#include "screens/console/console_shell.h"
#include "screens/console/sections/devices_section.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;
using Style = MessageQueue::Style;

// The tests hand the fake console a device list or a removal result, load a DevicesSection and
// read back the rows, texts and flags it derives from them. Removal takes two steps, askToRemove
// and then confirmRemoval, and cancelRemoval in between drops the request. A successful removal
// ends in refreshRequested, which one test connects to a ConsoleShell to see the section's key
// change; a failed one leaves the list as it was. The table-driven tests take their cases from the
// matching _data functions.
class TestConsoleDevices : public QObject, ConsoleFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpClock(); }
    void init() { openConsole(); }
    void cleanup() { closeConsole(); }

    void devicePlatforms_data()
    {
        // Qt Test runs devicePlatforms once per row. QFETCH finds a column by its name and type,
        // so both must match the declarations here.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("label");
        // The label only raises the first letter and keeps the rest, so iPadOS becomes IPadOS.
        QTest::newRow("iPadOS") << u"iPadOS"_s << u"phone_iphone_outlined"_s << u"IPadOS"_s;
        QTest::newRow("macOS") << u"macOS"_s << u"laptop_mac_outlined"_s << u"MacOS"_s;
        QTest::newRow("Linux") << u"Linux"_s << u"laptop_outlined"_s << u"Linux"_s;
        QTest::newRow("android") << u"android"_s << u"phone_android_outlined"_s << u"Android"_s;
        QTest::newRow("windows") << u"windows"_s << u"laptop_windows_outlined"_s << u"Windows"_s;
        // An unknown type gets the generic icon but keeps its own word as the label.
        QTest::newRow("toaster") << u"toaster"_s << u"devices_other_outlined"_s << u"Toaster"_s;
    }

    void devicePlatforms()
    {
        QFETCH(QString, type);
        QFETCH(QString, icon);
        QFETCH(QString, label);
        QCOMPARE(DevicesSection::_platformIcon(type), icon);
        QCOMPARE(DevicesSection::_platformLabel(type), label);
    }

    void deviceRows_data()
    {
        QTest::addColumn<QVariantMap>("device");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("details");
        QTest::addColumn<bool>("active");
        // With both dates present, last_connected_at wins over created_at. Month and day lose
        // their leading zeros while the time keeps them: 2025-03-07T09:05 reads 2025/3/7 09:05.
        // The name is trimmed, and the last-seen part is set off by wider spacing than the
        // address.
        QTest::newRow("everything")
            << QVariantMap{{u"id"_s, 1}, {u"name"_s, u" Ann's Mac "_s}, {u"device_type"_s, u"macos"_s},
                           {u"ip_address"_s, u"10.0.0.2"_s}, {u"is_active"_s, true},
                           {u"last_connected_at"_s, u"2025-03-07T09:05:00Z"_s}, {u"created_at"_s, u"2024-01-01T00:00:00Z"_s}}
            << u"Ann's Mac"_s << u"Macos · 10.0.0.2  ·  Last seen 2025/3/7 09:05"_s << true;
        // A name that is blank after trimming counts as missing, and created_at stands in for the
        // absent connection date. The text "true" does not make a device active; the row above
        // uses a real bool.
        QTest::newRow("a name of spaces, only created")
            << QVariantMap{{u"id"_s, 2}, {u"name"_s, u"   "_s}, {u"created_at"_s, u"2024-01-02T03:04:00Z"_s},
                           {u"is_active"_s, u"true"_s}}
            << u"Unknown device"_s << u"Last seen 2024/1/2 03:04"_s << false;
        QTest::newRow("nothing at all") << QVariantMap{{u"id"_s, 3}} << u"Unknown device"_s << QString() << false;
        // A date that cannot be parsed is shown as it came, not dropped.
        QTest::newRow("unparsable date")
            << QVariantMap{{u"id"_s, 4}, {u"name"_s, u"Phone"_s}, {u"ip_address"_s, u"1.2.3.4"_s},
                           {u"last_connected_at"_s, u"never"_s}}
            << u"Phone"_s << u"1.2.3.4  ·  Last seen never"_s << false;
    }

    void deviceRows()
    {
        QFETCH(QVariantMap, device);
        QFETCH(QString, name);
        QFETCH(QString, details);
        QFETCH(bool, active);
        console->devicesResult = {{u"devices"_s, QVariantList{device}}};
        auto devices = loaded<DevicesSection>();
        // On an empty list, value(0) gives an invalid variant and so an empty map, which makes the
        // comparisons fail instead of reading out of range.
        const QVariantMap row = devices->rows().value(0).toMap();
        QCOMPARE(row.value(u"name"_s).toString(), name);
        QCOMPARE(row.value(u"details"_s).toString(), details);
        QCOMPARE(row.value(u"active"_s).toBool(), active);
        // The label is built from the displayed name, so it carries the trimmed text or the
        // "Unknown device" fallback.
        QCOMPARE(row.value(u"removeLabel"_s).toString(), u"Remove device "_s + name);
        QCOMPARE(devices->countText(), u"1 registered"_s);
    }

    void devicesEmptyStates_data()
    {
        QTest::addColumn<QVariantMap>("result");
        QTest::addColumn<bool>("unavailable");
        // A reason next to the empty list is what marks the section unavailable; an empty list
        // without one is an ordinary result.
        QTest::newRow("not signed in") << QVariantMap{{u"devices"_s, QVariantList()}, {u"reason"_s, u"not_signed_in"_s}} << true;
        QTest::newRow("no backend") << QVariantMap{{u"devices"_s, QVariantList()}, {u"reason"_s, u"no_backend"_s}} << true;
        QTest::newRow("query failed") << QVariantMap{{u"devices"_s, QVariantList()}, {u"reason"_s, u"query_failed"_s}} << true;
        QTest::newRow("none yet") << QVariantMap{{u"devices"_s, QVariantList()}} << false;
        // A reply without the devices key is treated like an empty list.
        QTest::newRow("no list at all") << QVariantMap{} << false;
    }

    void devicesEmptyStates()
    {
        QFETCH(QVariantMap, result);
        QFETCH(bool, unavailable);
        console->devicesResult = result;
        auto devices = loaded<DevicesSection>();
        QCOMPARE(devices->rows().size(), 0);
        QCOMPARE(devices->unavailable(), unavailable);
        // "0 registered" only for a list that was read.
        QCOMPARE(devices->countText(), unavailable ? QString() : u"0 registered"_s);
        // The new answer must be in place before retry, which asks the service again. One device
        // now arrives, and the unavailable flag has to clear along with it.
        console->devicesResult = {{u"devices"_s, devicesNamed(1)}};
        devices->retry();
        QTRY_COMPARE(devices->rows().size(), 1);
        QVERIFY(!devices->unavailable());
    }

    void cancellingRemovalSendsNothing()
    {
        console->devicesResult = {{u"devices"_s, devicesNamed(2)}};
        auto devices = loaded<DevicesSection>();
        devices->askToRemove(1);
        QVERIFY(devices->removalConfirmationOpen());
        QCOMPARE(devices->removalConfirmationText(), texts->consoleRemoveDeviceBody(u"Device 1"_s));
        devices->cancelRemoval();
        // Cancelling must forget the chosen device, so that this confirmation finds nothing to
        // remove.
        devices->confirmRemoval(); // a late tap of the closed dialog
        // Leaves time for an unwanted call to show up before the empty list of calls is checked.
        QTest::qWait(10);
        QCOMPARE(console->removeCalls, QStringList());
        QCOMPARE(devices->rows().size(), 2);
    }

    void removalShowsOneMessageThenAsksForAFreshSection()
    {
        console->devicesResult = {{u"devices"_s, devicesNamed(2)}};
        auto shell = open<ConsoleShell>();
        shell->showSection(ConsoleSection::devices);
        auto devices = loaded<DevicesSection>();
        // The section only asks for a refresh; this connection lets the shell carry it out, which
        // the body key below depends on.
        connect(devices.get(), &DevicesSection::refreshRequested, shell.get(), &ConsoleShell::refresh);
        // Holding the reply keeps the removal in progress, so the removing flag can be seen on the
        // chosen row and not on its neighbour.
        console->gate.hold();
        devices->askToRemove(0);
        devices->confirmRemoval();
        QCOMPARE(devices->rows().value(0).toMap().value(u"removing"_s).toBool(), true);
        QCOMPARE(devices->rows().value(1).toMap().value(u"removing"_s).toBool(), false);
        console->gate.release();
        // The refresh comes at the end of the removal, so once the key has changed, the checks
        // below need no waiting of their own.
        QTRY_COMPARE(shell->bodyKey(), u"devices-1"_s);
        QCOMPARE(console->removeCalls, QStringList{u"0"_s});
        QCOMPARE(shownMessage(), u"Device removed."_s);
        // Nothing is queued behind the shown message, so the removal and the refresh together
        // produced just one.
        QCOMPARE(app->messages()->waiting(), QStringList());
        QCOMPARE(devices->rows().size(), 1);
    }

    void failedRemovalKeepsTheList_data()
    {
        QTest::addColumn<QVariantMap>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("service's words") << QVariantMap{{u"ok"_s, false}, {u"message"_s, u"Not signed in."_s}}
                                         << u"Not signed in."_s;
        // Without a message from the service, the section falls back to a general text.
        QTest::newRow("no words") << QVariantMap{{u"ok"_s, false}} << u"Something went wrong. Please try again."_s;
    }

    void failedRemovalKeepsTheList()
    {
        QFETCH(QVariantMap, result);
        QFETCH(QString, message);
        console->devicesResult = {{u"devices"_s, devicesNamed(2)}};
        console->removeResult = result;
        auto devices = loaded<DevicesSection>();
        // A spy counts only signals emitted after it is created, so it has to exist before the
        // removal is confirmed.
        QSignalSpy refresh(devices.get(), &DevicesSection::refreshRequested);
        devices->askToRemove(0);
        devices->confirmRemoval();
        QTRY_COMPARE(shownMessage(), message);
        QCOMPARE(app->messages()->style(), Style::consoleError);
        QCOMPARE(devices->rows().size(), 2);
        // The error message has already appeared by now, so the failure has been handled and still
        // no refresh was requested.
        QCOMPARE(refresh.size(), 0);
    }
};

QTEST_MAIN(TestConsoleDevices)
#include "test_console_devices.moc"
