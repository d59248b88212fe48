// The helper's nftables tables against real traffic in the lab, captured on the router's end of
// the client's outer link (bounded in time): with an IPv4-only tunnel up, the IPv6 block keeps
// IPv6 from leaving; with the kill switch on, OpenVPN killed with SIGKILL, nothing leaves but
// packets to the server's port and the control plane until the reconnect, and after the
// disconnect the table is gone and traffic flows. Runs as root; the tables exist only in the
// lab's client namespace.

#include "firewall.h"
#include "helper_process.h"
#include "link_capture.h"
#include "support/file_bytes.h"
#include "tunnel_lab.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr uint caller = TunnelLab::firewallTestUser;
constexpr int captureSeconds = 60;
// What the lab hands the kill switch as the control plane: the router's far side, an address the
// client reaches only outside the tunnel.
const QByteArray controlPlane = TunnelLab::routerServerSideAddress().toUtf8();

QByteArray field(const char* name, const QByteArray& value)
{
    return QByteArray(name) + ' ' + QByteArray::number(value.size()) + '\n' + value + '\n';
}

QByteArray withoutVerb(const QString& profile)
{
    QStringList lines = profile.split(u'\n');
    lines.removeIf([](const QString& line) { return line.startsWith(u"verb"_s); });
    return lines.join(u'\n').toUtf8();
}

int runIn(const QString& netns, const QStringList& command)
{
    return QProcess::execute(u"ip"_s, QStringList{u"netns"_s, u"exec"_s, netns} + command);
}

QString outputIn(const QString& netns, const QStringList& command)
{
    QProcess process;
    process.start(u"ip"_s, QStringList{u"netns"_s, u"exec"_s, netns} + command);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput());
}
} // namespace

class TestFirewallCapture : public QObject {
    Q_OBJECT
private:
    StartedTunnelLab m_started;
    TunnelLab* m_lab = nullptr;
    QTemporaryDir m_captures;

    QStringList inClient() const { return {m_lab->inClientPath()}; }

    HelperRun helper(const QString& verb, const QByteArray& input = {})
    {
        return runHelperProcess(inClient(), {verb, u"--uid"_s, QString::number(caller)}, input);
    }

    HelperRun start(const QByteArray& profile, const QByteArray& optionalFields)
    {
        const QByteArray input =
            helperStartInput(profile, TunnelLab::username().toUtf8(), TunnelLab::password().toUtf8()).chopped(4) +
            optionalFields + "end\n";
        return helper(u"start"_s, input);
    }

    // Until OpenVPN's log says the tunnel is up; the tunnel's device, or empty.
    QString waitForTunnel()
    {
        const QString log = helperRunDirectory(caller) + u"/tunnel.log"_s;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            if (readAll(log).contains("Initialization Sequence Completed")) {
                const QString links = outputIn(m_lab->clientNamespace(), {u"ip"_s, u"-o"_s, u"link"_s, u"show"_s,
                                                                          u"type"_s, u"tun"_s});
                return links.section(u": "_s, 1, 1);
            }
            QTest::qWait(100);
        }
        return {};
    }

    QString killSwitchTable() const
    {
        return outputIn(m_lab->clientNamespace(),
                        {u"nft"_s, u"list"_s, u"table"_s, u"inet"_s, QString::fromLatin1(Firewall::killSwitchTable)});
    }

    // `work` with this thread in the client namespace, so the nft it runs acts there.
    bool inClientNamespace(const std::function<bool()>& work)
    {
        bool result = false;
        std::thread([&] {
            const int fd = ::open(("/run/netns/" + m_lab->clientNamespace().toUtf8()).constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0)
                result = work();
            if (fd >= 0)
                ::close(fd);
        }).join();
        return result;
    }

    bool ping(const QStringList& arguments)
    {
        return runIn(m_lab->clientNamespace(), QStringList{u"ping"_s, u"-q"_s, u"-c"_s, u"2"_s, u"-W"_s, u"1"_s} +
                                                   arguments) == 0;
    }

private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("the helper runs as root: run as root");
        if (access("/usr/sbin/nft", X_OK) != 0 || access("/usr/bin/tcpdump", X_OK) != 0)
            QSKIP("needs nftables and tcpdump (scripts/install-deps.sh installs both)");
        if (!getpwuid(caller))
            QSKIP("needs Debian's user list (38)");
        QVERIFY(m_captures.isValid());
        m_started = startTunnelLab();
        if (!m_started.skip.isEmpty())
            QSKIP(qPrintable(u"real-tunnel tests skipped: "_s + m_started.skip));
        if (!m_started.error.isEmpty())
            QFAIL(qPrintable(m_started.error));
        m_lab = m_started.lab.get();
        helper(u"stop"_s); // a run that died left its tunnel
        helper(u"unblock"_s);
    }

    void cleanup()
    {
        if (!m_lab)
            return;
        helper(u"stop"_s);
        helper(u"unblock"_s);
        inClientNamespace([] {
            QString why;
            return Firewall::removeIpv6Block(&why);
        });
    }

    void cleanupTestCase() { m_started = {}; }

    bool ipv6BlockIsSet() const
    {
        return runIn(m_lab->clientNamespace(), {u"nft"_s, u"list"_s, u"table"_s, u"inet"_s, QString::fromLatin1(Firewall::ipv6Table)}) == 0;
    }

    // The DNS hook sets the block at the tunnel's up when the server pushes no IPv6, and lifts it
    // at its down.
    void ipv6DoesNotLeaveAroundAnIpv4OnlyTunnel()
    {
        // IPv6 on the outer link, which the lab does not give it.
        for (const auto& [netns, link, address] :
             {std::tuple{m_lab->clientNamespace(), TunnelLab::clientLinkName(), u"fd88:1::2/64"_s},
              std::tuple{m_lab->networkNamespace(), TunnelLab::routerClientLinkName(), u"fd88:1::1/64"_s}}) {
            runIn(netns, {u"ip"_s, u"addr"_s, u"del"_s, address, u"dev"_s, link});
            QCOMPARE(runIn(netns, {u"ip"_s, u"addr"_s, u"add"_s, address, u"dev"_s, link, u"nodad"_s}), 0);
        }
        const QString leak = u"src host fd88:1::2 and icmp6 and ip6[40] == 128"_s; // echo requests
        QString why;
        {
            // Without a tunnel the packets leave: the capture sees them.
            LinkCapture capture(m_lab->networkNamespace(), TunnelLab::routerClientLinkName(),
                                m_captures.filePath(u"ipv6-open.pcap"_s));
            QVERIFY2(capture.start(captureSeconds, &why), qPrintable(why));
            QVERIFY(ping({u"-6"_s, u"fd88:1::1"_s}));
            capture.stop();
            QVERIFY(!capture.packets(leak).isEmpty());
        }
        QVERIFY(!ipv6BlockIsSet());

        const HelperRun started = start(withoutVerb(m_lab->clientProfile()), {});
        QVERIFY2(started.status == 0, started.errorOutput.constData());
        const QString device = waitForTunnel();
        QVERIFY2(!device.isEmpty(), "the tunnel came up");
        QVERIFY(!outputIn(m_lab->clientNamespace(), {u"ip"_s, u"-6"_s, u"addr"_s, u"show"_s, u"dev"_s, device})
                     .contains(u"scope global"_s));
        QVERIFY(ipv6BlockIsSet());
        {
            LinkCapture capture(m_lab->networkNamespace(), TunnelLab::routerClientLinkName(),
                                m_captures.filePath(u"ipv6-blocked.pcap"_s));
            QVERIFY2(capture.start(captureSeconds, &why), qPrintable(why));
            QVERIFY(!ping({u"-6"_s, u"fd88:1::1"_s}));
            QVERIFY(ping({TunnelLab::serverTunnelAddress()})); // IPv4 through the tunnel still flows
            capture.stop();
            QCOMPARE(capture.packets(u"src host fd88:1::2 and not (icmp6 and ip6[40] >= 133 and ip6[40] <= 137)"_s),
                     QStringList());
        }

        QCOMPARE(helper(u"stop"_s).status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!ipv6BlockIsSet(), 10000);
        QVERIFY(ping({u"-6"_s, u"fd88:1::1"_s}));
    }

    void theKillSwitchHoldsAcrossAKilledOpenVpnUntilTheDisconnect()
    {
        // The remote by name, as the lab's resolver answers it: the helper looks it up itself.
        QByteArray profile = withoutVerb(m_lab->clientProfile());
        profile.replace("remote " + TunnelLab::serverAddress().toUtf8(), "remote " + TunnelLab::serverName().toUtf8());
        const QByteArray killSwitchOn = field("killswitch", "on") + field("control-plane", controlPlane);
        const HelperRun started = start(profile, killSwitchOn);
        QVERIFY2(started.status == 0, started.errorOutput.constData());
        QVERIFY2(!waitForTunnel().isEmpty(), "the tunnel came up through the kill switch");
        const QString table = killSwitchTable();
        QVERIFY2(table.contains(u"ip daddr "_s + TunnelLab::serverAddress() + u" udp dport 1194 accept"_s),
                 qPrintable(table));
        QVERIFY(table.contains(u"ip daddr "_s + QString::fromUtf8(controlPlane) + u" accept"_s));
        QVERIFY(!table.contains(TunnelLab::routerClientSideAddress()));

        LinkCapture capture(m_lab->networkNamespace(), TunnelLab::routerClientLinkName(),
                            m_captures.filePath(u"killswitch.pcap"_s));
        QString why;
        QVERIFY2(capture.start(captureSeconds, &why), qPrintable(why));
        const pid_t openVpn = pid_t(readAll(helperRunDirectory(caller) + u"/tunnel.pid"_s).trimmed().toLongLong());
        QVERIFY(openVpn > 0);
        QCOMPARE(::kill(openVpn, SIGKILL), 0);
        QTRY_VERIFY(::kill(openVpn, 0) != 0 || readAll(u"/proc/%1/stat"_s.arg(openVpn)).contains(") Z "));

        // Outside the tunnel: the router, the server on another port, and the server itself.
        QVERIFY(!ping({TunnelLab::routerClientSideAddress()}));
        QVERIFY(!ping({TunnelLab::serverAddress()}));
        // A send the output chain drops fails at once (EPERM).
        QVERIFY(runIn(m_lab->clientNamespace(), {u"bash"_s, u"-c"_s, u"echo x > /dev/udp/10.88.2.2/9999"_s}) != 0);
        QVERIFY(ping({QString::fromUtf8(controlPlane)})); // the control plane stays reachable
        // A user's lookup, refused; root's (the helper's and OpenVPN's of the remote) go out.
        QVERIFY(QProcess::execute(m_lab->inClientPath(), {u"setpriv"_s, u"--reuid=%1"_s.arg(caller),
                                                          u"--regid=%1"_s.arg(caller), u"--clear-groups"_s,
                                                          u"getent"_s, u"hosts"_s, u"user.lab.test"_s}) != 0);
        QVERIFY(killSwitchTable().contains(u"policy drop"_s));

        // The reconnect, through the table that held: the engine's stop before it keeps it.
        QCOMPARE(helper(u"stop"_s).status, 0);
        QVERIFY(killSwitchTable().contains(u"policy drop"_s));
        QVERIFY2(start(profile, killSwitchOn).status == 0, "the reconnect started");
        QVERIFY2(!waitForTunnel().isEmpty(), "the reconnect came up");
        QVERIFY(ping({TunnelLab::serverTunnelAddress()}));
        capture.stop();
        const QString client = TunnelLab::clientSideAddress();
        const QString lookups = u"udp dst port 53"_s;
        const QString allowed = u"(dst host %1 and udp dst port 1194) or dst host %2 or %3"_s.arg(
            TunnelLab::serverAddress(), QString::fromUtf8(controlPlane), lookups);
        const QStringList leaked = capture.packets(u"ip and src host %1 and not (%2)"_s.arg(client, allowed));
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(u'\n')));
        const QStringList asked = capture.packets(u"src host %1 and %2"_s.arg(client, lookups));
        QVERIFY(!asked.isEmpty());
        for (const QString& query : asked)
            QVERIFY2(query.contains(u" A? vpn.lab.test."_s) || query.contains(u" AAAA? vpn.lab.test."_s),
                     qPrintable(query));
        QVERIFY(!capture.packets(u"src host %1 and dst host %2 and udp dst port 1194"_s.arg(client, TunnelLab::serverAddress()))
                     .isEmpty());

        // The disconnect: stop, then unblock; traffic flows again.
        QCOMPARE(helper(u"stop"_s).status, 0);
        QCOMPARE(helper(u"unblock"_s).status, 0);
        QCOMPARE(killSwitchTable(), QString());
        QVERIFY(ping({TunnelLab::routerClientSideAddress()}));
        QCOMPARE(helper(u"unblock"_s).status, 0); // nothing left to remove
    }
};

QTEST_GUILESS_MAIN(TestFirewallCapture)
#include "test_firewall_capture.moc"
