// OpenVPN's status file as the Linux engine reads it while a tunnel is up: only a whole file, up
// to its END line, gives figures.

#include "vpn/engine/openvpn_status.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets an optional of counters be a table column, so that "no figures" can be an expected value
// like any other.
Q_DECLARE_METATYPE(std::optional<TrafficCounters>)

namespace {
// The other byte counts differ from 1200 and 34567, so a parser that picked the wrong line would
// fail. Rows below cut and edit copies of this text, and rely on 34567 occurring once in it.
const QByteArray whole = "OpenVPN STATISTICS\n"
                         "Updated,2027-01-02 14:00:05\n"
                         "TUN/TAP read bytes,1200\n"
                         "TUN/TAP write bytes,34567\n"
                         "TCP/UDP read bytes,40000\n"
                         "TCP/UDP write bytes,3000\n"
                         "Auth read bytes,34600\n"
                         "END\n";
} // namespace

// Most rows work on parse with text in memory; readFile then has to give the same figures from
// disk.
class TestOpenVpnStatus : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<TrafficCounters>>("expected");
        const std::optional<TrafficCounters> none;
        // In: what OpenVPN wrote to the device (reached this machine); out: what it read from it.
        QTest::newRow("whole file") << whole << std::optional(TrafficCounters{34567, 1200});
        // The copy is needed because replace changes its array in place and whole is const.
        QTest::newRow("line ends CR LF") << QByteArray(whole).replace("\n", "\r\n")
                                         << std::optional(TrafficCounters{34567, 1200});
        // Reading stops at the first END, so the second count for TCP/UDP does no harm.
        QTest::newRow("rest of a longer earlier file after END") << whole + "TCP/UDP write bytes,99\nEND\n"
                                                                 << std::optional(TrafficCounters{34567, 1200});
        QTest::newRow("just restarted") << QByteArray("OpenVPN STATISTICS\nTUN/TAP write bytes,0\n"
                                                      "TUN/TAP read bytes,0\nEND\n")
                                        << std::optional(TrafficCounters{0, 0});
        // The largest value 64 bits can hold is accepted; the row "beyond 64 bits" is one higher
        // and is refused, not wrapped to 0.
        QTest::newRow("largest counter")
            << QByteArray("OpenVPN STATISTICS\nTUN/TAP read bytes,18446744073709551615\nTUN/TAP write bytes,1\nEND\n")
            << std::optional(TrafficCounters{1, 18446744073709551615ULL});
        QTest::newRow("empty: not written yet") << QByteArray() << none;
        QTest::newRow("cut before END") << whole.left(whole.indexOf("END")) << none;
        // Dropping the last two bytes leaves EN, which is not taken for the END line.
        QTest::newRow("cut inside END") << whole.chopped(2) << none;
        // The text now ends in "34", a valid but wrong number; the cut shows only because END is
        // missing.
        QTest::newRow("cut inside a number") << whole.left(whole.indexOf("34567") + 2) << none;
        QTest::newRow("no title") << whole.mid(whole.indexOf('\n') + 1) << none;
        QTest::newRow("a counter missing") << QByteArray("OpenVPN STATISTICS\nTUN/TAP read bytes,5\nEND\n") << none;
        QTest::newRow("a counter twice: two writes mixed")
            << QByteArray("OpenVPN STATISTICS\nTUN/TAP read bytes,5\nTUN/TAP write bytes,6\n"
                          "TUN/TAP read bytes,7\nEND\n")
            << none;
        QTest::newRow("not a number") << QByteArray(whole).replace("34567", "34x67") << none;
        QTest::newRow("negative") << QByteArray(whole).replace("34567", "-34567") << none;
        QTest::newRow("beyond 64 bits") << QByteArray(whole).replace("34567", "18446744073709551616") << none;
        // The Updated line gives no figure, yet a malformed one still spoils the whole file.
        QTest::newRow("a line without a comma") << QByteArray(whole).replace("Updated,", "Updated ") << none;
        QTest::newRow("garbage") << QByteArray("\x01\x02\xff garbage\nEND\n") << none;
    }

    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<TrafficCounters>, expected);
        QCOMPARE(OpenVpnStatus::parse(text), expected);
    }

    void readFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"tunnel.status"_s);
        // Asked before the file exists: a missing file means no figures, just like an incomplete
        // one.
        QCOMPARE(OpenVpnStatus::readFile(path), std::optional<TrafficCounters>());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(whole);
        // Closing flushes the text, without which readFile could find the file still empty.
        file.close();
        QCOMPARE(OpenVpnStatus::readFile(path), std::optional(TrafficCounters{34567, 1200}));
    }
};

QTEST_GUILESS_MAIN(TestOpenVpnStatus)
#include "test_openvpn_status.moc"
