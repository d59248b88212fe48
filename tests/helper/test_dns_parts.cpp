// The DNS hook's parts as root, in process: the reading of what the server pushes (a table of
// good and hostile values in both of OpenVPN's forms), the run directory's record, and the hook
// against recording stand-ins of resolvectl and resolvconf in a root-only folder of the test's.
// The IPv6 block is left to the tunnel test (the cases here carry ifconfig_ipv6_local).

#include "dns_hook.h"
#include "dns_options.h"
#include "dns_state.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Environment = QMap<QByteArray, QByteArray>;

namespace {
// The uid given to the hook as its first argument; the hook's record is expected in the folder of
// that name below run, here run/4/tunnel.dns.
constexpr uid_t caller = 4;

// Replaces the whole file and leaves it executable for its owner alone, which is root here. The
// chmod comes second because writing a new file gives it no execute bit.
void writeExecutable(const QString& path, const QByteArray& script)
{
    writeAll(path, script);
    chmod(path.toUtf8().constData(), 0700);
}
} // namespace

class TestDnsParts : public QObject {
    Q_OBJECT

    QString m_root; // root-owned 0700 below /run: safeProgramPath passes nothing under /tmp
    DnsHookSettings m_settings;

    QString tool(const QString& name) const { return m_root + u"/tools/"_s + name; }
    // The cases that expect no call compare this with an empty array after init() deleted the
    // file, so an absent file has to read as empty.
    QByteArray calls() const { return readAll(tool(u"calls"_s)); }
    QString dnsFile() const { return m_root + u"/run/%1/tunnel.dns"_s.arg(caller); }

    // Runs the hook once in this process with the arguments OpenVPN appends to an up or down
    // command. The environment is taken by value, so the three names added here do not leak into
    // the caller's map, and they replace whatever the caller set under them. Because
    // ifconfig_ipv6_local is present, the records expected below say "ipv6-blocked no".
    int hook(const QByteArray& scriptType, Environment environment, QStringList* log)
    {
        environment.insert("dev", "tun3");
        environment.insert("script_type", scriptType);
        environment.insert("ifconfig_ipv6_local", "fd00::2");
        return runDnsHook({"hook", QByteArray::number(caller), "tun3", "1500", "0", "10.89.0.2", "255.255.255.0", "init"},
                          environment, m_settings, log);
    }

private slots:
    void initTestCase()
    {
        // Skipping here keeps all test functions from running, and it happens before m_root is
        // set, which cleanupTestCase() relies on.
        if (geteuid() != 0)
            QSKIP("needs root: the hook's folders and tools must be root's");
        // The process id keeps two runs at the same time out of each other's folder.
        m_root = u"/run/tolvarin-test-dns-parts-%1"_s.arg(getpid());
        QVERIFY(QDir().mkpath(m_root + u"/tools"_s));
        QVERIFY(QDir().mkpath(m_root + u"/run/%1"_s.arg(caller)));
        // Set outright, because the modes mkpath gives depend on the umask of whoever started the
        // test.
        for (const QString& dir : {m_root + u"/run"_s, m_root + u"/run/%1"_s.arg(caller)})
            QCOMPARE(chmod(dir.toUtf8().constData(), 0755), 0);
        // Closing the top folder shuts other users out of everything below it, the 0755 run
        // folders included.
        QCOMPARE(chmod(m_root.toUtf8().constData(), 0700), 0);
        QCOMPARE(chmod((m_root + u"/tools"_s).toUtf8().constData(), 0700), 0);
        // Each stand-in records its arguments, and what it read when it reads its input.
        const QByteArray record = "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" + tool(u"calls"_s).toUtf8() + "'\n";
        // Nothing but the recording line: the script's exit status is that of its echo, so the
        // hook sees success.
        writeExecutable(tool(u"resolvectl"_s), record);
        // With -a the input follows the call, indented by two spaces, so a test can tell a line
        // that was read from a line that is a call. The closing exit 0 matters for -d: there the
        // test for -a fails, and its status 1 would otherwise become the script's own.
        writeExecutable(tool(u"resolvconf"_s),
                        record + "[ \"$1\" = -a ] && sed 's/^/  /' >> '" + tool(u"calls"_s).toUtf8() + "'\nexit 0\n");
        // Naming the check file does not create it. A case that wants resolved to count as running
        // writes it itself; without it the hook turns to resolvconf.
        m_settings = {(m_root + u"/run"_s).toUtf8(),
                      {tool(u"io.systemd.Resolve"_s).toUtf8(), tool(u"resolvectl"_s).toUtf8(),
                       tool(u"resolvconf"_s).toUtf8()}};
    }

    void cleanupTestCase()
    {
        // An empty m_root means the run was skipped. The check must stay: QDir takes an empty path
        // for the working directory, and removeRecursively() would delete that.
        if (!m_root.isEmpty())
            QDir(m_root).removeRecursively();
    }

    // Qt Test calls this before each function and before each row of a data table, so no row sees
    // the calls or the record of the one before.
    void init()
    {
        QFile::remove(tool(u"calls"_s));
        QFile::remove(tool(u"io.systemd.Resolve"_s));
        // The record exists but is empty at the start. A case that expects the hook to write
        // nothing compares against exactly this state.
        writeAll(dnsFile(), {});
    }

    // Each row gives an environment, the servers and domains that must come out, in order and in
    // their final spelling, and the number of refusals. Zero refusals beside a missing value means
    // it was passed over silently.
    void pushedValues_data()
    {
        QTest::addColumn<Environment>("environment");
        QTest::addColumn<QByteArrayList>("servers");
        QTest::addColumn<QByteArrayList>("domains");
        QTest::addColumn<int>("refused");
        // Shortens the rows that need just one option in the older form.
        const auto option = [](const QByteArray& text) { return Environment{{"foreign_option_1", text}}; };
        // The domain comes out in lower case: Lab.Test is kept as lab.test.
        QTest::newRow("DNS and DOMAIN") << Environment{{"foreign_option_1", "dhcp-option DNS 10.89.0.1"},
                                                        {"foreign_option_2", "dhcp-option DOMAIN Lab.Test"}}
                                        << QByteArrayList{"10.89.0.1"} << QByteArrayList{"lab.test"} << 0;
        QTest::newRow("numbered, not listed, order")
            << Environment{{"foreign_option_10", "dhcp-option DNS 10.0.0.10"},
                           {"foreign_option_2", "dhcp-option DNS 10.0.0.2"},
                           {"foreign_option_3", "dhcp-option DOMAIN-SEARCH b.test"},
                           {"foreign_option_4", "dhcp-option DOMAIN a.test"}}
            << QByteArrayList{"10.0.0.2", "10.0.0.10"} << QByteArrayList{"a.test", "b.test"} << 0;
        // One address can be written in several ways, so the short lower-case spelling is what is
        // kept; comparing spellings can then find repeats.
        QTest::newRow("IPv6, canonical") << option("dhcp-option DNS6 FD00:0:0::53")
                                         << QByteArrayList{"fd00::53"} << QByteArrayList{} << 0;
        // The second server repeats the address of the first and is dropped without counting as a
        // refusal. The port is likewise passed over in silence, so refused stays 0.
        QTest::newRow("2.6 dns option") << Environment{{"dns_server_1_address_1", "10.89.0.1"},
                                                        {"dns_server_1_address_2", "fd00::1"},
                                                        {"dns_server_2_address_1", "10.89.0.1"},
                                                        {"dns_search_domain_1", "corp.test"},
                                                        {"dns_server_1_port_1", "5353"}}
                                        << QByteArrayList{"10.89.0.1", "fd00::1"} << QByteArrayList{"corp.test"} << 0;
        QTest::newRow("both forms, no repeats")
            << Environment{{"foreign_option_1", "dhcp-option DNS 10.89.0.1"}, {"dns_server_1_address_1", "10.89.0.1"}}
            << QByteArrayList{"10.89.0.1"} << QByteArrayList{} << 0;
        // Hostile: each is refused whole, and nothing of it is kept.
        for (const QByteArray& value :
             {"10.89.0.1;reboot"_ba, "$(reboot)"_ba, "`id`"_ba, "10.89.0.1 10.89.0.2"_ba, "10.89.0.1\nnameserver 1.1.1.1"_ba,
              "dns.lab.test"_ba, "10.89.0"_ba, "010.089.000.001"_ba, "0x0a.1.1.1"_ba, "10.89.0.256"_ba, "fe80::1%eth0"_ba,
              "10.89.0.1:53"_ba, "0.0.0.0"_ba, "::"_ba, "224.0.0.251"_ba, ""_ba}) {
            QTest::addRow("server %s", value.toPercentEncoding().constData())
                << Environment{{"dns_server_1_address_1", value}} << QByteArrayList{} << QByteArrayList{} << 1;
        }
        const QByteArray label63(63, 'a');
        // Three labels of 63, three dots and a last label of 61 make 189 + 3 + 61 = 253, the
        // longest name accepted. One more "b", used further down, gives 254 while its last label
        // is still a legal 62, so there the total length alone is at fault.
        const QByteArray name253 = label63 + '.' + label63 + '.' + label63 + '.' + QByteArray(61, 'b');
        QTest::newRow("label of 63, name of 253") << Environment{{"dns_search_domain_1", label63 + ".test"},
                                                                  {"dns_search_domain_2", name253}}
                                                  << QByteArrayList{} << QByteArrayList{label63 + ".test", name253} << 0;
        for (const QByteArray& value :
             {QByteArray(64, 'a') + ".test", name253 + "b", "a..test"_ba, "-a.test"_ba, "a-.test"_ba, "a.test."_ba,
              ".test"_ba, "a_b.test"_ba, "a.test;reboot"_ba, "a.test$(id)"_ba, "caf\xc3\xa9.test"_ba, "~."_ba, ""_ba}) {
            // The name is cut to 40 bytes for the row's title only; the whole value goes into the
            // environment. Among the values, "~." is what the hook itself hands to resolvectl to
            // route every name, yet as a pushed domain it is refused.
            QTest::addRow("domain %s", value.left(40).toPercentEncoding().constData())
                << Environment{{"dns_search_domain_1", value}} << QByteArrayList{} << QByteArrayList{} << 1;
        }
        // The option is dropped as a whole: a.test is valid by itself but is not kept either.
        QTest::newRow("a second value") << option("dhcp-option DOMAIN a.test b.test") << QByteArrayList{}
                                        << QByteArrayList{} << 1;
        // A dhcp-option of a kind the hook does not use is reported as refused, unlike a variable
        // whose name it does not read.
        QTest::newRow("another dhcp-option") << option("dhcp-option NTP 10.89.0.1") << QByteArrayList{}
                                             << QByteArrayList{} << 1;
        QTest::newRow("not a dhcp-option") << option("route 10.0.0.0") << QByteArrayList{} << QByteArrayList{} << 1;
        // Exactly one space separates the parts; a second one is not skipped.
        QTest::newRow("two spaces") << option("dhcp-option DNS  10.89.0.1") << QByteArrayList{} << QByteArrayList{}
                                    << 1;
        // Names the hook does not read, however close.
        QTest::newRow("other names") << Environment{{"foreign_option_0", "dhcp-option DNS 10.0.0.1"},
                                                     {"foreign_option_x", "dhcp-option DNS 10.0.0.1"},
                                                     {"foreign_option_01", "dhcp-option DNS 10.0.0.1"},
                                                     {"dns_server_1_address", "10.0.0.1"},
                                                     {"dns_server_1_address_1_", "10.0.0.1"},
                                                     {"route_network_1", "10.0.0.1"}}
                                     << QByteArrayList{} << QByteArrayList{} << 0;
        Environment many;
        // Two servers beyond the limit, numbered from 1. The number is also the last octet, so the
        // limit has to stay at 253 or lower for all the addresses to be valid.
        for (int i = 1; i <= DnsLimits::servers + 2; ++i)
            many.insert("dns_server_%1_address_1"_ba.replace("%1", QByteArray::number(i)), "10.0.0." + QByteArray::number(i));
        QByteArrayList first;
        for (int i = 1; i <= DnsLimits::servers; ++i)
            first.append("10.0.0." + QByteArray::number(i));
        // The first ones by number are kept, and each of the two left over is reported.
        QTest::newRow("more servers than kept") << many << first << QByteArrayList{} << 2;
    }

    void pushedValues()
    {
        QFETCH(Environment, environment);
        const PushedDns dns = readPushedDns(environment);
        QFETCH(QByteArrayList, servers);
        QCOMPARE(dns.servers, servers);
        QFETCH(QByteArrayList, domains);
        QCOMPARE(dns.domains, domains);
        QFETCH(int, refused);
        QCOMPARE(dns.refused.size(), refused);
        // A refusal names the variable, never the server's bytes.
        for (const QByteArray& line : dns.refused) {
            // A refusal line reads "name: reason", so the part before the first colon must be a
            // variable of this row's environment.
            const QByteArray name = line.left(line.indexOf(':'));
            QVERIFY2(environment.contains(name), line.constData());
            // The search starts after the name. Empty values are let through first because every
            // byte array contains the empty one, which would fail the row for a value that cannot
            // leak.
            QVERIFY2(environment[name].isEmpty() || !line.mid(name.size()).contains(environment[name]), line.constData());
        }
    }

    void stateRecord()
    {
        const DnsState state{"tun12", DnsResolver::resolvconf, {"10.89.0.1", "fd00::1"}, {"lab.test"}, true};
        QCOMPARE(parseDnsState(dnsStateText(state)), state);
        // The smallest record: with no servers and no domains the lines keep their key and have no
        // value. The bad texts below each depart from a valid record in one place, except the
        // last, which is empty.
        const DnsState empty{"tun0", DnsResolver::none, {}, {}, false};
        QCOMPARE(parseDnsState(dnsStateText(empty)), empty);
        // Only what the hook writes: the helper acts on it as root.
        for (const QByteArray& text :
             {"device eth0\nresolver none\nservers \ndomains \nipv6-blocked no\n"_ba,
              "device tun0;x\nresolver none\nservers \ndomains \nipv6-blocked no\n"_ba,
              "device tun0\nresolver other\nservers \ndomains \nipv6-blocked no\n"_ba,
              "device tun0\nresolver resolved\nservers 10.0.0.1;x\ndomains \nipv6-blocked no\n"_ba,
              "device tun0\nresolver resolved\nservers \ndomains a..b\nipv6-blocked no\n"_ba,
              "device tun0\nresolver resolved\nservers \ndomains \nipv6-blocked maybe\n"_ba,
              "device tun0\nresolver resolved\nservers \ndomains \nipv6-blocked no\nextra\n"_ba, ""_ba})
            QVERIFY2(!parseDnsState(text), text.constData());
    }

    void resolvedWhenItRuns()
    {
        writeAll(tool(u"io.systemd.Resolve"_s), {});
        const Environment pushed{{"foreign_option_1", "dhcp-option DNS 10.89.0.1"},
                                 {"foreign_option_2", "dhcp-option DNS 10.89.0.2;id"},
                                 {"foreign_option_3", "dhcp-option DOMAIN lab.test"}};
        QStringList log;
        QCOMPARE(hook("up", pushed, &log), 0);
        // The "~." after the pushed domain routes all other names to this device too. The record
        // further down lists lab.test alone, as "~." was not pushed.
        QCOMPARE(calls(), "resolvectl dns tun3 10.89.0.1\n"
                          "resolvectl domain tun3 lab.test ~.\n"
                          "resolvectl default-route tun3 true\n");
        QVERIFY2(log.join(u'\n').contains(u"refused foreign_option_2: not an IP address"_s), qPrintable(log.join(u'\n')));
        QCOMPARE(readAll(dnsFile()),
                 "device tun3\nresolver resolved\nservers 10.89.0.1\ndomains lab.test\nipv6-blocked no\n");
        // A down for a device that is gone (tun3 is not here) leaves resolved to forget it.
        QCOMPARE(hook("down", {}, &log), 0);
        // The three lines are those of up, so down called nothing. It still emptied the record.
        QCOMPARE(calls().count('\n'), 3);
        QCOMPARE(readAll(dnsFile()), QByteArray());
    }

    void recordOfAnotherDeviceIgnored()
    {
        writeAll(tool(u"io.systemd.Resolve"_s), {});
        // The check file is present and the record says resolved, so a revert would show up in the
        // calls. Since "lo" does exist, being gone cannot be what stops the hook, as it is for
        // tun3 above; the name has to.
        writeAll(dnsFile(), dnsStateText({"lo", DnsResolver::resolved, {"10.89.0.1"}, {}, false}));
        // "lo" is no tun device: a record naming it is not acted on.
        QStringList log;
        QCOMPARE(hook("down", {}, &log), 0);
        QCOMPARE(calls(), QByteArray());
        QVERIFY(log.join(u'\n').contains(u"not a DNS state"_s));
    }

    void resolvconfOtherwise()
    {
        QStringList log;
        // init() removed the check file, so resolvconf is next in line.
        QCOMPARE(hook("up",
                      {{"dns_server_1_address_1", "10.89.0.1"}, {"dns_server_1_address_2", "fd00::1"},
                       {"dns_search_domain_1", "a.test"}, {"dns_search_domain_2", "b.test"}},
                      &log),
                 0);
        // All servers come first, one per line, then the domains together on a single search line.
        QCOMPARE(calls(), "resolvconf -a tun3.tolvarin\n  nameserver 10.89.0.1\n  nameserver fd00::1\n"
                          "  search a.test b.test\n");
        // Nothing is pushed at down: which tool to undo with comes from the record that up left.
        // The name tun3.tolvarin has to be the same in both calls for resolvconf to find the
        // entry.
        QCOMPARE(hook("down", {}, &log), 0);
        QVERIFY(calls().endsWith("resolvconf -d tun3.tolvarin\n"));
        QCOMPARE(readAll(dnsFile()), QByteArray());
    }

    // Three ways to end with resolver none. The record is still written in each, and servers that
    // were pushed but could not be applied are listed in it.
    void noToolAndNoDns_data()
    {
        QTest::addColumn<bool>("withTools");
        QTest::addColumn<Environment>("environment");
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("neither resolved nor resolvconf")
            << false << Environment{{"foreign_option_1", "dhcp-option DNS 10.89.0.1"}}
            << "device tun3\nresolver none\nservers 10.89.0.1\ndomains \nipv6-blocked no\n"_ba;
        QTest::newRow("no DNS pushed") << true << Environment{}
                                       << "device tun3\nresolver none\nservers \ndomains \nipv6-blocked no\n"_ba;
        // Once its only value is refused, this is the same as no DNS at all: the tools are there,
        // and none is called.
        QTest::newRow("only refused DNS") << true << Environment{{"foreign_option_1", "dhcp-option DNS $(id)"}}
                                          << "device tun3\nresolver none\nservers \ndomains \nipv6-blocked no\n"_ba;
    }

    void noToolAndNoDns()
    {
        QFETCH(bool, withTools);
        const QString hidden = m_root + u"/hidden"_s;
        // Moving the folder makes all three tool paths lead nowhere at once.
        if (!withTools)
            QVERIFY(QDir().rename(m_root + u"/tools"_s, hidden));
        QStringList log;
        QFETCH(Environment, environment);
        QFETCH(QByteArray, record);
        // The status is held back and checked after the folder is back. A failing QCOMPARE returns
        // from the function at once, which would leave the tools hidden for the tests that follow;
        // calls() reads from that folder as well.
        const int status = hook("up", environment, &log);
        if (!withTools)
            QVERIFY(QDir().rename(hidden, m_root + u"/tools"_s));
        QCOMPARE(status, 0);
        QCOMPARE(readAll(dnsFile()), record);
        QCOMPARE(calls(), QByteArray());
    }

    void wrongCalls()
    {
        QStringList log;
        const QByteArrayList good{"hook", QByteArray::number(caller)};
        const Environment up{{"dev", "tun3"}, {"script_type", "up"}};
        struct Case {
            QByteArrayList arguments;
            Environment environment;
        };
        // The first four vary the caller: missing, not a plain number twice, and a uid with no
        // folder below run. The last two keep a good caller and change the device or the script
        // type. Each must give status 1.
        for (const Case& wrong : {Case{{"hook"}, up}, Case{{"hook", "4x"}, up}, Case{{"hook", "-4"}, up},
                                  Case{{"hook", "99999"}, up}, Case{good, {{"dev", "eth0"}, {"script_type", "up"}}},
                                  Case{good, {{"dev", "tun3"}, {"script_type", "route-up"}}}}) {
            QCOMPARE(runDnsHook(wrong.arguments, wrong.environment, m_settings, &log), 1);
        }
        // Checked once for all the cases: none of them ran a tool or touched the record.
        QCOMPARE(calls(), QByteArray());
        QCOMPARE(readAll(dnsFile()), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestDnsParts)
#include "test_dns_parts.moc"
