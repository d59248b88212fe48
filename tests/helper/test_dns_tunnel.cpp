// The tunnel's DNS end to end in the lab: the built helper as root in the client's namespace
// gives OpenVPN the built hook, the lab's server pushes its tunnel resolver and a domain. The
// launcher gives the run a private mount namespace in which the build's DNS tool folder is a
// folder of this test's, holding a resolvconf that really rewrites the namespace's resolv.conf
// (the lab's file, bind-mounted by its client runner) and records its calls; no other process
// sees it. Lookups are counted on both of the lab's resolvers. The resolvectl path runs the
// built hook with a recording stand-in.

#include "build_settings.h"
#include "helper_process.h"
#include "support/file_bytes.h"
#include "tunnel_lab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr uint caller = TunnelLab::dnsTestUser;
const QString probeName = u"probe"_s; // a single label: the pushed domain completes it
const QString ipv6Table = u"tolvarin_ipv6"_s;
} // namespace

class TestDnsTunnel : public QObject {
    Q_OBJECT

    StartedTunnelLab m_started;
    TunnelLab* m_lab = nullptr;
    QByteArray m_profile;
    QString m_standIns; // root-only, bound over the build's tool folder for this test's runs

    QString resolvConf() const { return m_lab->dir() + u"/resolv.conf"_s; }
    QString runDirectory() const { return helperRunDirectory(caller); }
    QByteArray calls() const { return readAll(m_standIns + u"/calls"_s); }

    // The helper through a private mount namespace with the stand-ins, then the lab's runner.
    QStringList launcher() const
    {
        return {u"unshare"_s,
                u"-m"_s,
                u"--propagation"_s,
                u"private"_s,
                u"/bin/sh"_s,
                u"-c"_s,
                u"mount --bind \"$0\" \"$1\" && shift && exec \"$@\""_s,
                m_standIns,
                QFileInfo(BuildSettings::resolvconfPath()).path(),
                m_lab->inClientPath()};
    }

    HelperRun start()
    {
        return runHelperProcess(
            launcher(), {u"start"_s, u"--uid"_s, QString::number(caller)},
            helperStartInput(m_profile, TunnelLab::username().toUtf8(), TunnelLab::password().toUtf8()));
    }
    HelperRun stop() { return runHelperProcess(launcher(), {u"stop"_s, u"--uid"_s, QString::number(caller)}); }

    bool waitForTunnel()
    {
        QElapsedTimer waited;
        waited.start();
        while (!readAll(runDirectory() + u"/tunnel.log"_s).contains("Initialization Sequence Completed") &&
               waited.elapsed() < 20000)
            QTest::qWait(100);
        return readAll(runDirectory() + u"/tunnel.log"_s).contains("Initialization Sequence Completed");
    }

    // A lookup as any program of the client's namespace makes it: glibc reading /etc/resolv.conf.
    QByteArray lookUp(const QString& name) const
    {
        QProcess getent;
        getent.start(m_lab->inClientPath(), {u"getent"_s, u"ahostsv4"_s, name});
        getent.waitForFinished(20000);
        return getent.readAllStandardOutput();
    }

    bool ipv6Blocked() const
    {
        QString absent;
        return TunnelLab::run(u"ip"_s,
                              {u"netns"_s, u"exec"_s, m_lab->clientNamespace(), u"/usr/sbin/nft"_s, u"list"_s,
                               u"table"_s, u"inet"_s, ipv6Table},
                              &absent);
    }

private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("the helper runs as root: run as root");
        if (!getpwuid(caller))
            QSKIP("needs Debian's user mail (8)");
        if (!QFileInfo::exists(u"/usr/sbin/nft"_s))
            QSKIP("needs nftables (scripts/install-deps.sh)");
        const QString toolFolder = QFileInfo(BuildSettings::resolvconfPath()).path();
        if (!toolFolder.startsWith(u"/run/tolvarin-dns-tools-"_s))
            QSKIP("the build's DNS tools are the system's: configure with the ci preset");
        m_started = startTunnelLab();
        if (!m_started.skip.isEmpty())
            QSKIP(qPrintable(u"real-tunnel tests skipped: "_s + m_started.skip));
        if (!m_started.error.isEmpty())
            QFAIL(qPrintable(m_started.error));
        m_lab = m_started.lab.get();
        QStringList lines = m_lab->clientProfile().split(u'\n');
        lines.removeIf([](const QString& line) { return line.startsWith(u"verb"_s); });
        m_profile = lines.join(u'\n').toUtf8();

        // The mount point stays empty outside this test: every other run finds neither tool.
        QVERIFY(QDir().mkpath(toolFolder));
        m_standIns = u"/run/tolvarin-test-dns-tunnel-%1"_s.arg(getpid());
        QVERIFY(QDir().mkpath(m_standIns));
        QCOMPARE(chmod(m_standIns.toUtf8().constData(), 0700), 0);
        const QByteArray s = m_standIns.toUtf8();
        const QString resolvconf = m_standIns + u'/' + QFileInfo(BuildSettings::resolvconfPath()).fileName();
        QVERIFY(writeAll(resolvconf, "#!/bin/sh\necho \"resolvconf $*\" >> '" + s +
                                         "/calls'\n"
                                         "case \"$1\" in\n"
                                         "-a) [ -e '" + s + "/saved' ] || cat /etc/resolv.conf > '" + s +
                                         "/saved'; cat > /etc/resolv.conf ;;\n"
                                         "-d) [ -e '" + s + "/saved' ] && cat '" + s + "/saved' > /etc/resolv.conf && rm '" +
                                         s + "/saved' ;;\nesac\nexit 0\n"));
        QCOMPARE(chmod(resolvconf.toUtf8().constData(), 0700), 0);
        stop(); // a run that died left its tunnel, and what it applied
        QFile::remove(m_standIns + u"/calls"_s);
    }

    void cleanupTestCase()
    {
        if (m_lab)
            stop();
        if (!m_standIns.isEmpty())
            QDir(m_standIns).removeRecursively();
        m_lab = nullptr;
        m_started.lab.reset();
        m_started.fallbackDir.reset();
    }

    void lookupsGoOnlyThroughTheTunnel()
    {
        const QByteArray before = readAll(resolvConf());
        const QString pushedName = probeName + u'.' + TunnelLab::tunnelDomain();
        QVERIFY(!lookUp(pushedName).contains(TunnelLab::serverTunnelAddress().toUtf8()));
        const int localBefore = m_lab->queriesFor(LabResolver::localNetwork, pushedName);
        QVERIFY(localBefore > 0);

        const HelperRun started = start();
        QVERIFY2(started.status == 0, started.errorOutput.constData());
        QVERIFY2(waitForTunnel(), readAll(runDirectory() + u"/tunnel.log"_s).right(2000).constData());
        QCOMPARE(readAll(resolvConf()), "nameserver 10.89.0.1\nsearch " + TunnelLab::tunnelDomain().toUtf8() + '\n');
        QCOMPARE(readAll(runDirectory() + u"/tunnel.dns"_s),
                 "device tun0\nresolver resolvconf\nservers 10.89.0.1\ndomains " + TunnelLab::tunnelDomain().toUtf8() +
                     "\nipv6-blocked yes\n");
        QVERIFY(ipv6Blocked());

        const int tunnelBefore = m_lab->queriesFor(LabResolver::tunnel, pushedName);
        QVERIFY2(lookUp(probeName).contains(TunnelLab::serverTunnelAddress().toUtf8()), calls().constData());
        QVERIFY(m_lab->queriesFor(LabResolver::tunnel, pushedName) > tunnelBefore);
        QCOMPARE(m_lab->queriesFor(LabResolver::localNetwork, pushedName), localBefore);
        QCOMPARE(m_lab->queriesFor(LabResolver::localNetwork, probeName), 0);

        const HelperRun stopped = stop();
        QVERIFY2(stopped.status == 0, stopped.errorOutput.constData());
        QCOMPARE(readAll(resolvConf()), before);
        QVERIFY(!ipv6Blocked());
        QVERIFY(!QFileInfo::exists(runDirectory() + u"/tunnel.dns"_s));
        QCOMPARE(calls(), "resolvconf -a tun0.tolvarin\nresolvconf -d tun0.tolvarin\n");
    }

    // The built hook as OpenVPN runs it, with systemd-resolved "running" (its check file and a
    // recording resolvectl among the stand-ins), each run in a network namespace of its own
    // with a live tun3: resolved gets the servers, the domain routing every name and the
    // default route at up, and a revert at down; an environment name the hook does not read
    // changes nothing.
    void resolvectlCallsAtUpAndDown()
    {
        QFile::remove(m_standIns + u"/calls"_s);
        const QString resolved = m_standIns + u'/' + QFileInfo(BuildSettings::resolvedRunningPath()).fileName();
        const QString resolvectl = m_standIns + u'/' + QFileInfo(BuildSettings::resolvectlPath()).fileName();
        QVERIFY(writeAll(resolved, {}));
        QVERIFY(writeAll(resolvectl, "#!/bin/sh\necho \"resolvectl $*\" >> '" + m_standIns.toUtf8() + "/calls'\n"));
        QCOMPARE(chmod(resolvectl.toUtf8().constData(), 0700), 0);
        const auto removeStandIns = qScopeGuard([&] {
            QFile::remove(resolved);
            QFile::remove(resolvectl);
        });
        QDir().mkpath(runDirectory());
        QVERIFY(writeAll(runDirectory() + u"/tunnel.dns"_s, {}));
        const auto runHook = [&](const QString& scriptType) {
            QProcessEnvironment environment;
            environment.insert(u"PATH"_s, u"/usr/sbin:/usr/bin:/sbin:/bin"_s);
            environment.insert(u"dev"_s, u"tun3"_s);
            environment.insert(u"script_type"_s, scriptType);
            environment.insert(u"foreign_option_1"_s, u"dhcp-option DNS 10.89.0.1"_s);
            environment.insert(u"foreign_option_2"_s, u"dhcp-option DOMAIN-SEARCH corp.test"_s);
            environment.insert(u"foreign_option_3"_s, u"dhcp-option DNS 10.89.0.9 ; id"_s);
            environment.insert(u"dns_server_1_address_1"_s, u"fd00::53"_s);
            environment.insert(u"route_vpn_gateway"_s, u"10.89.0.77"_s);
            QProcess hook;
            hook.setProcessEnvironment(environment);
            hook.start(u"unshare"_s, {u"-m"_s, u"-n"_s, u"--propagation"_s, u"private"_s, u"/bin/sh"_s, u"-c"_s,
                                      u"mount --bind \"$0\" \"$1\" && ip tuntap add dev tun3 mode tun && shift && "
                                      "exec \"$@\""_s,
                                      m_standIns, QFileInfo(BuildSettings::resolvconfPath()).path(), dnsHookProgram(),
                                      QString::number(caller), u"tun3"_s, u"1500"_s, u"0"_s, u"10.89.0.2"_s,
                                      u"255.255.255.0"_s, u"init"_s});
            hook.waitForFinished(20000);
            return std::pair(hook.exitCode(), hook.readAllStandardError());
        };
        const auto [upStatus, upLog] = runHook(u"up"_s);
        QVERIFY2(upStatus == 0, upLog.constData());
        QVERIFY2(upLog.contains("refused foreign_option_3: not a dhcp-option with one value"), upLog.constData());
        QCOMPARE(calls(), "resolvectl dns tun3 10.89.0.1 fd00::53\n"
                          "resolvectl domain tun3 corp.test ~.\n"
                          "resolvectl default-route tun3 true\n");
        QCOMPARE(readAll(runDirectory() + u"/tunnel.dns"_s),
                 "device tun3\nresolver resolved\nservers 10.89.0.1 fd00::53\ndomains corp.test\nipv6-blocked yes\n");
        const auto [downStatus, downLog] = runHook(u"down"_s);
        QVERIFY2(downStatus == 0, downLog.constData());
        QVERIFY(calls().endsWith("resolvectl default-route tun3 true\nresolvectl revert tun3\n"));
        QCOMPARE(readAll(runDirectory() + u"/tunnel.dns"_s), QByteArray());
        QFile::remove(runDirectory() + u"/tunnel.dns"_s);
    }

    void killNineIsRestoredAtStop()
    {
        QFile::remove(m_standIns + u"/calls"_s);
        const QByteArray before = readAll(resolvConf());
        const HelperRun started = start();
        QVERIFY2(started.status == 0, started.errorOutput.constData());
        QVERIFY(waitForTunnel());
        QVERIFY(readAll(resolvConf()) != before);
        const pid_t pid = pid_t(readAll(runDirectory() + u"/tunnel.pid"_s).trimmed().toLongLong());
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid, SIGKILL), 0);
        QElapsedTimer waited;
        waited.start();
        while (::kill(pid, 0) == 0 && waited.elapsed() < 5000)
            QTest::qWait(50);
        // Nothing ran at the kill: the tunnel's DNS and the block are still in place.
        QVERIFY(readAll(resolvConf()) != before);
        QVERIFY(ipv6Blocked());

        const HelperRun stopped = stop();
        QVERIFY2(stopped.status == 0, stopped.errorOutput.constData());
        QCOMPARE(readAll(resolvConf()), before);
        QVERIFY(!ipv6Blocked());
        QCOMPARE(calls(), "resolvconf -a tun0.tolvarin\nresolvconf -d tun0.tolvarin\n");
    }
};

QTEST_GUILESS_MAIN(TestDnsTunnel)
#include "test_dns_tunnel.moc"
