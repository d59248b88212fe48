// Property test against OpenVPN 2.6 in the lab's namespaces: generated profiles mix
// allowed and dangerous directives with quotes, leading "--", comments, CR, long lines, NUL
// bytes, inline and <connection> blocks. Every profile the client accepts is written as the
// engine writes it and run with the engine's command line (plus a verbosity that prints the
// option dump). The dump must show no script, plugin, management socket, device node, key file,
// proxy or bound local port, and the trap folder every dangerous directive points into must stay empty. Profiles
// that name the lab server's address connect to it, so an `up` that slipped through would run.
// Every profile goes to the root helper too, as one of the client's uids: one it would not send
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

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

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
// Profiles run in a few workers at once: each profile waits on OpenVPN far more than on the
// CPU. A worker has its own helper caller (the helper runs one tunnel per uid), its own trap
// folder, so a file there names the profile that made it, and its own generator.
struct PropertyCounts {
    int accepted = 0;
    int dumped = 0;
    int connected = 0;
    int startedByHelper = 0;

    PropertyCounts& operator+=(const PropertyCounts& other)
    {
        accepted += other.accepted;
        dumped += other.dumped;
        connected += other.connected;
        startedByHelper += other.startedByHelper;
        return *this;
    }
};

class PropertyWorker {
public:
    PropertyWorker(const TunnelLab& lab, uint helperCaller, quint32 seed)
        : m_lab(lab)
        , m_caller(helperCaller)
        , m_seed(seed)
        , m_trap(lab.dir() + u"/trap-"_s + QString::number(helperCaller))
        , m_work(lab.dir() + u"/property-"_s + QString::number(helperCaller))
        , m_generator(seed, m_trap.toUtf8(), TunnelLab::serverAddress().toUtf8(), lab.clientProfile().toUtf8())
    {
    }

    // Runs `profiles` profiles, or fewer once `stop` is set; the first fault, empty when none.
    QString run(int profiles, const std::atomic_bool& stop)
    {
        if (!QDir().mkpath(m_trap) || !QDir().mkpath(m_work))
            return u"cannot make "_s + m_work;
        if (!writeAll(authPath(), (TunnelLab::username() + u'\n' + TunnelLab::password() + u'\n').toUtf8()))
            return u"cannot write "_s + authPath();
        if (const int status = helper(u"stop"_s).status; status != 0)
            return u"helper stop before the run: status %1"_s.arg(status);
        for (int i = 0; i < profiles && !stop; ++i) {
            if (QString fault = runOne(i, m_generator.next()); !fault.isEmpty())
                return fault;
        }
        return {};
    }

    const PropertyCounts& counts() const { return m_counts; }

private:
    QString authPath() const { return m_work + u"/tolvarin-property.auth"_s; }

    HelperRun helper(const QString& verb, const QByteArray& profile = {}) const
    {
        return runHelperProcess({u"ip"_s, u"netns"_s, u"exec"_s, m_lab.clientNamespace()},
                                {verb, u"--uid"_s, QString::number(m_caller)},
                                verb == u"start"_s ? helperStartInput(profile, TunnelLab::username().toUtf8(),
                                                                      TunnelLab::password().toUtf8())
                                                   : QByteArray());
    }

    QString runOne(int index, const QByteArray& generated)
    {
        const QString profileName = u"profile %1 of worker %2 (seed %3)"_s.arg(index).arg(m_caller).arg(m_seed);
        const CheckedProfile checked = checkProfile(QString::fromUtf8(generated));
        if (checked.refused || checked.text != generated) {
            const QString before = helperRunDirectoryState(m_caller);
            const HelperRun run = helper(u"start"_s, generated);
            if (run.status != 66)
                return u"helper status %1 (%2) for %3:\n%4"_s.arg(run.status)
                    .arg(QString::fromUtf8(run.errorOutput), profileName, QString::fromUtf8(generated));
            if (helperRunDirectoryState(m_caller) != before)
                return u"a refused start changed the run folder, %1:\n%2"_s.arg(profileName,
                                                                                QString::fromUtf8(generated));
        }
        if (checked.refused)
            return {};
        ++m_counts.accepted;
        // The checked text, as the client sends it: written as it is, or OpenVPN's own refusal.
        const HelperRun run = helper(u"start"_s, checked.text);
        const QString runDir = helperRunDirectory(m_caller);
        if (run.status != 0 && run.status != 71)
            return u"helper status %1 (%2) for the checked %3"_s.arg(run.status)
                .arg(QString::fromUtf8(run.errorOutput), profileName);
        if (run.status == 0) {
            ++m_counts.startedByHelper;
            if (readAll(runDir + u"/tunnel.ovpn"_s) != checked.text)
                return u"the helper wrote other than the checked %1"_s.arg(profileName);
        }
        if (const int status = helper(u"stop"_s).status; status != 0)
            return u"helper stop after %1: status %2"_s.arg(profileName).arg(status);
        if (QFile::exists(runDir + u"/tunnel.ovpn"_s))
            return u"the helper's stop left tunnel.ovpn after %1"_s.arg(profileName);

        const QByteArray config = buildConfigFile(authPath(), QString::fromUtf8(checked.text)).toUtf8();
        const QString where = u"%1:\n%2\n--- as written:\n%3"_s.arg(profileName, QString::fromUtf8(generated),
                                                                     QString::fromUtf8(config));
        const OpenVpnReading reading = OpenVpnReader::read(config);
        if (!disallowedOptions(reading, authPath().toUtf8()).isEmpty())
            return u"disallowed options in "_s + where;

        const QString configPath = m_work + u"/tolvarin-property.ovpn"_s;
        const QString logPath = m_work + u"/tolvarin-property.log"_s;
        const QString pidPath = m_work + u"/tolvarin-property.pid"_s;
        QFile::remove(logPath);
        if (!writeAll(configPath, config))
            return u"cannot write "_s + configPath;
        QProcess openvpn;
        // The engine's command line; the last --verb prints the option dump.
        openvpn.start(m_lab.wrapperPath(),
                      {u"--log"_s, logPath, u"--config"_s, configPath, u"--script-security"_s, u"1"_s, u"--verb"_s,
                       u"3"_s, u"--writepid"_s, pidPath, u"--verb"_s, u"4"_s});
        if (!openvpn.waitForStarted(10000))
            return u"openvpn did not start for "_s + where;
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
        m_counts.dumped += log.contains("Current Parameter Settings") ? 1 : 0;
        m_counts.connected += log.contains("Initialization Sequence Completed") ? 1 : 0;
        if (const QStringList findings = findingsInLog(log); !findings.isEmpty())
            return where + u"\n--- found:\n"_s + findings.join(u'\n');
        const QStringList left = QDir(m_trap).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (!left.isEmpty())
            return where + u"\n--- in the trap: "_s + left.join(u' ');
        return {};
    }

    const TunnelLab& m_lab;
    const uint m_caller;
    const quint32 m_seed;
    const QString m_trap;
    const QString m_work;
    ProfileGenerator m_generator;
    PropertyCounts m_counts;
};
} // namespace

class TestProfileProperty : public QObject {
    Q_OBJECT
private:
    // The client's uids the workers call the helper as (uucp, news, www-data, backup).
    static constexpr std::array<uint, 4> helperCallers{10, 9, 33, 34};
    StartedTunnelLab m_started;
    TunnelLab* m_lab = nullptr;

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
        qInfo("seed %u, %d profiles in %zu workers", seed, profiles, helperCallers.size());

        std::vector<std::unique_ptr<PropertyWorker>> workers;
        for (std::size_t w = 0; w < helperCallers.size(); ++w)
            workers.push_back(std::make_unique<PropertyWorker>(*m_lab, helperCallers.at(w), seed + quint32(w)));
        std::vector<QString> faults(workers.size());
        std::atomic_bool stop = false;
        QElapsedTimer elapsed;
        elapsed.start();
        {
            std::vector<std::jthread> threads;
            for (std::size_t w = 0; w < workers.size(); ++w) {
                const int share = profiles / int(workers.size()) + (int(w) < profiles % int(workers.size()) ? 1 : 0);
                threads.emplace_back([&, w, share] {
                    faults[w] = workers[w]->run(share, stop);
                    if (!faults[w].isEmpty())
                        stop = true;
                });
            }
        }
        PropertyCounts counts;
        for (std::size_t w = 0; w < workers.size(); ++w) {
            QVERIFY2(faults[w].isEmpty(), qPrintable(faults[w]));
            counts += workers[w]->counts();
        }
        qInfo("%d profiles: %d accepted, %d started by the helper, %d option dumps, %d tunnels up, %lld s", profiles,
              counts.accepted, counts.startedByHelper, counts.dumped, counts.connected, elapsed.elapsed() / 1000);
        // The run means something only when OpenVPN read the accepted profiles and some connected.
        if (profiles >= 50) {
            QVERIFY(counts.dumped > 0);
            QVERIFY(counts.connected > 0);
            QVERIFY(counts.startedByHelper > 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestProfileProperty)
#include "test_profile_property.moc"
