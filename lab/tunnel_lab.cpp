/*
 * Builds a throwaway network of three namespaces with a real OpenVPN server on it, and takes it
 * down again. start() works in a fixed order, from the network and its resolver through keys,
 * credential check and client scripts to the server and the resolver inside the tunnel, because
 * later steps use files and addresses that earlier ones leave. The lab's folder is the shared
 * state: stop(), the server faults and the query counts find PID files and logs there by name.
 * External programs go through run(), and a failure travels up as false with a text.
 */
#include "tunnel_lab.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QString ip = u"/usr/sbin/ip"_s;
const QString openssl = u"/usr/bin/openssl"_s;
const QString openvpn = u"/usr/sbin/openvpn"_s;
const QString dnsmasq = u"/usr/sbin/dnsmasq"_s;
// The router's addresses towards the client and towards the server.
const QString routerClientSide = TunnelLab::routerClientSideAddress();
const QString routerServerSide = TunnelLab::routerServerSideAddress();
const QString clientAddress = TunnelLab::clientSideAddress();
// Interface names inside the lab's namespaces; the router's end of the client's link is the one cut.
const QString clientLink = TunnelLab::clientLinkName();
const QString routerClientLink = TunnelLab::routerClientLinkName();
const QString routerServerLink = u"to-server"_s;
const QString serverLink = u"wan0"_s;

// Replaces whatever the file held, which lets the credential check be rewritten while the server
// runs. A short write counts as a failure.
bool writeFile(const QString& path, const QByteArray& content, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        *error = path + u": "_s + file.errorString();
        return false;
    }
    return true;
}

// A file that is missing or unreadable reads as empty. Callers rely on that: pidIn() then gives 0,
// isLabDaemon() takes the process as ended, and startServer() keeps waiting for a log that is not
// there yet.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString commandOf(qint64 pid)
{
    return QString::fromUtf8(readFile(u"/proc/%1/comm"_s.arg(pid))).trimmed();
}

// Whether `pid` is one of the daemons the lab starts and still runs (a zombie has ended), so a
// stale PID file never aims a signal elsewhere.
bool isLabDaemon(qint64 pid)
{
    const QString command = commandOf(pid);
    const QByteArray stat = readFile(u"/proc/%1/stat"_s.arg(pid));
    // The process name stands in parentheses and may itself hold spaces or a parenthesis, so the
    // state letter is looked for after the last one: in "12 (a) b) Z 1" it is the Z, two
    // characters past the last ")". An empty stat gives -1, which counts as ended.
    const qsizetype close = stat.lastIndexOf(')');
    const bool ended = close < 0 || stat.mid(close + 2, 1) == "Z";
    return !ended && (command == u"openvpn"_s || command == u"dnsmasq"_s);
}

qint64 pidIn(const QString& path)
{
    bool ok = false;
    // "1234\n" gives 1234, while empty text, other words and negative numbers give 0. Callers must
    // treat 0 as no process, since kill() with zero or a negative number signals a whole process
    // group.
    const qint64 pid = QString::fromUtf8(readFile(path)).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}
} // namespace

QString TunnelLab::unavailableReason()
{
    if (geteuid() != 0)
        return u"needs root to make a network namespace and tun devices"_s;
    if (!QFileInfo::exists(u"/dev/net/tun"_s))
        return u"/dev/net/tun is missing"_s;
    for (const QString& program : {ip, openssl, openvpn, dnsmasq}) {
        if (!QFileInfo(program).isExecutable())
            return program + u" is missing (scripts/install-deps.sh installs it)"_s;
    }
    return {};
}

TunnelLab::TunnelLab(const QString& stateDir)
{
    // The process ID separates programs that share the folder, and the random part separates labs
    // within one program. It is padded to eight hex digits, as in run-4321-0000beef.
    m_dir = QDir(stateDir).filePath(u"run-%1-%2"_s.arg(QCoreApplication::applicationPid())
                                        .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0')));
    // Namespace names are shared by the whole machine, not by folder, so they get a random part of
    // their own: 24 bits, which is at most six hex digits.
    m_namespacePrefix = u"tolvarin-lab-%1-%2"_s.arg(QCoreApplication::applicationPid())
                            .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QChar(u'0'));
}

TunnelLab::~TunnelLab()
{
    stop();
}

bool TunnelLab::run(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.start(program, arguments);
    // The wait is false both when the program never started and when it is still running after 30
    // seconds; in the second case the QProcess destructor kills it. For a program that puts itself
    // in the background, success means only that its foreground process ended well, so readiness
    // may need a check of its own, as in startServer().
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + u' ' + arguments.join(u' ') + u": "_s +
                 QString::fromUtf8(process.readAllStandardError()).trimmed() + process.errorString();
        return false;
    }
    return true;
}

QString TunnelLab::wrapperPath() const
{
    return m_dir + u"/bin/openvpn"_s;
}

QString TunnelLab::inClientPath() const
{
    return m_dir + u"/bin/in-client"_s;
}

bool TunnelLab::start(QString* error, QString* skipReason)
{
    if (!QDir().mkpath(m_dir + u"/bin"_s)) {
        *error = u"cannot create "_s + m_dir;
        return false;
    }
    // Named before they exist, so the clean-up fixture finds them even if this run dies half-way.
    const QStringList namespaces{clientNamespace(), networkNamespace(), serverNamespace()};
    if (!writeFile(m_dir + u"/netns"_s, (namespaces.join(u'\n') + u'\n').toUtf8(), error))
        return false;
    if (!makeNetwork(error, skipReason) || !startResolver(error) || !makeKeys(error))
        return false;

    // The server's configuration names the check script, so the script is written before the
    // server starts.
    if (!acceptOnly(username(), password(), error))
        return false;
    // The first script has OpenVPN built in, so its arguments are OpenVPN's own. The second has no
    // program, so its first argument is the command to run.
    if (!writeClientScript(wrapperPath(), openvpn.toUtf8(), error) || !writeClientScript(inClientPath(), {}, error))
        return false;

    const QByteArray d = m_dir.toUtf8();
    const QByteArray pushedDns = "push \"dhcp-option DNS " + serverTunnelAddress().toUtf8() +
                                 "\"\npush \"dhcp-option DOMAIN " + tunnelDomain().toUtf8() + "\"\n";
    // Every client of a lab holds the one client certificate; a device does not push out another.
    return startServer(u"server"_s, serverPort, "10.89.0.0",
                       "cert \"" + d + "/server.crt\"\nkey \"" + d + "/server.key\"\nduplicate-cn\n" + pushedDns,
                       error) &&
           startTunnelResolver(error);
}

int TunnelLab::queriesFor(LabResolver resolver, const QString& name) const
{
    const QString log = file(resolver == LabResolver::localNetwork ? u"resolver.log"_s : u"tunnel-resolver.log"_s);
    const QByteArray asked = "] " + name.toUtf8() + " from ";
    int count = 0;
    for (const QByteArray& line : readFile(log).split('\n'))
        count += line.contains(": query[") && line.contains(asked) ? 1 : 0;
    return count;
}

bool TunnelLab::makeNetwork(QString* error, QString* skipReason)
{
    for (const QString& name : {clientNamespace(), networkNamespace(), serverNamespace()}) {
        QString why;
        if (!run(ip, {u"netns"_s, u"add"_s, name}, &why)) {
            *skipReason = u"cannot make a network namespace: "_s + why;
            return false;
        }
        // Noted as soon as it is made, so that when the second or third fails, stop() still
        // deletes the ones before it.
        m_namespacesMade.append(name);
    }
    // Every command names its namespace: none runs in the host's, and each veth is made with
    // both ends inside the lab.
    auto in = [this](const QString& name, const QStringList& arguments, QString* failure) {
        return run(ip, QStringList{u"-n"_s, name} + arguments, failure);
    };
    auto address = [&](const QString& name, const QString& link, const QString& cidr) {
        return in(name, {u"addr"_s, u"add"_s, cidr, u"dev"_s, link}, error);
    };
    auto up = [&](const QString& name, const QString& link) {
        return in(name, {u"link"_s, u"set"_s, link, u"up"_s}, error);
    };
    auto defaultRoute = [&](const QString& name, const QString& via) {
        return in(name, {u"route"_s, u"add"_s, u"default"_s, u"via"_s, via}, error);
    };
    // The peer is created directly in the other namespace, so no end has to be moved there
    // afterwards.
    auto veth = [&](const QString& routerEnd, const QString& otherEnd, const QString& otherNamespace) {
        return in(networkNamespace(),
                  {u"link"_s, u"add"_s, routerEnd, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, otherEnd, u"netns"_s,
                   otherNamespace},
                  error);
    };
    return up(clientNamespace(), u"lo"_s) && up(networkNamespace(), u"lo"_s) && up(serverNamespace(), u"lo"_s) &&
           veth(routerClientLink, clientLink, clientNamespace()) &&
           veth(routerServerLink, serverLink, serverNamespace()) &&
           address(clientNamespace(), clientLink, clientAddress + u"/24"_s) &&
           address(networkNamespace(), routerClientLink, routerClientSide + u"/24"_s) &&
           address(networkNamespace(), routerServerLink, routerServerSide + u"/24"_s) &&
           address(serverNamespace(), serverLink, serverAddress() + u"/24"_s) && up(clientNamespace(), clientLink) &&
           up(networkNamespace(), routerClientLink) && up(networkNamespace(), routerServerLink) &&
           up(serverNamespace(), serverLink) && defaultRoute(clientNamespace(), routerClientSide) &&
           defaultRoute(serverNamespace(), routerServerSide) &&
           run(ip,
               {u"netns"_s, u"exec"_s, networkNamespace(), u"/usr/sbin/sysctl"_s, u"-qw"_s, u"net.ipv4.ip_forward=1"_s},
               error);
}

// The resolv.conf written here is for the client: writeClientScript() mounts it over
// /etc/resolv.conf. The resolver itself reads neither that file nor the host's configuration and
// hosts file, so its answers do not depend on the machine.
bool TunnelLab::startResolver(QString* error)
{
    // It answers the server's name and nothing else; it daemonises once it listens.
    return writeFile(file(u"resolv.conf"_s), "nameserver " + routerClientSide.toUtf8() + '\n', error) &&
           run(ip,
               {u"netns"_s, u"exec"_s, networkNamespace(), dnsmasq, u"--conf-file=/dev/null"_s, u"--no-resolv"_s,
                u"--no-hosts"_s, u"--bind-interfaces"_s, u"--listen-address="_s + routerClientSide,
                u"--address=/"_s + serverName() + u'/' + serverAddress(), u"--log-queries"_s,
                u"--pid-file="_s + file(u"resolver.pid"_s), u"--log-facility="_s + file(u"resolver.log"_s)},
               error);
}

// It keeps a log apart from the router's resolver, which is how queriesFor() tells a lookup sent
// through the tunnel from one sent to the local network.
bool TunnelLab::startTunnelResolver(QString* error)
{
    // On the server's tunnel address, up since the server is; it answers the names of
    // tunnelDomain() with that address.
    return run(ip,
               {u"netns"_s, u"exec"_s, serverNamespace(), dnsmasq, u"--conf-file=/dev/null"_s, u"--no-resolv"_s,
                u"--no-hosts"_s, u"--bind-interfaces"_s, u"--listen-address="_s + serverTunnelAddress(),
                u"--address=/"_s + tunnelDomain() + u'/' + serverTunnelAddress(), u"--log-queries"_s,
                u"--pid-file="_s + file(u"tunnel-resolver.pid"_s),
                u"--log-facility="_s + file(u"tunnel-resolver.log"_s)},
               error);
}

// The inner shell gets the resolv.conf path as $0 and the command as "$@", so arguments with
// spaces survive. With no program, "in-client id -u" runs "id -u" in the client namespace. The
// command runs only if the mount worked, so it cannot fall back on the host's resolver. Each stage
// uses exec, so the command keeps the PID the caller started and gets signals sent to it.
bool TunnelLab::writeClientScript(const QString& path, const QByteArray& program, QString* error) const
{
    // `ip netns exec` gives the command a mount namespace of its own, so the bind mount stays there.
    const QByteArray script = "#!/bin/sh\nexec " + ip.toUtf8() + " netns exec '" + clientNamespace().toUtf8() +
                              "' /bin/sh -c 'mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"' '" +
                              file(u"resolv.conf"_s).toUtf8() + "' " + (program.isEmpty() ? "" : program + ' ') +
                              "\"$@\"\n";
    if (!writeFile(path, script, error))
        return false;
    // The scripts are started as programs in their own right, so they need the execute bit, which
    // a newly written file lacks.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

// The router's end keeps its address while down, and the kernel puts back the route of its
// directly connected network when it comes up. The router has no other routes, so setting the link
// up is enough to restore it.
bool TunnelLab::setClientLink(const QString& state, QString* error)
{
    return run(ip, {u"-n"_s, networkNamespace(), u"link"_s, u"set"_s, routerClientLink, state}, error);
}

bool TunnelLab::cutClientLink(QString* error)
{
    return setClientLink(u"down"_s, error);
}

bool TunnelLab::restoreClientLink(QString* error)
{
    return setClientLink(u"up"_s, error);
}

bool TunnelLab::signalServer(int signal, QString* error)
{
    // Only the main server's PID file is read, so an impostor is never paused in its place. The
    // name check refuses a PID that has since passed to another program.
    const qint64 pid = pidIn(file(u"server.pid"_s));
    if (pid == 0 || commandOf(pid) != u"openvpn"_s) {
        *error = u"the lab's server is not running"_s;
        return false;
    }
    if (::kill(pid_t(pid), signal) != 0) {
        *error = u"cannot signal the lab's server: "_s + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    return true;
}

bool TunnelLab::pauseServer(QString* error)
{
    return signalServer(SIGSTOP, error);
}

bool TunnelLab::resumeServer(QString* error)
{
    return signalServer(SIGCONT, error);
}

// `test` is the script's last command, so its exit status is the verdict: zero accepts the login.
// OpenVPN runs the script anew for each check, so rewriting it changes what a running server
// accepts without a restart.
bool TunnelLab::writeVerifier(const QByteArray& test, QString* error)
{
    // OpenVPN hands the script a file with the username on line 1 and the password on line 2.
    const QString path = m_dir + u"/verify.sh"_s;
    if (!writeFile(path, "#!/bin/sh\nuser=$(sed -n 1p \"$1\")\npass=$(sed -n 2p \"$1\")\n" + test + "\n", error))
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool TunnelLab::acceptOnly(const QString& user, const QString& pass, QString* error)
{
    // Makes one shell word of any text. A single quote cannot stand inside single quotes, so it
    // closes them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
    auto quoted = [](const QString& text) {
        return "'" + text.toUtf8().replace("'", "'\\''") + "'";
    };
    return writeVerifier("[ \"$user\" = " + quoted(user) + " ] && [ \"$pass\" = " + quoted(pass) + " ]", error);
}

bool TunnelLab::acceptAny(QString* error)
{
    return writeVerifier("[ -n \"$user\" ] && [ -n \"$pass\" ]", error);
}

bool TunnelLab::makeKeys(QString* error)
{
    // makeCertificate() picks one of these sections by its role, so the file comes before any
    // certificate. The serverAuth usage is what "remote-cert-tls server" in the client's profile
    // demands of the server.
    if (!writeFile(m_dir + u"/ext.cnf"_s,
                   "[server]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                   "extendedKeyUsage=serverAuth\n"
                   "[client]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                   "extendedKeyUsage=clientAuth\n",
                   error))
        return false;
    // The authority comes first, because its key and certificate sign the other two.
    return makeAuthority(u"ca"_s, u"tolvarin-lab-ca"_s, error) &&
           makeCertificate(u"server"_s, u"ca"_s, u"server"_s, error) &&
           makeCertificate(u"client"_s, u"ca"_s, u"client"_s, error);
}

// An elliptic-curve key is quick to make, and it lets the server run with "dh none", without a
// file of Diffie-Hellman parameters.
bool TunnelLab::makeKey(const QString& name, QString* error) const
{
    return run(
        openssl,
        {u"ecparam"_s, u"-name"_s, u"prime256v1"_s, u"-genkey"_s, u"-noout"_s, u"-out"_s, file(name + u".key"_s)},
        error);
}

// The certificate is signed with its own key and lasts two days, as do those it signs, which is
// ample for a run.
bool TunnelLab::makeAuthority(const QString& name, const QString& commonName, QString* error) const
{
    return makeKey(name, error) && run(openssl,
                                       {u"req"_s, u"-new"_s, u"-x509"_s, u"-key"_s, file(name + u".key"_s), u"-out"_s,
                                        file(name + u".crt"_s), u"-days"_s, u"2"_s, u"-subj"_s, u"/CN="_s + commonName},
                                       error);
}

// The name serves both the files and the subject: "server" gives server.key, server.csr,
// server.crt and the common name lab-server. The authority's files must already exist, and `role`
// must be a section of ext.cnf.
bool TunnelLab::makeCertificate(const QString& name, const QString& authority, const QString& role,
                                QString* error) const
{
    return makeKey(name, error) &&
           run(openssl,
               {u"req"_s, u"-new"_s, u"-key"_s, file(name + u".key"_s), u"-out"_s, file(name + u".csr"_s), u"-subj"_s,
                u"/CN=lab-"_s + name},
               error) &&
           run(openssl,
               {u"x509"_s, u"-req"_s, u"-in"_s, file(name + u".csr"_s), u"-CA"_s, file(authority + u".crt"_s),
                u"-CAkey"_s, file(authority + u".key"_s), u"-CAcreateserial"_s, u"-out"_s, file(name + u".crt"_s),
                u"-days"_s, u"2"_s, u"-extfile"_s, file(u"ext.cnf"_s), u"-extensions"_s, role},
               error);
}

bool TunnelLab::startServer(const QString& name, int port, const QByteArray& subnet, const QByteArray& extraLines,
                            QString* error)
{
    const QByteArray d = m_dir.toUtf8();
    // `extraLines` must end with a newline, because "dh none" follows it directly. "keepalive 1 5"
    // sends a ping each second and has a client give up a silent server after five, so a cut link
    // or a paused server shows within seconds. Script security 2 is the level at which OpenVPN may
    // run the check script.
    const QByteArray config =
        "dev tun\nproto udp\nlocal " + serverAddress().toUtf8() + "\nport " + QByteArray::number(port) +
        "\ntopology subnet\nserver " + subnet + " 255.255.255.0\nca \"" + d + "/ca.crt\"\n" + extraLines +
        "dh none\nscript-security 2\nauth-user-pass-verify \"" + d + "/verify.sh\" via-file\nkeepalive 1 5\nverb 3\n";
    const QString configPath = file(name + u".conf"_s);
    if (!writeFile(configPath, config, error))
        return false;
    const QString log = file(name + u".log"_s);
    if (!run(ip,
             {u"netns"_s, u"exec"_s, serverNamespace(), openvpn, u"--log"_s, log, u"--config"_s, configPath,
              u"--writepid"_s, file(name + u".pid"_s), u"--daemon"_s},
             error))
        return false;
    QElapsedTimer waited;
    waited.start();
    // The command returns once OpenVPN is in the background, which does not yet mean that it
    // serves. The log line does, so it is polled every 20 ms for up to 15 seconds, and on a
    // timeout the whole log becomes the error text.
    while (!readFile(log).contains("Initialization Sequence Completed")) {
        if (waited.elapsed() > 15000) {
            *error = u"the lab's "_s + name + u" did not come up: "_s + QString::fromUtf8(readFile(log));
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// Needs a lab that has started, as it reuses ext.cnf, ca.crt and the check script. Its own port
// and subnet let it run beside the main server. Its certificate has the proper server role, so the
// authority is the one thing a client finds wrong. That authority's name is the very line
// startServer() waits for, so those words can appear in a client's log though no tunnel came up.
bool TunnelLab::startImpostor(QString* error)
{
    // The chain is sent along, so the client's refusal names the authority's subject.
    const QByteArray d = m_dir.toUtf8();
    return makeAuthority(u"impostor-ca"_s, u"Initialization Sequence Completed"_s, error) &&
           makeCertificate(u"impostor"_s, u"impostor-ca"_s, u"server"_s, error) &&
           startServer(u"impostor"_s, impostorPort, "10.90.0.0",
                       "cert \"" + d + "/impostor.crt\"\nkey \"" + d + "/impostor.key\"\nextra-certs \"" + d +
                           "/impostor-ca.crt\"\n",
                       error);
}

QString TunnelLab::file(const QString& name) const
{
    return m_dir + u'/' + name;
}

// Call it after start(), which makes the keys; before that the blocks would be empty. The
// authority in it is the main one whatever the port, so a profile for impostorPort leads to a
// server that the client refuses.
QString TunnelLab::clientProfile(int port) const
{
    auto inlined = [this](const char* tag, const QString& name) {
        return u"<%1>\n"_s.arg(QLatin1StringView(tag)) + QString::fromUtf8(readFile(m_dir + u'/' + name)).trimmed() +
               u"\n</%1>\n"_s.arg(QLatin1StringView(tag));
    };
    return u"client\ndev tun\nproto udp\nremote %1 %2\nnobind\nremote-cert-tls server\n"
           "auth-user-pass\nverb 3\n"_s.arg(serverAddress())
               .arg(port) +
           inlined("ca", u"ca.crt"_s) + inlined("cert", u"client.crt"_s) + inlined("key", u"client.key"_s);
}

void TunnelLab::stop()
{
    // The folder is removed at the end, so a second call, such as the destructor's after an
    // explicit stop(), does nothing.
    if (m_dir.isEmpty() || !QFileInfo::exists(m_dir))
        return;
    // Daemons by PID, only when they are the lab's; a paused one is woken to take the signal.
    QList<qint64> stopped;
    QDirIterator it(m_dir, {u"*.pid"_s}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const qint64 pid = pidIn(it.next());
        // SIGTERM goes first, while a paused server is still frozen: it stays pending and is there
        // when SIGCONT wakes it. For a daemon that is running, SIGCONT changes nothing.
        if (pid > 0 && isLabDaemon(pid)) {
            ::kill(pid_t(pid), SIGTERM);
            ::kill(pid_t(pid), SIGCONT);
            stopped.append(pid);
        }
    }
    QElapsedTimer waited;
    waited.start();
    // The five seconds are shared, not given to each: if the first daemon takes four, one second
    // is left for the rest. After that the clean-up goes on regardless.
    for (const qint64 pid : std::as_const(stopped)) {
        while (isLabDaemon(pid) && waited.elapsed() < 5000)
            QThread::msleep(20);
    }
    // This follows the daemons' end because a process still inside keeps a namespace alive after
    // its name is deleted. The veth pairs go with the namespaces. Failures are ignored so that one
    // of them does not hold up the rest.
    for (const QString& name : std::as_const(m_namespacesMade)) {
        QString ignored;
        run(ip, {u"netns"_s, u"del"_s, name}, &ignored);
    }
    m_namespacesMade.clear();
    // Last, since the PID files and the list of namespaces are what an outside clean-up needs if
    // this run dies before getting here.
    QDir(m_dir).removeRecursively();
}

StartedTunnelLab startTunnelLab()
{
    StartedTunnelLab started;
    started.skip = TunnelLab::unavailableReason();
    // `lab` is still null here, so callers look at `skip` before using it.
    if (!started.skip.isEmpty())
        return started;
    QString stateDir = qEnvironmentVariable("TOLVARIN_TUNNEL_LAB_DIR");
    if (stateDir.isEmpty()) {
        // The temporary folder must outlive the lab in it. Members are destroyed in reverse order
        // of declaration, so `lab` stops before `fallbackDir` is removed.
        started.fallbackDir = std::make_unique<QTemporaryDir>();
        stateDir = started.fallbackDir->path();
    }
    started.lab = std::make_unique<TunnelLab>(stateDir);
    // The result is not needed, as the two texts carry it. A lab that failed half-way is still
    // returned, and its destructor clears up what had been made.
    started.lab->start(&started.error, &started.skip);
    return started;
}
