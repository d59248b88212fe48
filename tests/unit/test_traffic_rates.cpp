// Rates from cumulative byte counts: what the speed cards and the tray show.
#include "vpn/traffic_rates.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The byte counts are running totals, so a rate needs two reports.
struct Report {
    quint64 bytesIn;
    quint64 bytesOut;
    qint64 atMs; // from the first report
};
} // namespace

// Lets a list of reports travel through a QTest column.
Q_DECLARE_METATYPE(QList<Report>)

class TestTrafficRates : public QObject {
    Q_OBJECT

private slots:
    // Each row: the reports in order and the rates the last one reads (bytes per second).
    void ratesFromSuccessiveReports_data()
    {
        QTest::addColumn<QList<Report>>("reports");
        QTest::addColumn<double>("download");
        QTest::addColumn<double>("upload");
        // The 5,000,000 bytes already counted must not show as speed, since there is no earlier
        // report to subtract.
        QTest::newRow("first report") << QList<Report>{{5'000'000, 900'000, 0}} << 0.0 << 0.0;
        // 3,001,000 less 1,000 bytes over one second gives 3,000,000.
        QTest::newRow("steady, one second") << QList<Report>{{1000, 500, 0}, {3'001'000, 1'000'500, 1000}}
                                            << 3'000'000.0 << 1'000'000.0;
        // The difference is divided by the time elapsed: 500 bytes in half a second are 1000 per
        // second.
        QTest::newRow("steady, half a second") << QList<Report>{{0, 0, 0}, {500, 250, 500}} << 1000.0 << 500.0;
        QTest::newRow("nothing moved") << QList<Report>{{700, 700, 0}, {700, 700, 1000}} << 0.0 << 0.0;
        // OpenVPN restarted inside: its counters begin at zero again.
        QTest::newRow("counter restart") << QList<Report>{{9'000'000, 4'000'000, 0}, {2000, 1000, 1000}} << 0.0
                                         << 0.0;
        // Download grew by 1000, but upload fell from 4000 to 100. One counter going back is
        // enough to make both rates zero.
        QTest::newRow("one counter restart") << QList<Report>{{9000, 4000, 0}, {10000, 100, 1000}} << 0.0 << 0.0;
        // The report after a restart reads zero yet becomes the new base: 4000 less 2000 is 2000,
        // and 1500 less 1000 is 500.
        QTest::newRow("after a restart, from the new base")
            << QList<Report>{{9'000'000, 4'000'000, 0}, {2000, 1000, 1000}, {4000, 1500, 2000}} << 2000.0 << 500.0;
        // An average over 60 seconds would give 1,000,000, but so long a pause must read as zero.
        QTest::newRow("gap") << QList<Report>{{0, 0, 0}, {60'000'000, 6'000'000, 60'000}} << 0.0 << 0.0;
        QTest::newRow("after a gap, from the new base")
            << QList<Report>{{0, 0, 0}, {60'000'000, 6'000'000, 60'000}, {60'001'000, 6'000'100, 61'000}} << 1000.0
            << 100.0;
        // Five seconds still count: 5000 bytes over 5 s are 1000 per second.
        QTest::newRow("just within the gap") << QList<Report>{{0, 0, 0}, {5000, 500, 5000}} << 1000.0 << 100.0;
        // The second report is stamped a second before the first, so no elapsed time can be
        // divided by.
        QTest::newRow("clock went back") << QList<Report>{{0, 0, 1000}, {5000, 500, 0}} << 0.0 << 0.0;
    }
    void ratesFromSuccessiveReports()
    {
        QFETCH(QList<Report>, reports);
        QFETCH(double, download);
        QFETCH(double, upload);
        TrafficRates rates;
        const QDateTime start(QDate(2027, 1, 2), QTime(10, 0), Qt::UTC);
        VpnStatus measured;
        for (const Report& report : reports) {
            VpnStatus status;
            status.bytesIn = report.bytesIn;
            status.bytesOut = report.bytesOut;
            measured = rates.measure(status, start.addMSecs(report.atMs));
            // Measuring adds rates and must hand the totals back unchanged, for each report.
            QCOMPARE(measured.bytesIn, report.bytesIn);
            QCOMPARE(measured.bytesOut, report.bytesOut);
        }
        QCOMPARE(measured.downloadRate, download);
        QCOMPARE(measured.uploadRate, upload);
    }

    // After a disconnect the next tunnel's first report has no base to count from.
    void resetStartsAfresh()
    {
        TrafficRates rates;
        const QDateTime start(QDate(2027, 1, 2), QTime(10, 0), Qt::UTC);
        VpnStatus status;
        rates.measure(status, start);
        status.bytesIn = 4000;
        status.bytesOut = 2000;
        rates.reset();
        // One second is well within the gap limit, so a gap cannot explain the zero rates.
        const VpnStatus first = rates.measure(status, start.addSecs(1));
        QCOMPARE(first.downloadRate, 0.0);
        QCOMPARE(first.uploadRate, 0.0);
    }

    void megabytesWithOneDecimal()
    {
        QCOMPARE(TrafficRates::inMegabytes(0), u"0.0"_s);
        // A megabyte is 1,000,000 bytes here: 1.26 rounds to 1.3, whereas 1,048,576 bytes to the
        // megabyte would give 1.2.
        QCOMPARE(TrafficRates::inMegabytes(1'260'000), u"1.3"_s);
        // The last count before 0.05, where rounding would turn to 0.1.
        QCOMPARE(TrafficRates::inMegabytes(49'999), u"0.0"_s);
        QCOMPARE(TrafficRates::inMegabytes(12'345'678), u"12.3"_s);
    }
};

QTEST_GUILESS_MAIN(TestTrafficRates)
#include "test_traffic_rates.moc"
