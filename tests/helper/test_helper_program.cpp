// tolvarin-vpn-helper as a process, as root, against OpenVPN 2.6 in the lab's namespaces (the
// helper runs in the client's). A tunnel comes up and goes down twice; every refusal gives its
// status and changes nothing: no file of the caller's run directory written or removed, no
// daemon started, and the tunnel another uid runs meanwhile untouched. The caller is sync (4,
// whose primary group is nogroup: it reads through an ACL entry), the other uid proxy (13,
// through its private group); other test programs take other uids.

#include "helper_process.h"
#include "support/file_bytes.h"
#include "tunnel_lab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <memory>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr uint caller = 4;
constexpr uint otherUser = 13;
const QStringList runFiles{u"tunnel.ovpn"_s, u"tunnel.auth"_s, u"tunnel.log"_s,
                           u"tunnel.pid"_s,  u"tunnel.status"_s, u"tunnel.dns"_s};

QByteArray withoutVerb(const QString& profile)
{
    QStringList lines = profile.split(u'\n');
    lines.removeIf([](const QString& line) { return line.startsWith(u"verb"_s); });
    return lines.join(u'\n').toUtf8();
}

QList<qint64> processesNaming(const QByteArray& text)
{
    QList<qint64> found;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && readAll(u"/proc/%1/cmdline"_s.arg(pid)).contains(text))
            found.append(pid);
    }
    return found;
}

QList<qint64> tunnelsOf(uint uid)
{
    return processesNaming(helperRunDirectory(uid).toUtf8() + "/tunnel.ovpn");
}

bool alive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 && !readAll(u"/proc/%1/stat"_s.arg(pid)).contains(") Z ");
}

enum class Before { nothing, ownTunnel, foreignPidFile };
enum class Runner { root, nobody };
} // namespace

Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(Runner)

class TestHelperProgram : public QObject {
    Q_OBJECT
private:
    StartedTunnelLab m_started;
    TunnelLab* m_lab = nullptr;
    QByteArray m_profile;     // the lab's profile as the client checks it
    QByteArray m_unreachable; // the same, at a port where no server answers: a tunnel that keeps trying
    qint64 m_otherTunnel = 0;
    QString m_otherState;

    QStringList inClient() const { return {u"ip"_s, u"netns"_s, u"exec"_s, m_lab->clientNamespace()}; }

    HelperRun start(uint uid, const QByteArray& profile)
    {
        return runHelperProcess(
            inClient(), {u"start"_s, u"--uid"_s, QString::number(uid)},
            helperStartInput(profile, TunnelLab::username().toUtf8(), TunnelLab::password().toUtf8()));
    }

    HelperRun stop(uint uid) { return runHelperProcess(inClient(), {u"stop"_s, u"--uid"_s, QString::number(uid)}); }

    qint64 pidOf(uint uid) const { return readAll(helperRunDirectory(uid) + u"/tunnel.pid"_s).trimmed().toLongLong(); }

    void verifyOtherTunnelUntouched()
    {
        QVERIFY(alive(m_otherTunnel));
        QCOMPARE(tunnelsOf(otherUser), QList<qint64>{m_otherTunnel});
        QCOMPARE(helperRunDirectoryState(otherUser), m_otherState);
    }

private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("the helper runs as root: run as root");
        if (!getpwuid(caller) || !getpwuid(otherUser))
            QSKIP("needs Debian's users sync (4) and proxy (13)");
        m_started = startTunnelLab();
        if (!m_started.skip.isEmpty())
            QSKIP(qPrintable(u"real-tunnel tests skipped: "_s + m_started.skip));
        if (!m_started.error.isEmpty())
            QFAIL(qPrintable(m_started.error));
        m_lab = m_started.lab.get();
        m_profile = withoutVerb(m_lab->clientProfile());
        m_unreachable = withoutVerb(m_lab->clientProfile(1199));
        for (const uint uid : {caller, otherUser}) {
            stop(uid); // a run that died left its tunnel
            QVERIFY(tunnelsOf(uid).isEmpty());
        }
        const HelperRun other = start(otherUser, m_unreachable);
        QVERIFY2(other.status == 0, other.errorOutput.constData());
        m_otherTunnel = pidOf(otherUser);
        QVERIFY(alive(m_otherTunnel));
        m_otherState = helperRunDirectoryState(otherUser);
    }

    void cleanupTestCase()
    {
        if (m_lab) {
            verifyOtherTunnelUntouched();
            QCOMPARE(stop(otherUser).status, 0);
            QVERIFY(!alive(m_otherTunnel));
            stop(caller);
        }
        m_lab = nullptr;
        m_started.lab.reset();
        m_started.fallbackDir.reset();
    }

    void startConnectsAndStopEnds()
    {
        const QString dir = helperRunDirectory(caller);
        for (int round = 1; round <= 2; ++round) {
            const HelperRun started = start(caller, m_profile);
            QVERIFY2(started.status == 0, started.errorOutput.constData());
            const qint64 pid = pidOf(caller);
            QVERIFY(alive(pid));
            QCOMPARE(tunnelsOf(caller), QList<qint64>{pid});
            // Exactly the fixed command line.
            QByteArrayList command = readAll(u"/proc/%1/cmdline"_s.arg(pid)).split('\0');
            command.removeLast();
            const QByteArray d = dir.toUtf8() + '/';
            const QByteArray hook = dnsHookProgram().toUtf8() + ' ' + QByteArray::number(caller);
            QCOMPARE(command.mid(1).join(' '), "--config " + d + "tunnel.ovpn --auth-user-pass " + d +
                                                   "tunnel.auth --script-security 2 --up " + hook + " --down " +
                                                   hook + " --verb 3 --nobind --dev tun --log " +
                                                   d + "tunnel.log --writepid " + d + "tunnel.pid --status " + d +
                                                   "tunnel.status 1 --daemon");

            QElapsedTimer waited;
            waited.start();
            while (!readAll(dir + u"/tunnel.log"_s).contains("Initialization Sequence Completed") &&
                   waited.elapsed() < 20000)
                QTest::qWait(100);
            QVERIFY2(readAll(dir + u"/tunnel.log"_s).contains("Initialization Sequence Completed"),
                     readAll(dir + u"/tunnel.log"_s).right(2000).constData());
            QString why;
            QVERIFY2(TunnelLab::run(u"ip"_s,
                                    {u"netns"_s, u"exec"_s, m_lab->clientNamespace(), u"ping"_s, u"-c"_s, u"1"_s,
                                     u"-W"_s, u"2"_s, TunnelLab::serverTunnelAddress()},
                                    &why),
                     qPrintable(why));

            QCOMPARE(readAll(dir + u"/tunnel.ovpn"_s), m_profile);
            QCOMPARE(readAll(dir + u"/tunnel.auth"_s),
                     (TunnelLab::username() + u'\n' + TunnelLab::password() + u'\n').toUtf8());
            for (const QString& name : runFiles) {
                struct stat status {};
                QVERIFY(lstat((dir + u'/' + name).toUtf8().constData(), &status) == 0);
                QCOMPARE(status.st_uid, uid_t(0));
                const bool forTheCaller = name != u"tunnel.ovpn"_s && name != u"tunnel.auth"_s;
                QCOMPARE(status.st_mode & 07777, forTheCaller ? mode_t(0640) : mode_t(0600));
                QProcess reader;
                reader.start(u"setpriv"_s, {u"--reuid=%1"_s.arg(caller), u"--regid=%1"_s.arg(caller),
                                            u"--clear-groups"_s, u"cat"_s, dir + u'/' + name});
                const bool callerReads = reader.waitForFinished() && reader.exitCode() == 0;
                QCOMPARE(callerReads, forTheCaller);
            }
            // OpenVPN rewrites the status file once a second; read up to END.
            waited.restart();
            while (!readAll(dir + u"/tunnel.status"_s).contains("\nEND") && waited.elapsed() < 5000)
                QTest::qWait(100);
            const QByteArray status = readAll(dir + u"/tunnel.status"_s);
            QVERIFY2(status.startsWith("OpenVPN STATISTICS\nUpdated,") && status.contains("\nTCP/UDP read bytes,"),
                     status.constData());

            const HelperRun stopped = stop(caller);
            QVERIFY2(stopped.status == 0, stopped.errorOutput.constData());
            QVERIFY(!alive(pid));
            // Ended by the stop's SIGTERM, its down hook run, not killed when the grace ran out.
            QVERIFY2(readAll(dir + u"/tunnel.log"_s).contains("SIGTERM[hard,] received, process exiting"),
                     readAll(dir + u"/tunnel.log"_s).right(1000).constData());
            QVERIFY(tunnelsOf(caller).isEmpty());
            QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden),
                     (QStringList{u"tunnel.log"_s, u"tunnel.status"_s}));
            verifyOtherTunnelUntouched();
        }
        // Nothing running: stop is done.
        QCOMPARE(stop(caller).status, 0);
    }

    void refusalsChangeNothing_data()
    {
        QTest::addColumn<Before>("before");
        QTest::addColumn<Runner>("runner");
        QTest::addColumn<QStringList>("environment"); // beside PATH
        QTest::addColumn<QStringList>("arguments");   // %U is the caller's uid
        QTest::addColumn<QByteArray>("input");        // %P is the lab's profile, framed
        QTest::addColumn<int>("status");
        const QStringList none;
        const QStringList start{u"start"_s, u"--uid"_s, u"%U"_s};
        const QStringList stop{u"stop"_s, u"--uid"_s, u"%U"_s};
        const QByteArray framed("%P");
        const QByteArray user = TunnelLab::username().toUtf8();
        const QByteArray password = TunnelLab::password().toUtf8();
        auto withProfile = [&](const QByteArray& extra) { return helperStartInput(m_profile + extra, user, password); };
        const QByteArray mark = "/tmp/tolvarin-helper-test-mark";

        QTest::newRow("unknown verb") << Before::nothing << Runner::root << none
                                      << QStringList{u"restart"_s, u"--uid"_s, u"%U"_s} << framed << 64;
        QTest::newRow("no verb") << Before::nothing << Runner::root << none << QStringList() << framed << 64;
        QTest::newRow("extra argument") << Before::ownTunnel << Runner::root << none << (stop + QStringList{u"x"_s})
                                        << QByteArray() << 64;
        QTest::newRow("--uid under PKEXEC_UID")
            << Before::nothing << Runner::root << QStringList{u"PKEXEC_UID=%U"_s} << start << framed << 64;
        QTest::newRow("stop --uid under PKEXEC_UID")
            << Before::ownTunnel << Runner::root << QStringList{u"PKEXEC_UID=%U"_s} << stop << QByteArray() << 64;
        QTest::newRow("PKEXEC_UID not a uid") << Before::ownTunnel << Runner::root << QStringList{u"PKEXEC_UID=%U "_s}
                                              << QStringList{u"stop"_s} << QByteArray() << 64;
        QTest::newRow("no such user") << Before::nothing << Runner::root << none
                                      << QStringList{u"start"_s, u"--uid"_s, u"4000000000"_s} << framed << 64;
        QTest::newRow("oversized profile") << Before::nothing << Runner::root << none << start
                                           << helperStartInput(QByteArray(1024 * 1024 + 1, '#'), user, password) << 65;
        QTest::newRow("bad framing") << Before::nothing << Runner::root << none << start
                                     << QByteArray("profile 7\nclient\nusername 3\nann\nend\n") << 65;
        QTest::newRow("a byte after end")
            << Before::nothing << Runner::root << none << start << withProfile("") + "x" << 65;
        QTest::newRow("line feed in the password")
            << Before::nothing << Runner::root << none << start << helperStartInput(m_profile, user, "a\nb") << 65;
        QTest::newRow("profile the check refuses") << Before::nothing << Runner::root << none << start
                                                   << withProfile("<up>\n/bin/touch " + mark + "\n</up>\n") << 66;
        QTest::newRow("control character")
            << Before::nothing << Runner::root << none << start << withProfile("mute 1\x01\n") << 66;
        QTest::newRow("port") << Before::nothing << Runner::root << none << start << withProfile("port 1194\n") << 66;
        QTest::newRow("lport") << Before::nothing << Runner::root << none << start << withProfile("lport 1194\n") << 66;
        QTest::newRow("dev-type") << Before::nothing << Runner::root << none << start << withProfile("dev-type tap\n")
                                  << 66;
        QTest::newRow("bind") << Before::nothing << Runner::root << none << start << withProfile("bind\n") << 66;
        QTest::newRow("a directive the check drops")
            << Before::nothing << Runner::root << none << start
            << withProfile("script-security 2\nup \"/bin/touch " + mark + "\"\n") << 66;
        QTest::newRow("auth-user-pass naming a file")
            << Before::nothing << Runner::root << none << start << withProfile("auth-user-pass /etc/shadow\n") << 66;
        QTest::newRow("second start") << Before::ownTunnel << Runner::root << none << start << framed << 67;
        QTest::newRow("foreign PID at stop")
            << Before::foreignPidFile << Runner::root << none << stop << QByteArray() << 68;
        QTest::newRow("not root: start") << Before::nothing << Runner::nobody << none << start << framed << 77;
        QTest::newRow("not root: stop") << Before::ownTunnel << Runner::nobody << none << stop << QByteArray() << 77;
        QTest::newRow("not root under PKEXEC_UID")
            << Before::ownTunnel << Runner::nobody << QStringList{u"PKEXEC_UID=%U"_s} << QStringList{u"stop"_s}
            << QByteArray() << 77;
    }

    void refusalsChangeNothing()
    {
        QFETCH(Before, before);
        QFETCH(Runner, runner);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        const QString uid = QString::number(caller);
        QCOMPARE(stop(caller).status, 0);

        QProcess foreign;
        if (before == Before::ownTunnel) {
            const HelperRun started = start(caller, m_unreachable);
            QVERIFY2(started.status == 0, started.errorOutput.constData());
        } else if (before == Before::foreignPidFile) {
            // A process of root's that is not the tunnel, named in the PID file beside a profile.
            foreign.start(u"sleep"_s, {u"60"_s});
            QVERIFY(foreign.waitForStarted());
            QVERIFY(writeAll(helperRunDirectory(caller) + u"/tunnel.pid"_s,
                             QByteArray::number(foreign.processId()) + '\n'));
            QVERIFY(writeAll(helperRunDirectory(caller) + u"/tunnel.ovpn"_s, m_profile));
        }
        const QString state = helperRunDirectoryState(caller);
        const QList<qint64> tunnels = tunnelsOf(caller);
        QFile::remove(u"/tmp/tolvarin-helper-test-mark"_s);

        QProcessEnvironment env;
        env.insert(u"PATH"_s, u"/usr/sbin:/usr/bin:/sbin:/bin"_s);
        for (const QString& variable : environment) {
            const QString set = QString(variable).replace(u"%U"_s, uid);
            env.insert(set.section(u'=', 0, 0), set.section(u'=', 1));
        }
        QStringList prefix = inClient();
        if (runner == Runner::nobody)
            prefix += {u"setpriv"_s, u"--reuid=%1"_s.arg(caller), u"--regid=%1"_s.arg(caller), u"--clear-groups"_s};
        const QByteArray sent =
            input == "%P" ? helperStartInput(m_profile, TunnelLab::username().toUtf8(), TunnelLab::password().toUtf8())
                          : input;
        const HelperRun run = runHelperProcess(prefix, arguments.replaceInStrings(u"%U"_s, uid), sent, env);

        QCOMPARE(run.status, status);
        QVERIFY(run.errorOutput.startsWith("tolvarin-vpn-helper: "));
        QCOMPARE(run.errorOutput.count('\n'), 1);
        QCOMPARE(helperRunDirectoryState(caller), state);
        QCOMPARE(tunnelsOf(caller), tunnels);
        for (const qint64 pid : tunnels)
            QVERIFY(alive(pid));
        QVERIFY(!QFile::exists(u"/tmp/tolvarin-helper-test-mark"_s));
        if (before == Before::foreignPidFile) {
            QVERIFY(foreign.state() == QProcess::Running);
            foreign.kill();
            foreign.waitForFinished();
        }
        verifyOtherTunnelUntouched();
        QCOMPARE(stop(caller).status, 0);
    }

    // A PID file naming a process that is not the tunnel is stale: start starts anew and leaves
    // that process alone.
    void startOverAStalePidFile()
    {
        QCOMPARE(stop(caller).status, 0);
        QProcess foreign;
        foreign.start(u"sleep"_s, {u"60"_s});
        QVERIFY(foreign.waitForStarted());
        QVERIFY(
            writeAll(helperRunDirectory(caller) + u"/tunnel.pid"_s, QByteArray::number(foreign.processId()) + '\n'));
        const HelperRun started = start(caller, m_unreachable);
        QVERIFY2(started.status == 0, started.errorOutput.constData());
        const qint64 pid = pidOf(caller);
        QVERIFY(pid != foreign.processId());
        QCOMPARE(tunnelsOf(caller), QList<qint64>{pid});
        QCOMPARE(stop(caller).status, 0);
        QVERIFY(!alive(pid));
        QVERIFY(foreign.state() == QProcess::Running);
        foreign.kill();
        foreign.waitForFinished();
    }

    // Two starts for one uid at the same moment (two clicks, two programs of the user): one
    // tunnel, the other start told it runs; then one stop ends it.
    void startsAtOnceBringUpOneTunnel()
    {
        QCOMPARE(stop(caller).status, 0);
        const QByteArray input =
            helperStartInput(m_unreachable, TunnelLab::username().toUtf8(), TunnelLab::password().toUtf8());
        QList<std::shared_ptr<QProcess>> starts;
        for (int i = 0; i < 3; ++i) {
            auto process = std::make_shared<QProcess>();
            process->start(u"ip"_s, inClient().mid(1) +
                                        QStringList{helperProgram(), u"start"_s, u"--uid"_s, QString::number(caller)});
            QVERIFY(process->waitForStarted(10000));
            starts.append(process);
        }
        // Written out before any is waited for, so the three read their input together.
        for (const auto& process : starts) {
            process->write(input);
            QVERIFY(process->waitForBytesWritten(5000));
            process->closeWriteChannel();
        }
        QList<int> statuses;
        for (const auto& process : starts) {
            QVERIFY(process->waitForFinished(30000));
            statuses.append(process->exitCode());
        }
        std::sort(statuses.begin(), statuses.end());
        QCOMPARE(statuses, (QList<int>{0, 67, 67}));
        const QList<qint64> tunnels = tunnelsOf(caller);
        QCOMPARE(tunnels, QList<qint64>{pidOf(caller)});
        QCOMPARE(stop(caller).status, 0);
        QTRY_VERIFY(tunnelsOf(caller).isEmpty());
        verifyOtherTunnelUntouched();
    }

    // A profile the check accepts and OpenVPN refuses (no remote with --nobind): OpenVPN's status
    // and reason, no daemon, and neither profile nor credentials left behind.
    void openVpnRefusesTheProfile()
    {
        const HelperRun run = start(caller, "client\ndev tun\n");
        QCOMPARE(run.status, 71);
        QVERIFY2(run.errorOutput.contains("OpenVPN exited with status 1: ") &&
                     run.errorOutput.contains("--nobind doesn't make sense unless used with --remote"),
                 run.errorOutput.constData());
        QVERIFY(tunnelsOf(caller).isEmpty());
        QCOMPARE(QDir(helperRunDirectory(caller)).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"tunnel.log"_s, u"tunnel.status"_s}));
    }

    // Every verb reaches the system log (authpriv) with the caller's uid and its outcome: the
    // helper runs in a mount namespace whose /dev/log is a socket of the test's.
    void everyVerbIsLogged()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QByteArray socketPath = (folder.path() + u"/log"_s).toUtf8();
        const int log = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path);
        QVERIFY(::bind(log, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
        auto logged = [&](const QStringList& arguments) {
            runHelperProcess({u"unshare"_s, u"--mount"_s, u"--propagation"_s, u"private"_s, u"sh"_s, u"-c"_s,
                              u"mount -t tmpfs none /dev && touch /dev/log && "
                              "mount --bind \"$0\" /dev/log && exec \"$@\""_s,
                              QString::fromUtf8(socketPath)},
                             arguments);
            QByteArray message(4096, '\0');
            pollfd readable{log, POLLIN, 0};
            const ssize_t got = poll(&readable, 1, 5000) > 0 ? recv(log, message.data(), message.size(), 0) : 0;
            message.truncate(qMax(ssize_t(0), got));
            return message;
        };
        const QString uid = QString::number(caller);
        // LOG_AUTHPRIV is facility 10: priority 85 is notice, 84 a warning.
        const QByteArray stopped = logged({u"stop"_s, u"--uid"_s, uid});
        QVERIFY2(stopped.startsWith("<85>") && stopped.contains(" tolvarin-vpn-helper[") &&
                     stopped.endsWith(": stop for uid " + uid.toUtf8() + ": no tunnel was running (status 0)"),
                 stopped.constData());
        const QByteArray refused = logged({u"restart"_s, u"--uid"_s, uid});
        QVERIFY2(refused.startsWith("<84>") && refused.contains(": refused a call from uid 0: unknown verb") &&
                     refused.endsWith("(status 64)"),
                 refused.constData());
        close(log);
    }

    // Input that never ends: refused after 10 s, nothing written.
    void inputThatNeverEnds()
    {
        QCOMPARE(stop(caller).status, 0);
        const QString state = helperRunDirectoryState(caller);
        QProcess helper;
        helper.start(helperProgram(), {u"start"_s, u"--uid"_s, QString::number(caller)});
        QVERIFY(helper.waitForStarted());
        helper.write("profile 6\nclient\n");
        QElapsedTimer waited;
        waited.start();
        QVERIFY(helper.waitForFinished(20000));
        QCOMPARE(helper.exitCode(), 65);
        QVERIFY2(waited.elapsed() >= 9000, qPrintable(QString::number(waited.elapsed())));
        QVERIFY(helper.readAllStandardError().contains("did not end within 10 s"));
        QCOMPARE(helperRunDirectoryState(caller), state);
    }

    // What the caller's environment says reaches neither the helper's choices nor OpenVPN: a
    // PATH with an "openvpn" of its own, a preload, HOME. OpenVPN gets PATH alone and runs in /.
    void environmentIsIgnored()
    {
        QTemporaryDir fake;
        QVERIFY(fake.isValid());
        const QString mark = fake.path() + u"/ran"_s;
        QVERIFY(writeAll(fake.path() + u"/openvpn"_s, "#!/bin/sh\ntouch " + mark.toUtf8() + "\n"));
        QFile::setPermissions(fake.path() + u"/openvpn"_s, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env;
        env.insert(u"PATH"_s, fake.path() + u":/usr/sbin:/usr/bin:/sbin:/bin"_s);
        env.insert(u"LD_PRELOAD"_s, fake.path() + u"/none.so"_s);
        env.insert(u"LD_LIBRARY_PATH"_s, fake.path());
        env.insert(u"HOME"_s, fake.path());
        env.insert(u"OPENSSL_CONF"_s, fake.path() + u"/openssl.cnf"_s);
        const HelperRun started = runHelperProcess(inClient(), {u"start"_s, u"--uid"_s, QString::number(caller)},
                                                   helperStartInput(m_unreachable, "u", "p"), env);
        QVERIFY2(started.status == 0, started.errorOutput.constData());
        const qint64 pid = pidOf(caller);
        QVERIFY(alive(pid));
        QVERIFY(!QFile::exists(mark));
        QCOMPARE(readAll(u"/proc/%1/environ"_s.arg(pid)), QByteArray("PATH=/usr/sbin:/usr/bin:/sbin:/bin\0", 35));
        QCOMPARE(QFile::symLinkTarget(u"/proc/%1/cwd"_s.arg(pid)), u"/"_s);
        QCOMPARE(QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(pid)), u"/usr/sbin/openvpn"_s);
        QCOMPARE(stop(caller).status, 0);
        QVERIFY(!alive(pid));
    }
};

QTEST_GUILESS_MAIN(TestHelperProgram)
#include "test_helper_program.moc"
