// The helper's nftables tables: the rulesets as generated, then applied for real. The program
// moves itself into a network namespace of its own first, so nothing it applies reaches the
// machine's firewall. Run as root; skipped otherwise.

#include "firewall.h"

#include <QProcess>
#include <QTest>
#include <sched.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// `nft list table inet <table>`: the table as the kernel holds it, or empty when it is absent.
QString listedTable(const char* table)
{
    QProcess nft;
    nft.start(u"/usr/sbin/nft"_s, {u"list"_s, u"table"_s, u"inet"_s, QString::fromLatin1(table)});
    nft.waitForFinished();
    return nft.exitCode() == 0 ? QString::fromUtf8(nft.readAllStandardOutput()) : QString();
}
} // namespace

class TestFirewall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("nftables needs root");
        if (access("/usr/sbin/nft", X_OK) != 0)
            QSKIP("nftables is not installed (scripts/install-deps.sh installs it)");
        QVERIFY2(unshare(CLONE_NEWNET) == 0, "a network namespace of the test's own");
    }

    void interfaceNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("tun0") << u"tun0"_s << true;
        QTest::newRow("pattern") << u"tun*"_s << true;
        QTest::newRow("15 bytes") << u"abcdefghijklmno"_s << true;
        QTest::newRow("16 bytes") << u"abcdefghijklmnop"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("quote") << u"tun0\" accept"_s << false;
        QTest::newRow("brace") << u"tun0}"_s << false;
        QTest::newRow("newline") << u"tun0\ndrop"_s << false;
        QTest::newRow("space") << u"tun 0"_s << false;
        QTest::newRow("star inside") << u"t*n"_s << false;
        QTest::newRow("non-ASCII") << u"tün0"_s << false;
    }
    void interfaceNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(Firewall::isInterfaceName(name), accepted);
    }

    void ipv6BlockRulesetKeepsLoopbackTunnelAndNeighbourDiscovery()
    {
        const QByteArray script = Firewall::ipv6BlockRuleset(u"tun3"_s);
        for (const char* hook : {"output", "input"})
            QVERIFY(script.contains("type filter hook "_ba + hook));
        QVERIFY(script.contains("oifname \"tun3\" accept"));
        QVERIFY(script.contains("iifname \"tun3\" accept"));
        QVERIFY(script.contains("oifname \"lo\" accept"));
        QVERIFY(script.contains("meta nfproto != ipv6 accept"));
        QVERIFY(script.contains("ip6 hoplimit 255 ip6 saddr { ::, fe80::/10 } accept"));
    }

    void ipv6BlockAppliedTwiceRemovedTwice()
    {
        QString why;
        QVERIFY2(Firewall::removeIpv6Block(&why), qPrintable(why)); // absent: nothing to do
        QVERIFY(listedTable(Firewall::ipv6Table).isEmpty());

        QVERIFY2(Firewall::blockIpv6Outside(u"tun0"_s, &why), qPrintable(why));
        const QString once = listedTable(Firewall::ipv6Table);
        QVERIFY2(once.contains(u"oifname \"tun0\" accept"_s), qPrintable(once));
        QVERIFY(once.contains(u"drop"_s));
        QVERIFY2(Firewall::blockIpv6Outside(u"tun0"_s, &why), qPrintable(why));
        QCOMPARE(listedTable(Firewall::ipv6Table), once);

        // Another device replaces the table; it does not add to it.
        QVERIFY2(Firewall::blockIpv6Outside(u"tun1"_s, &why), qPrintable(why));
        const QString moved = listedTable(Firewall::ipv6Table);
        QVERIFY(moved.contains(u"oifname \"tun1\" accept"_s));
        QVERIFY(!moved.contains(u"tun0"_s));

        QVERIFY2(Firewall::removeIpv6Block(&why), qPrintable(why));
        QVERIFY(listedTable(Firewall::ipv6Table).isEmpty());
        QVERIFY2(Firewall::removeIpv6Block(&why), qPrintable(why));
    }

    void ipv6BlockRefusesANameThatIsNoInterface()
    {
        QString why;
        QVERIFY(!Firewall::blockIpv6Outside(u"tun0\" accept\n}"_s, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!Firewall::blockIpv6Outside(u"tun*"_s, &why));
        QVERIFY(listedTable(Firewall::ipv6Table).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFirewall)
#include "test_firewall.moc"
