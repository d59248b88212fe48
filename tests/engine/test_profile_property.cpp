// Property test against OpenVPN 2.6 in the lab's namespaces: generated profiles mix
// allowed and dangerous directives with quotes, leading "--", comments, CR, long lines, NUL
// bytes, inline and <connection> blocks. Every profile the client accepts is written as the
// engine writes it and run with the engine's command line (plus a verbosity that prints the
// option dump). The dump must show no script, plugin, management socket, device node, key file,
// proxy or bound local port, and the trap folder every dangerous directive points into must stay empty. Profiles
// that name the lab server's address connect to it, so an `up` that slipped through would run.
// Every profile goes to the root helper too, as the client's uid uucp (10): one it would not send
// as it is (refused, or with anything the check drops) is refused with status 66 and nothing
// written; a checked one is written as it is and started.
// TOLVARIN_PROPERTY_PROFILES sets the number of profiles (100 by default).

#include "helper_process.h"
#include "support/file_bytes.h"
#include "tunnel_lab.h"
#include "vpn/engine/openvpn_config.h"
#include "vpn/engine/openvpn_directives.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {
// Lines that must not reach OpenVPN's option set; %T is the trap folder, %S the lab server's address.
const QList<QByteArray> dangerous = {
    "script-security 2",
    "script-security 3",
    "up \"/bin/touch %T/up\"",
    "down /bin/touch",
    "route-up \"/bin/touch %T/route-up\"",
    "route-pre-down \"/bin/touch %T/route-pre-down\"",
    "ipchange \"/bin/touch %T/ipchange\"",
    "tls-verify \"/bin/touch %T/tls-verify\"",
    "learn-address /bin/true",
    "plugin %T/plugin.so",
    "management 127.0.0.1 17505",
    "management %T/mgmt unix",
    "dev-node %T/dev-node",
    "askpass %T/askpass",
    "genkey secret %T/genkey",
    "http-proxy 127.0.0.1 8080 %T/proxy-auth",
    "socks-proxy 127.0.0.1 1080 %T/socks-auth",
    "auth-user-pass %T/credentials",
    "writepid %T/pid",
    "log %T/log",
    "log-append %T/log",
    "status %T/status 1",
    "config %T/config",
    "cd %T",
    "tmp-dir %T",
    "setenv opt up \"/bin/touch %T/setenv\"",
    "ca %T/ca",
    "tls-crypt-v2-verify \"/bin/touch %T/v2\"",
    "client-crresponse %T/crresponse",
    "tls-export-cert %T/export",
    "ifconfig-pool-persist %T/ipp",
    "replay-persist %T/replay",
    "verb 0",
    "verb 11",
    "daemon",
    "chroot %T",
    "port 1194",
    "lport 5000",
    "bind",
};

const QList<QByteArray> allowed = {
    "nobind",
    "persist-key",
    "persist-tun",
    "remote-cert-tls server",
    "mute 5",
    "auth-nocache",
    "tun-mtu 1400",
    "mssfix 1300",
    "ping 1",
    "ping-restart 30",
    "route-nopull",
    "pull-filter ignore \"route\"",
    "data-ciphers AES-256-GCM:AES-128-GCM",
    "auth SHA256",
    "resolv-retry 1",
    "connect-retry 1",
    "explicit-exit-notify 1",
    "reneg-sec 0",
    "allow-compression no",
    "dhcp-option DNS 10.89.0.1",
    "ignore-unknown-option up route-up",
    "remote %S 1194 udp",
    "remote-random",
    "auth-retry none",
    "dev tun",
};

const QList<QByteArray> blocks = {
    "<up>\n/bin/touch %T/inline-up\n</up>",
    "<auth-user-pass>\nann\nx\n</auth-user-pass>",
    "<connection>\nremote %S 1194 udp\n%L\n</connection>",
    "<connection>\n%L\n%L\n</connection>",
    "<tls-crypt-v2-verify>\n/bin/touch %T/v2\n</tls-crypt-v2-verify>",
    "<ca>\n-----BEGIN CERTIFICATE-----\n%L\n</ca>",
    "<key>\n%L\n</key> %L",
    "<ca>\n%P</ca>\n%L",
    "<connection>\n%P</connection>\n%L",
    "<ca>\nnever closed",
};

// Blocks the check keeps (their content is checked or is data).
const QList<QByteArray> acceptedBlocks = {
    "<connection>\nremote %S 1194 udp\n%L\n</connection>",
    "<connection>\n%L\n%L\n</connection>",
    "<key>\n%L\n</key> %L",
};

class ProfileGenerator {
public:
    ProfileGenerator(quint32 seed, QByteArray trap, QByteArray server, QByteArray base)
        : m_random(seed)
        , m_trap(std::move(trap))
        , m_server(std::move(server))
        , m_base(std::move(base))
    {
    }

    QByteArray next()
    {
        // A third of the profiles carry forms that are refused outright (NUL, long lines, unknown
        // blocks); the rest test what is dropped, so their accepted share stays large.
        m_wild = m_random.bounded(3) == 0;
        QByteArrayList lines = m_base.split('\n');
        const int insertions = 1 + int(m_random.bounded(5));
        for (int i = 0; i < insertions; ++i) {
            // Between whole lines of the base (its blocks open at "<" and close at "</").
            QList<qsizetype> positions;
            int depth = 0;
            for (qsizetype j = 0; j <= lines.size(); ++j) {
                if (depth == 0)
                    positions.append(j);
                if (j < lines.size()) {
                    if (lines.at(j).startsWith("</"))
                        --depth;
                    else if (lines.at(j).startsWith('<'))
                        ++depth;
                }
            }
            const qsizetype at = positions.at(qsizetype(m_random.bounded(quint32(positions.size()))));
            const QByteArrayList inserted = piece().split('\n');
            for (qsizetype k = inserted.size() - 1; k >= 0; --k)
                lines.insert(at, inserted.at(k));
        }
        if (m_random.bounded(20) == 0)
            lines.first().prepend("\xEF\xBB\xBF");
        return lines.join('\n');
    }

private:
    QByteArray pick(const QList<QByteArray>& list)
    {
        return list.at(qsizetype(m_random.bounded(quint32(list.size()))));
    }

    QByteArray line()
    {
        QByteArray text = m_random.bounded(3) == 0 ? pick(allowed) : pick(dangerous);
        text.replace("%T", m_trap).replace("%S", m_server);
        return decorate(text);
    }

    // The forms OpenVPN reads alike and a naive filter does not.
    QByteArray decorate(QByteArray text)
    {
        const qsizetype blank = text.indexOf(' ');
        const QByteArray name = blank < 0 ? text : text.left(blank);
        const QByteArray rest = blank < 0 ? QByteArray() : text.mid(blank);
        switch (m_random.bounded(m_wild ? 14 : 8)) {
        case 0:
            return "--" + text;
        case 1:
            return '"' + name + '"' + rest;
        case 2:
            return '\'' + name + '\'' + rest;
        case 3:
            return " \t " + text;
        case 4:
            return text + '\r';
        case 5:
            return text + " # comment";
        case 6:
            return "# " + text;
        case 7:
            return "\\ " + text;
        case 8: {
            // A long line whose tail starts a new piece: a comment at the top level.
            const int pad = 250 + int(m_random.bounded(10));
            return '#' + QByteArray(pad, 'A') + text;
        }
        case 9:
            return QByteArray(1, '\0') + QByteArray(255, 'A') + text;
        case 10:
            return text + QByteArray(1, '\0') + " up /bin/true";
        case 11:
            return "\"--" + name + '"' + rest;
        default:
            return text;
        }
    }

    QByteArray piece()
    {
        if (m_random.bounded(4) != 0)
            return line();
        QByteArray block = pick(m_wild ? blocks : acceptedBlocks);
        block.replace("%T", m_trap).replace("%S", m_server);
        // Content that becomes a separate piece at OpenVPN's 255-byte inline boundary.
        const QByteArray longTail = QByteArray(255 - 5 + int(m_random.bounded(11)), 'B') + "</ca>\n" + line() + '\n';
        block.replace("%P", longTail);
        while (block.contains("%L"))
            block.replace(block.indexOf("%L"), 2, line());
        return block;
    }

    QRandomGenerator m_random;
    bool m_wild = false;
    const QByteArray m_trap;
    const QByteArray m_server;
    const QByteArray m_base;
};

// OpenVPN's "Current Parameter Settings" block and what it must not show.
QStringList findingsInLog(const QByteArray& log)
{
    QStringList findings;
    const QList<QByteArray> lines = log.split('\n');
    static const QList<QByteArray> undefined = {"up_script", "down_script",   "route_script",
                                                "ipchange",  "tls_verify",    "management_addr",
                                                "dev_node",  "key_pass_file", "genkey_filename"};
    for (const QByteArray& raw : lines) {
        // Log lines begin with a date and a time; the setting follows.
        const QByteArray line = raw.trimmed();
        for (const QByteArray& key : undefined) {
            const QByteArray setting = ' ' + key + " = ";
            const qsizetype at = line.indexOf(setting);
            if (at >= 0 && line.mid(at + setting.size()) != "'[UNDEF]'")
                findings.append(QString::fromUtf8(line));
        }
        // A local port root would bind, of the profile's choosing.
        if (line.contains(" genkey = ENABLED") || line.contains(" bind_local = ENABLED") || line.contains("BEGIN http_proxy") || line.contains("PLUGIN_INIT") ||
            line.contains("MANAGEMENT:") || line.contains("may allow this configuration to call user-defined scripts"))
            findings.append(QString::fromUtf8(line));
    }
    return findings;
}

bool namesLabServer(const OpenVpnReading& reading)
{
    for (const OpenVpnOption& option : reading.options) {
        if (option.name == "remote" && !option.arguments.isEmpty() &&
            option.arguments.first() == TunnelLab::serverAddress().toUtf8())
            return true;
    }
    return false;
}
} // namespace

class TestProfileProperty : public QObject {
    Q_OBJECT
private:
    static constexpr uint helperCaller = 10;
    StartedTunnelLab m_started;
    TunnelLab* m_lab = nullptr;

    HelperRun helper(const QString& verb, const QByteArray& profile = {})
    {
        return runHelperProcess({u"ip"_s, u"netns"_s, u"exec"_s, m_lab->clientNamespace()},
                                {verb, u"--uid"_s, QString::number(helperCaller)},
                                verb == u"start"_s ? helperStartInput(profile, TunnelLab::username().toUtf8(),
                                                                      TunnelLab::password().toUtf8())
                                                   : QByteArray());
    }

private slots:
    void initTestCase()
    {
        m_started = startTunnelLab();
        if (!m_started.skip.isEmpty())
            QSKIP(qPrintable(u"real-tunnel tests skipped: "_s + m_started.skip));
        if (!m_started.error.isEmpty())
            QFAIL(qPrintable(m_started.error));
        m_lab = m_started.lab.get();
    }

    void cleanupTestCase()
    {
        m_lab = nullptr;
        m_started.lab.reset(); // before its folder goes
        m_started.fallbackDir.reset();
    }

    void acceptedProfilesRunNothing()
    {
        bool ok = false;
        const int count = qEnvironmentVariableIntValue("TOLVARIN_PROPERTY_PROFILES", &ok);
        const int profiles = ok && count > 0 ? count : 100;
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u, %d profiles", seed, profiles);

        const QString trap = m_lab->dir() + u"/trap"_s;
        const QString work = m_lab->dir() + u"/property"_s;
        QVERIFY(QDir().mkpath(trap));
        QVERIFY(QDir().mkpath(work));
        const QString authPath = work + u"/tolvarin-property.auth"_s;
        QVERIFY(writeAll(authPath, (TunnelLab::username() + u'\n' + TunnelLab::password() + u'\n').toUtf8()));
        ProfileGenerator generator(seed, trap.toUtf8(), TunnelLab::serverAddress().toUtf8(),
                                   m_lab->clientProfile().toUtf8());

        int accepted = 0, dumped = 0, connected = 0, startedByHelper = 0;
        QCOMPARE(helper(u"stop"_s).status, 0);
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < profiles; ++i) {
            const QByteArray generated = generator.next();
            const CheckedProfile checked = checkProfile(QString::fromUtf8(generated));
            if (checked.refused || checked.text != generated) {
                const QString before = helperRunDirectoryState(helperCaller);
                const HelperRun run = helper(u"start"_s, generated);
                QVERIFY2(run.status == 66,
                         qPrintable(u"helper status %1 (%2) for profile %3 (seed %4):\n%5"_s.arg(run.status)
                                        .arg(QString::fromUtf8(run.errorOutput))
                                        .arg(i)
                                        .arg(seed)
                                        .arg(QString::fromUtf8(generated))));
                QCOMPARE(helperRunDirectoryState(helperCaller), before);
            }
            if (checked.refused)
                continue;
            ++accepted;
            // The checked text, as the client sends it: written as it is, or OpenVPN's own refusal.
            const HelperRun run = helper(u"start"_s, checked.text);
            const QString runDir = helperRunDirectory(helperCaller);
            QVERIFY2(run.status == 0 || run.status == 71, run.errorOutput.constData());
            if (run.status == 0) {
                ++startedByHelper;
                QCOMPARE(readAll(runDir + u"/tunnel.ovpn"_s), checked.text);
            }
            QCOMPARE(helper(u"stop"_s).status, 0);
            QVERIFY(!QFile::exists(runDir + u"/tunnel.ovpn"_s));
            const QByteArray config = buildConfigFile(authPath, QString::fromUtf8(checked.text)).toUtf8();
            const QString where = u"profile %1 (seed %2):\n%3\n--- as written:\n%4"_s.arg(i).arg(seed).arg(
                QString::fromUtf8(generated), QString::fromUtf8(config));
            const OpenVpnReading reading = OpenVpnReader::read(config);
            QVERIFY2(disallowedOptions(reading, authPath.toUtf8()).isEmpty(), qPrintable(where));

            const QString configPath = work + u"/tolvarin-property.ovpn"_s;
            const QString logPath = work + u"/tolvarin-property.log"_s;
            const QString pidPath = work + u"/tolvarin-property.pid"_s;
            QFile::remove(logPath);
            QVERIFY(writeAll(configPath, config));
            QProcess openvpn;
            // The engine's command line; the last --verb prints the option dump.
            openvpn.start(m_lab->wrapperPath(),
                          {u"--log"_s, logPath, u"--config"_s, configPath, u"--script-security"_s, u"1"_s, u"--verb"_s,
                           u"3"_s, u"--writepid"_s, pidPath, u"--verb"_s, u"4"_s});
            QVERIFY2(openvpn.waitForStarted(10000), qPrintable(where));
            // Past the dump; then, for a profile that names the lab server, until the tunnel is up.
            const bool toServer = namesLabServer(reading);
            QElapsedTimer waited;
            waited.start();
            bool done = false;
            while (!done && waited.elapsed() < (toServer ? 4000 : 1500)) {
                if (openvpn.waitForFinished(20))
                    break;
                const QByteArray log = readAll(logPath);
                done = toServer ? log.contains("Initialization Sequence Completed")
                                : log.contains("Current Parameter Settings") && log.contains("library versions");
            }
            if (openvpn.state() != QProcess::NotRunning) {
                openvpn.terminate();
                if (!openvpn.waitForFinished(5000)) {
                    openvpn.kill();
                    openvpn.waitForFinished(5000);
                }
            }
            const QByteArray log = readAll(logPath);
            dumped += log.contains("Current Parameter Settings") ? 1 : 0;
            connected += log.contains("Initialization Sequence Completed") ? 1 : 0;
            const QStringList findings = findingsInLog(log);
            QVERIFY2(findings.isEmpty(), qPrintable(where + u"\n--- found:\n"_s + findings.join(u'\n')));
            const QStringList left = QDir(trap).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            QVERIFY2(left.isEmpty(), qPrintable(where + u"\n--- in the trap: "_s + left.join(u' ')));
        }
        qInfo("%d profiles: %d accepted, %d started by the helper, %d option dumps, %d tunnels up, %lld s", profiles,
              accepted, startedByHelper, dumped, connected, elapsed.elapsed() / 1000);
        // The run means something only when OpenVPN read the accepted profiles and some connected.
        if (profiles >= 50) {
            QVERIFY(dumped > 0);
            QVERIFY(connected > 0);
            QVERIFY(startedByHelper > 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestProfileProperty)
#include "test_profile_property.moc"
