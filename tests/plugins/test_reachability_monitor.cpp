/*
 * Checks how network state becomes a list of transport names and when NetworkReachabilityMonitor
 * announces a new list. The mapping is tested alone through the static transportsFor(), which
 * needs no monitor. The other tests build a monitor, once with a loader that yields no backend and
 * once with the machine's own, whose signals they emit themselves. That last test is skipped where
 * no backend is available.
 */
#include "network_reachability_monitor.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

class TestReachabilityMonitor : public QObject {
    Q_OBJECT
private slots:
    // Online and Unknown both count as usable, and the medium then names the transport, with
    // "other" for an unknown one. Disconnected, Local and Site give an empty list even though the
    // medium is known.
    void transportsFor_data()
    {
        QTest::addColumn<Reachability>("reachability");
        QTest::addColumn<Medium>("medium");
        QTest::addColumn<QStringList>("transports");
        const QStringList none;
        QTest::newRow("online, medium unknown") << Reachability::Online << Medium::Unknown << QStringList{u"other"_s};
        QTest::newRow("unknown, medium unknown") << Reachability::Unknown << Medium::Unknown << QStringList{u"other"_s};
        QTest::newRow("online ethernet") << Reachability::Online << Medium::Ethernet << QStringList{u"ethernet"_s};
        QTest::newRow("online wifi") << Reachability::Online << Medium::WiFi << QStringList{u"wifi"_s};
        QTest::newRow("unknown cellular") << Reachability::Unknown << Medium::Cellular << QStringList{u"cellular"_s};
        QTest::newRow("online bluetooth") << Reachability::Online << Medium::Bluetooth << QStringList{u"bluetooth"_s};
        QTest::newRow("disconnected wifi") << Reachability::Disconnected << Medium::WiFi << none;
        QTest::newRow("local ethernet") << Reachability::Local << Medium::Ethernet << none;
        QTest::newRow("site ethernet") << Reachability::Site << Medium::Ethernet << none;
    }

    void transportsFor()
    {
        QFETCH(Reachability, reachability);
        QFETCH(Medium, medium);
        QFETCH(QStringList, transports);
        QCOMPARE(NetworkReachabilityMonitor::transportsFor(reachability, medium), transports);
    }

    void withoutBackendIsUnavailable()
    {
        NetworkReachabilityMonitor::Options options;
        // The cast makes the lambda return a QNetworkInformation pointer instead of
        // std::nullptr_t.
        options.loadBackend = [] { return static_cast<QNetworkInformation*>(nullptr); };
        NetworkReachabilityMonitor monitor(options);
        QVERIFY(!monitor.isAvailable());
    }

    // The backend's own signals are raised by hand: no test can switch the machine's network.
    void reportsOnlyChangesOfTheBackend()
    {
        NetworkReachabilityMonitor monitor;
        if (!monitor.isAvailable())
            QSKIP("no QNetworkInformation backend with reachability on this machine");
        // instance() is null until a backend has been loaded, so the monitor is built and checked
        // first.
        QNetworkInformation* backend = QNetworkInformation::instance();
        QVERIFY(backend);
        // Brings the monitor to a known start, medium unknown and no transports, whatever the
        // machine's real network is. The spy is attached afterwards so that a change caused here
        // is not counted.
        emit backend->transportMediumChanged(Medium::Unknown);
        emit backend->reachabilityChanged(Reachability::Disconnected);

        QSignalSpy spy(&monitor, &ReachabilityMonitor::transportsChanged);
        // Online with an unknown medium gives "other", WiFi turns that into "wifi", and Local
        // empties the list: three changes from five signals. Emitting does not alter the backend's
        // own properties, so the monitor has to work from the values the signals carry.
        emit backend->reachabilityChanged(Reachability::Online);
        emit backend->reachabilityChanged(Reachability::Unknown); // still usable: no change
        emit backend->transportMediumChanged(Medium::WiFi);
        emit backend->reachabilityChanged(Reachability::Local);
        emit backend->reachabilityChanged(Reachability::Disconnected); // still unusable: no change

        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy.at(0).at(0).toStringList(), QStringList{u"other"_s});
        QCOMPARE(spy.at(1).at(0).toStringList(), QStringList{u"wifi"_s});
        QCOMPARE(spy.at(2).at(0).toStringList(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestReachabilityMonitor)
#include "test_reachability_monitor.moc"
