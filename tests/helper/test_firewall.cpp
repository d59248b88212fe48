// The helper's nftables tables: the rulesets as generated, then applied for real; the remotes
// read from a profile, their lookup, and the namespace's own networks. The program
// moves itself into a network namespace of its own first, so nothing it applies reaches the
// machine's firewall. Run as root; skipped otherwise.

#include "firewall.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// `nft list table inet <table>`: the table as the kernel holds it, or empty when it is absent.
QString listedTable(const char* table)
{
    // The child inherits this process's network namespace, so it lists the test's own tables. Any
    // failure of nft gives an empty string, not just an absent table.
    QProcess nft;
    nft.start(u"/usr/sbin/nft"_s, {u"list"_s, u"table"_s, u"inet"_s, QString::fromLatin1(table)});
    nft.waitForFinished();
    return nft.exitCode() == 0 ? QString::fromUtf8(nft.readAllStandardOutput()) : QString();
}

bool raiseLoopback()
{
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    // The present flags are read first so that the set call adds IFF_UP and keeps the rest. A
    // failed step makes the later ones be skipped, and the result false.
    bool raised = control >= 0 && ioctl(control, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    raised = raised && ioctl(control, SIOCSIFFLAGS, &request) == 0;
    close(control);
    return raised;
}
} // namespace

// Lets QVariant carry the type, as the columns of the data tables need. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(QList<Firewall::Remote>)
Q_DECLARE_METATYPE(Firewall::KillSwitchRules)

class TestFirewall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Comes before unshare(), which needs the privilege as well. A skip here leaves the whole
        // program without running a test.
        if (geteuid() != 0)
            QSKIP("nftables needs root");
        if (access("/usr/sbin/nft", X_OK) != 0)
            QSKIP("nftables is not installed (scripts/install-deps.sh installs it)");
        // What this thread starts from here on, nft and ip included, inherits the namespace.
        // Should the call fail, the check fails with it and no test runs, so no ruleset is applied
        // to the machine.
        QVERIFY2(unshare(CLONE_NEWNET) == 0, "a network namespace of the test's own");
    }

    void interfaceNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("tun0") << u"tun0"_s << true;
        // One star at the end is accepted, as nft matches a prefix that way; the kill switch uses
        // it for every tun device. Inside a name it is refused.
        QTest::newRow("pattern") << u"tun*"_s << true;
        // The kernel's name field has 16 bytes and the last is the terminating zero, so 15 is the
        // longest name and 16 is one too many.
        QTest::newRow("15 bytes") << u"abcdefghijklmno"_s << true;
        QTest::newRow("16 bytes") << u"abcdefghijklmnop"_s << false;
        QTest::newRow("empty") << QString() << false;
        // The name ends up between quotes in an nft script. A quote would end the string there,
        // and the rest would be read as a rule.
        QTest::newRow("quote") << u"tun0\" accept"_s << false;
        QTest::newRow("brace") << u"tun0}"_s << false;
        QTest::newRow("newline") << u"tun0\ndrop"_s << false;
        QTest::newRow("space") << u"tun 0"_s << false;
        QTest::newRow("star inside") << u"t*n"_s << false;
        // Five bytes in UTF-8, well within the length, so the character itself is what is refused.
        QTest::newRow("non-ASCII") << u"tün0"_s << false;
    }
    void interfaceNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(Firewall::isInterfaceName(name), accepted);
    }

    // Looks at the generated text only; the next test applies the table for real.
    void ipv6BlockRulesetKeepsLoopbackTunnelAndNeighbourDiscovery()
    {
        const QByteArray script = Firewall::ipv6BlockRuleset(u"tun3"_s);
        // One chain for each direction: blocking just the output would still let IPv6 packets in.
        for (const char* hook : {"output", "input"})
            QVERIFY(script.contains("type filter hook "_ba + hook));
        QVERIFY(script.contains("oifname \"tun3\" accept"));
        QVERIFY(script.contains("iifname \"tun3\" accept"));
        QVERIFY(script.contains("oifname \"lo\" accept"));
        // A table of the inet family sees IPv4 as well, so everything that is not IPv6 has to be
        // let through before the drop.
        QVERIFY(script.contains("meta nfproto != ipv6 accept"));
        // Each router lowers the hop limit, so a packet that arrives with 255 came from the same
        // link. The unspecified address is a source too, because a host that is still checking its
        // own new address has none to send from.
        QVERIFY(script.contains("ip6 hoplimit 255 ip6 saddr { ::, fe80::/10 } accept"));
    }

    void ipv6BlockAppliedTwiceRemovedTwice()
    {
        QString why;
        // Removing a table that is not there has to succeed, so that a caller may clean up without
        // knowing whether the block was set.
        QVERIFY2(Firewall::removeIpv6Block(&why), qPrintable(why)); // absent: nothing to do
        QVERIFY(listedTable(Firewall::ipv6Table).isEmpty());

        QVERIFY2(Firewall::blockIpv6Outside(u"tun0"_s, &why), qPrintable(why));
        const QString once = listedTable(Firewall::ipv6Table);
        QVERIFY2(once.contains(u"oifname \"tun0\" accept"_s), qPrintable(once));
        QVERIFY(once.contains(u"drop"_s));
        QVERIFY2(Firewall::blockIpv6Outside(u"tun0"_s, &why), qPrintable(why));
        // Loading a table definition over an existing table makes nft append its rules. If the old
        // table were not cleared first, every rule would be listed twice here.
        QCOMPARE(listedTable(Firewall::ipv6Table), once);

        // Another device replaces the table; it does not add to it.
        QVERIFY2(Firewall::blockIpv6Outside(u"tun1"_s, &why), qPrintable(why));
        const QString moved = listedTable(Firewall::ipv6Table);
        QVERIFY(moved.contains(u"oifname \"tun1\" accept"_s));
        // A rule left over for tun0 would keep IPv6 open through a device the block no longer
        // means.
        QVERIFY(!moved.contains(u"tun0"_s));

        QVERIFY2(Firewall::removeIpv6Block(&why), qPrintable(why));
        QVERIFY(listedTable(Firewall::ipv6Table).isEmpty());
        QVERIFY2(Firewall::removeIpv6Block(&why), qPrintable(why));
    }

    // The remotes as OpenVPN reads them: its own port and proto, else the block's, else the
    // profile's rport and proto, else 1194 over UDP; keys and certificates are not read.
    void remotesOfAProfile_data()
    {
        using Firewall::Remote;
        using Firewall::Transport;
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QList<Remote>>("remotes");
        // Neither a port nor a protocol anywhere, so both defaults apply.
        QTest::newRow("defaults") << "client\nremote vpn.example.com\n"_ba
                                  << QList<Remote>{{"vpn.example.com", 1194, Transport::udp}};
        // The variants fold into two transports: tcp-client becomes tcp and udp6 becomes udp.
        QTest::newRow("own port and proto") << "remote 10.0.0.1 443 tcp-client\nremote 10.0.0.2 53 udp6\n"_ba
                                            << QList<Remote>{{"10.0.0.1", 443, Transport::tcp},
                                                             {"10.0.0.2", 53, Transport::udp}};
        // The first remote stands before the proto and rport lines and still gets them, so the
        // gaps can be filled only after the whole profile is read. The second has its own port 80
        // and takes just the protocol.
        QTest::newRow("the profile's rport and proto, wherever they stand")
            << "remote a.example\nproto tcp\nrport 8443\nremote b.example 80\n"_ba
            << QList<Remote>{{"a.example", 8443, Transport::tcp}, {"b.example", 80, Transport::tcp}};
        // In the first block the proto follows its remote and still applies, while the port falls
        // through to 1194. The second block names no proto and gets the profile's tcp: the udp of
        // the block before must not carry over.
        QTest::newRow("connection blocks")
            << "proto tcp\n<connection>\nremote c1.example\nproto udp\n</connection>\n"
               "<connection>\nremote c2.example 1195\n</connection>\n"_ba
            << QList<Remote>{{"c1.example", 1194, Transport::udp}, {"c2.example", 1195, Transport::tcp}};
        // A line inside an inline key or certificate may look like an option; taking it for one
        // would open the firewall to an address that is no remote.
        QTest::newRow("inside a key") << "<ca>\nremote 6.6.6.6\n</ca>\nremote 10.0.0.1\n"_ba
                                      << QList<Remote>{{"10.0.0.1", 1194, Transport::udp}};
        // 70000 is above 65535. The remote is kept with the default port, and the number is not
        // cut to 16 bits, which would give 4464.
        QTest::newRow("a bad port falls back") << "remote 10.0.0.1 70000\n"_ba
                                               << QList<Remote>{{"10.0.0.1", 1194, Transport::udp}};
        QTest::newRow("none") << "client\n"_ba << QList<Remote>{};
    }
    void remotesOfAProfile()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QList<Firewall::Remote>, remotes);
        // The comparison includes the order, which is that of the profile.
        QCOMPARE(Firewall::remotesOf(profile), remotes);
    }

    void resolvingLiteralsAndNames()
    {
        QStringList unresolved;
        // The result has one entry per host in the order asked, so an unresolved name leaves an
        // empty list in its place and is reported by name in the last argument. The ending
        // .invalid is reserved and belongs to no real host.
        const QList<QStringList> addresses = Firewall::resolveHosts(
            {"10.0.0.1", "2001:0db8:0::1", "localhost", "no-such-host.invalid"}, 2000, 8, &unresolved);
        QCOMPARE(addresses.size(), 4);
        QCOMPARE(addresses[0], QStringList{u"10.0.0.1"_s});
        QCOMPARE(addresses[1], QStringList{u"2001:db8::1"_s}); // as inet_ntop writes it
        // Contained, not equal: localhost may resolve to ::1 as well.
        QVERIFY2(addresses[2].contains(u"127.0.0.1"_s), qPrintable(addresses[2].join(u' ')));
        QVERIFY(addresses[3].isEmpty());
        QCOMPARE(unresolved, QStringList{u"no-such-host.invalid"_s});
    }

    // A resolver that answers only after the deadline: the name is reported as unresolved in
    // time, and the lookup's late result lands in memory it still owns.
    void aLateAnswerAfterTheDeadline()
    {
        QVERIFY(raiseLoopback());
        const int resolver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(53);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The socket is bound but not read until the deadline has passed: queries wait in its
        // buffer and the lookup gets no answer meanwhile.
        QVERIFY(bind(resolver, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0);
        const QTemporaryDir folder;
        const QString configuration = folder.filePath(u"resolv.conf"_s);
        QFile file(configuration);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Ten seconds and a single attempt keep the lookup waiting long after resolveHosts() gave
        // up, and still listening when the answer is sent below.
        file.write("nameserver 127.0.0.1\noptions timeout:10 attempts:1\n");
        // QFile buffers what is written; closing it puts the lines on disk before the lookup reads
        // them.
        file.close();
        // The bind mount over resolv.conf must be seen by this test alone. Threads started
        // afterwards, such as one doing a lookup, inherit the namespace.
        QVERIFY2(unshare(CLONE_NEWNS) == 0, "a mount namespace of the test's own");
        // A new mount namespace keeps the propagation of the old one. Where the root is shared,
        // the mount below would spread to the machine unless the whole tree is made private first.
        QVERIFY(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
        QVERIFY2(mount(QFile::encodeName(configuration).constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0,
                 strerror(errno));

        QStringList unresolved;
        QElapsedTimer clock;
        clock.start();
        // The second host is a literal and needs no resolver, so it must come back even though the
        // first runs into the deadline.
        const QList<QStringList> addresses = Firewall::resolveHosts({"late.lab.test", "10.0.0.2"}, 300, 8, &unresolved);
        // The bound lies between the 300 asked for and the resolver's ten seconds, with room for a
        // slow machine.
        QVERIFY2(clock.elapsed() < 5000, "returned at its own deadline, not the resolver's");
        QCOMPARE(addresses, (QList<QStringList>{{}, {u"10.0.0.2"_s}}));
        QCOMPARE(unresolved, QStringList{u"late.lab.test"_s});

        // Now answer every query the lookup sent: "no such name", with the query's own id.
        const timeval wait{1, 0};
        // One second without a query ends the loop below; without the timeout recvfrom() would
        // wait for ever after the last one.
        setsockopt(resolver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        int answered = 0;
        for (;;) {
            unsigned char query[512];
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t size = recvfrom(resolver, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
            // A DNS header has 12 bytes. The test also catches the -1 that recvfrom() returns at
            // the timeout.
            if (size < 12)
                break;
            // The top bit of the third byte marks a reply. The query is sent back otherwise
            // unchanged, so its id and question match what the lookup is waiting for.
            query[2] |= 0x80; // an answer
            // The low four bits hold the response code; the upper four are kept.
            query[3] = (query[3] & 0xf0) | 3; // NXDOMAIN
            sendto(resolver, query, size_t(size), 0, reinterpret_cast<const sockaddr*>(&from), fromSize);
            ++answered;
        }
        close(resolver);
        // Shows that the lookup really was waiting on this socket; with no query there would have
        // been no late answer to test.
        QVERIFY(answered > 0);
        // The function must not end sooner: a result written into memory already given up would
        // show while the test is still running.
        QThread::msleep(200); // the late lookup finishes into its own results
        umount("/etc/resolv.conf");
    }

    void killSwitchRulesets_data()
    {
        using Firewall::Transport;
        QTest::addColumn<Firewall::KillSwitchRules>("rules");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // Expected in each row, even with no rules given: the drop policy, loopback, the tunnel,
        // replies to what was let out, root's DNS, DHCP from port 68 to 67, and IPv6 neighbour
        // discovery.
        const QStringList always{u"policy drop"_s,
                                 u"oifname \"lo\" accept"_s,
                                 u"oifname \"tun*\" accept"_s,
                                 u"iifname \"tun*\" accept"_s,
                                 u"ct state established,related accept"_s,
                                 u"meta skuid 0 udp dport 53 accept"_s,
                                 u"udp sport 68 udp dport 67 accept"_s,
                                 u"nd-neighbor-solicit"_s};
        Firewall::KillSwitchRules servers;
        // One server for each family and transport, so both "ip daddr" with udp and "ip6 daddr"
        // with tcp have to appear.
        servers.servers = {{u"10.88.2.2"_s, 1194, Transport::udp}, {u"2001:db8::2"_s, 443, Transport::tcp}};
        // The control plane is accepted by address alone, without a port.
        servers.controlPlane = {u"192.0.2.7"_s};
        // The second absent text stands for a rule that begins with the port and so lacks the root
        // condition. It matches on the line break and the four spaces of indentation, so a change
        // to the script's layout would make the check pass for nothing.
        QTest::newRow("servers and the control plane")
            << servers
            << always + QStringList{u"ip daddr 10.88.2.2 udp dport 1194 accept"_s,
                                    u"ip6 daddr 2001:db8::2 tcp dport 443 accept"_s, u"ip daddr 192.0.2.7 accept"_s}
            << QStringList{u"10.88.1.0/24"_s, u"\n    udp dport 53"_s}; // DNS only from root's sockets
        Firewall::KillSwitchRules local = servers;
        // Local networks are let through both ways, by destination and by source, and each under
        // its own family.
        local.localNetworks = {u"10.88.1.0/24"_s, u"fd88:1::/64"_s};
        QTest::newRow("with the local network")
            << local
            << always + QStringList{u"ip daddr 10.88.1.0/24 accept"_s, u"ip saddr 10.88.1.0/24 accept"_s,
                                    u"ip6 daddr fd88:1::/64 accept"_s}
            << QStringList{};
        // With no server known the switch still closes: the fixed rules stay, and no server rule
        // appears.
        QTest::newRow("nothing resolved") << Firewall::KillSwitchRules{} << always << QStringList{u" dport 1194"_s};
    }
    void killSwitchRulesets()
    {
        QFETCH(Firewall::KillSwitchRules, rules);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString script = QString::fromLatin1(Firewall::killSwitchRuleset(rules));
        for (const QString& rule : present)
            QVERIFY2(script.contains(rule), qPrintable(rule + u" in\n"_s + script));
        for (const QString& rule : absent)
            QVERIFY2(!script.contains(rule), qPrintable(rule + u" in\n"_s + script));
        // What nft takes: applied for real, and listed back.
        QString why;
        // Text that contains the right rules can still be refused by nft, which this finds out.
        QVERIFY2(Firewall::applyKillSwitch(rules, &why), qPrintable(why));
        QVERIFY(listedTable(Firewall::killSwitchTable).contains(u"policy drop"_s));
        // Each row leaves no table behind, so the next one and the test after it start from none.
        QVERIFY2(Firewall::removeKillSwitch(&why), qPrintable(why));
    }

    void killSwitchAppliedTwiceRemovedTwice()
    {
        Firewall::KillSwitchRules rules;
        rules.servers = {{u"10.88.2.2"_s, 1194, Firewall::Transport::udp}};
        QString why;
        // As with the IPv6 block, removing what is absent is a success, both here and at the end.
        QVERIFY2(Firewall::removeKillSwitch(&why), qPrintable(why));
        QVERIFY2(Firewall::applyKillSwitch(rules, &why), qPrintable(why));
        const QString once = listedTable(Firewall::killSwitchTable);
        QVERIFY2(once.contains(u"ip daddr 10.88.2.2 udp dport 1194 accept"_s), qPrintable(once));
        QVERIFY2(Firewall::applyKillSwitch(rules, &why), qPrintable(why));
        // An equal listing means the second call replaced the table; appended rules would appear
        // twice.
        QCOMPARE(listedTable(Firewall::killSwitchTable), once);
        QVERIFY2(Firewall::removeKillSwitch(&why), qPrintable(why));
        QVERIFY(listedTable(Firewall::killSwitchTable).isEmpty());
        QVERIFY2(Firewall::removeKillSwitch(&why), qPrintable(why));
    }

    // The local network as the namespace has it: every interface's prefix but loopback's and a
    // tunnel's, with the host bits cleared.
    void connectedNetworksOfTheNamespace()
    {
        // The order counts: a link has to exist before it gets an address. The address with nodad
        // is usable at once, without the wait for duplicate detection. Loopback and tun7 are set
        // up so that there is something to leave out.
        for (const QStringList& command :
             {QStringList{u"link"_s, u"add"_s, u"lan9"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, u"lan9p"_s},
              QStringList{u"addr"_s, u"add"_s, u"192.168.7.20/24"_s, u"dev"_s, u"lan9"_s},
              QStringList{u"addr"_s, u"add"_s, u"fd07::20/64"_s, u"dev"_s, u"lan9"_s, u"nodad"_s},
              QStringList{u"link"_s, u"set"_s, u"lan9"_s, u"up"_s},
              QStringList{u"link"_s, u"set"_s, u"lo"_s, u"up"_s},
              QStringList{u"tuntap"_s, u"add"_s, u"tun7"_s, u"mode"_s, u"tun"_s},
              QStringList{u"addr"_s, u"add"_s, u"10.89.0.9/24"_s, u"dev"_s, u"tun7"_s}})
            QCOMPARE(QProcess::execute(u"ip"_s, command), 0);
        const QStringList networks = Firewall::connectedNetworks();
        QVERIFY2(networks.contains(u"192.168.7.0/24"_s), qPrintable(networks.join(u' ')));
        QVERIFY(networks.contains(u"fd07::/64"_s));
        // A tunnel's prefix must be missing here, or letting the local network through would
        // include the tunnel's own addresses on any interface.
        for (const QString& network : networks)
            QVERIFY2(!network.startsWith(u"127."_s) && network != u"::1/128"_s && !network.startsWith(u"10.89."_s),
                     qPrintable(network));
    }

    void ipv6BlockRefusesANameThatIsNoInterface()
    {
        QString why;
        // The name would close the quoted string, add an accept and end the block, so it must be
        // turned down before a script is made of it.
        QVERIFY(!Firewall::blockIpv6Outside(u"tun0\" accept\n}"_s, &why));
        QVERIFY(!why.isEmpty());
        // isInterfaceName() accepts this pattern, but the block is meant for one device, so here
        // it is refused.
        QVERIFY(!Firewall::blockIpv6Outside(u"tun*"_s, &why));
        // Neither refused call may leave a table behind, not even part of one.
        QVERIFY(listedTable(Firewall::ipv6Table).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFirewall)
#include "test_firewall.moc"
