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
const QString ip = QStringLiteral("/usr/sbin/ip");
const QString openssl = QStringLiteral("/usr/bin/openssl");
const QString openvpn = QStringLiteral("/usr/sbin/openvpn");
const QString dnsmasq = QStringLiteral("/usr/sbin/dnsmasq");
// The router's addresses towards the client and towards the server.
const QString routerClientSide = QStringLiteral("10.88.1.1");
const QString routerServerSide = QStringLiteral("10.88.2.1");
const QString clientAddress = QStringLiteral("10.88.1.2");
// Interface names inside the lab's namespaces; the router's end of the client's link is the one cut.
const QString clientLink = QStringLiteral("lan0");
const QString routerClientLink = QStringLiteral("to-client");
const QString routerServerLink = QStringLiteral("to-server");
const QString serverLink = QStringLiteral("wan0");

bool writeFile(const QString& path, const QByteArray& content, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString commandOf(qint64 pid)
{
    return QString::fromUtf8(readFile(QStringLiteral("/proc/%1/comm").arg(pid))).trimmed();
}

// Whether `pid` is one of the daemons the lab starts and still runs (a zombie has ended), so a
// stale PID file never aims a signal elsewhere.
bool isLabDaemon(qint64 pid)
{
    const QString command = commandOf(pid);
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    const bool ended = close < 0 || stat.mid(close + 2, 1) == "Z";
    return !ended && (command == QStringLiteral("openvpn") || command == QStringLiteral("dnsmasq"));
}

qint64 pidIn(const QString& path)
{
    bool ok = false;
    const qint64 pid = QString::fromUtf8(readFile(path)).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}
} // namespace

QString TunnelLab::unavailableReason()
{
    if (geteuid() != 0)
        return QStringLiteral("needs root to make a network namespace and tun devices");
    if (!QFileInfo::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("/dev/net/tun is missing");
    for (const QString& program : {ip, openssl, openvpn, dnsmasq}) {
        if (!QFileInfo(program).isExecutable())
            return program + QStringLiteral(" is missing (scripts/install-deps.sh installs it)");
    }
    return {};
}

TunnelLab::TunnelLab(const QString& stateDir)
{
    m_dir = QDir(stateDir).filePath(QStringLiteral("run-%1-%2")
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0')));
    m_namespacePrefix = QStringLiteral("tolvarin-lab-%1-%2")
                            .arg(QCoreApplication::applicationPid())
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
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + u' ' + arguments.join(u' ') + QStringLiteral(": ") +
                 QString::fromUtf8(process.readAllStandardError()).trimmed() + process.errorString();
        return false;
    }
    return true;
}

QString TunnelLab::wrapperPath() const
{
    return m_dir + QStringLiteral("/bin/openvpn");
}

QString TunnelLab::inClientPath() const
{
    return m_dir + QStringLiteral("/bin/in-client");
}

bool TunnelLab::start(QString* error, QString* skipReason)
{
    if (!QDir().mkpath(m_dir + QStringLiteral("/bin"))) {
        *error = QStringLiteral("cannot create ") + m_dir;
        return false;
    }
    // Named before they exist, so the clean-up fixture finds them even if this run dies half-way.
    const QStringList namespaces{clientNamespace(), networkNamespace(), serverNamespace()};
    if (!writeFile(m_dir + QStringLiteral("/netns"), (namespaces.join(u'\n') + u'\n').toUtf8(), error))
        return false;
    if (!makeNetwork(error, skipReason) || !startResolver(error) || !makeKeys(error))
        return false;

    if (!acceptOnly(username(), password(), error))
        return false;
    if (!writeClientScript(wrapperPath(), openvpn.toUtf8(), error) || !writeClientScript(inClientPath(), {}, error))
        return false;

    const QByteArray d = m_dir.toUtf8();
    return startServer(QStringLiteral("server"), serverPort, "10.89.0.0",
                       "cert \"" + d + "/server.crt\"\nkey \"" + d + "/server.key\"\n", error);
}

bool TunnelLab::makeNetwork(QString* error, QString* skipReason)
{
    for (const QString& name : {clientNamespace(), networkNamespace(), serverNamespace()}) {
        QString why;
        if (!run(ip, {QStringLiteral("netns"), QStringLiteral("add"), name}, &why)) {
            *skipReason = QStringLiteral("cannot make a network namespace: ") + why;
            return false;
        }
        m_namespacesMade.append(name);
    }
    // Every command names its namespace: none runs in the host's, and each veth is made with
    // both ends inside the lab.
    auto in = [this](const QString& name, const QStringList& arguments, QString* failure) {
        return run(ip, QStringList{QStringLiteral("-n"), name} + arguments, failure);
    };
    auto address = [&](const QString& name, const QString& link, const QString& cidr) {
        return in(name, {QStringLiteral("addr"), QStringLiteral("add"), cidr, QStringLiteral("dev"), link}, error);
    };
    auto up = [&](const QString& name, const QString& link) {
        return in(name, {QStringLiteral("link"), QStringLiteral("set"), link, QStringLiteral("up")}, error);
    };
    auto defaultRoute = [&](const QString& name, const QString& via) {
        return in(
            name,
            {QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("via"), via},
            error);
    };
    auto veth = [&](const QString& routerEnd, const QString& otherEnd, const QString& otherNamespace) {
        return in(networkNamespace(),
                  {QStringLiteral("link"), QStringLiteral("add"), routerEnd, QStringLiteral("type"),
                   QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), otherEnd,
                   QStringLiteral("netns"), otherNamespace},
                  error);
    };
    return up(clientNamespace(), QStringLiteral("lo")) && up(networkNamespace(), QStringLiteral("lo")) &&
           up(serverNamespace(), QStringLiteral("lo")) && veth(routerClientLink, clientLink, clientNamespace()) &&
           veth(routerServerLink, serverLink, serverNamespace()) &&
           address(clientNamespace(), clientLink, clientAddress + u"/24"_s) &&
           address(networkNamespace(), routerClientLink, routerClientSide + u"/24"_s) &&
           address(networkNamespace(), routerServerLink, routerServerSide + u"/24"_s) &&
           address(serverNamespace(), serverLink, serverAddress() + u"/24"_s) && up(clientNamespace(), clientLink) &&
           up(networkNamespace(), routerClientLink) && up(networkNamespace(), routerServerLink) &&
           up(serverNamespace(), serverLink) && defaultRoute(clientNamespace(), routerClientSide) &&
           defaultRoute(serverNamespace(), routerServerSide) &&
           run(ip,
               {QStringLiteral("netns"), QStringLiteral("exec"), networkNamespace(), QStringLiteral("/usr/sbin/sysctl"),
                QStringLiteral("-qw"), QStringLiteral("net.ipv4.ip_forward=1")},
               error);
}

bool TunnelLab::startResolver(QString* error)
{
    // It answers the server's name and nothing else; it daemonises once it listens.
    return writeFile(file(u"resolv.conf"_s), "nameserver " + routerClientSide.toUtf8() + '\n', error) &&
           run(ip,
               {QStringLiteral("netns"), QStringLiteral("exec"), networkNamespace(), dnsmasq,
                QStringLiteral("--conf-file=/dev/null"), QStringLiteral("--no-resolv"), QStringLiteral("--no-hosts"),
                QStringLiteral("--bind-interfaces"), u"--listen-address="_s + routerClientSide,
                u"--address=/"_s + serverName() + u'/' + serverAddress(), u"--pid-file="_s + file(u"resolver.pid"_s),
                u"--log-facility="_s + file(u"resolver.log"_s)},
               error);
}

bool TunnelLab::writeClientScript(const QString& path, const QByteArray& program, QString* error) const
{
    // `ip netns exec` gives the command a mount namespace of its own, so the bind mount stays there.
    const QByteArray script = "#!/bin/sh\nexec " + ip.toUtf8() + " netns exec '" + clientNamespace().toUtf8() +
                              "' /bin/sh -c 'mount --bind \"$0\" /etc/resolv.conf && exec \"$@\"' '" +
                              file(u"resolv.conf"_s).toUtf8() + "' " + (program.isEmpty() ? "" : program + ' ') +
                              "\"$@\"\n";
    if (!writeFile(path, script, error))
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool TunnelLab::setClientLink(const QString& state, QString* error)
{
    return run(ip,
               {QStringLiteral("-n"), networkNamespace(), QStringLiteral("link"), QStringLiteral("set"),
                routerClientLink, state},
               error);
}

bool TunnelLab::cutClientLink(QString* error)
{
    return setClientLink(QStringLiteral("down"), error);
}

bool TunnelLab::restoreClientLink(QString* error)
{
    return setClientLink(QStringLiteral("up"), error);
}

bool TunnelLab::signalServer(int signal, QString* error)
{
    const qint64 pid = pidIn(file(u"server.pid"_s));
    if (pid == 0 || commandOf(pid) != QStringLiteral("openvpn")) {
        *error = QStringLiteral("the lab's server is not running");
        return false;
    }
    if (::kill(pid_t(pid), signal) != 0) {
        *error = QStringLiteral("cannot signal the lab's server: ") + QString::fromLocal8Bit(strerror(errno));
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

bool TunnelLab::writeVerifier(const QByteArray& test, QString* error)
{
    // OpenVPN hands the script a file with the username on line 1 and the password on line 2.
    const QString path = m_dir + QStringLiteral("/verify.sh");
    if (!writeFile(path, "#!/bin/sh\nuser=$(sed -n 1p \"$1\")\npass=$(sed -n 2p \"$1\")\n" + test + "\n", error))
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool TunnelLab::acceptOnly(const QString& user, const QString& pass, QString* error)
{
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
    if (!writeFile(m_dir + QStringLiteral("/ext.cnf"),
                   "[server]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                   "extendedKeyUsage=serverAuth\n"
                   "[client]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                   "extendedKeyUsage=clientAuth\n",
                   error))
        return false;
    return makeAuthority(QStringLiteral("ca"), QStringLiteral("tolvarin-lab-ca"), error) &&
           makeCertificate(QStringLiteral("server"), QStringLiteral("ca"), QStringLiteral("server"), error) &&
           makeCertificate(QStringLiteral("client"), QStringLiteral("ca"), QStringLiteral("client"), error);
}

bool TunnelLab::makeKey(const QString& name, QString* error) const
{
    return run(openssl,
               {QStringLiteral("ecparam"), QStringLiteral("-name"), QStringLiteral("prime256v1"),
                QStringLiteral("-genkey"), QStringLiteral("-noout"), QStringLiteral("-out"), file(name + u".key"_s)},
               error);
}

bool TunnelLab::makeAuthority(const QString& name, const QString& commonName, QString* error) const
{
    return makeKey(name, error) &&
           run(openssl,
               {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-x509"), QStringLiteral("-key"),
                file(name + u".key"_s), QStringLiteral("-out"), file(name + u".crt"_s), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-subj"), u"/CN="_s + commonName},
               error);
}

bool TunnelLab::makeCertificate(const QString& name, const QString& authority, const QString& role,
                                QString* error) const
{
    return makeKey(name, error) &&
           run(openssl,
               {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), file(name + u".key"_s),
                QStringLiteral("-out"), file(name + u".csr"_s), QStringLiteral("-subj"), u"/CN=lab-"_s + name},
               error) &&
           run(openssl,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), file(name + u".csr"_s),
                QStringLiteral("-CA"), file(authority + u".crt"_s), QStringLiteral("-CAkey"), file(authority + u".key"_s),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), file(name + u".crt"_s),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), file(u"ext.cnf"_s),
                QStringLiteral("-extensions"), role},
               error);
}

bool TunnelLab::startServer(const QString& name, int port, const QByteArray& subnet, const QByteArray& certificateLines,
                            QString* error)
{
    const QByteArray d = m_dir.toUtf8();
    const QByteArray config =
        "dev tun\nproto udp\nlocal " + serverAddress().toUtf8() + "\nport " + QByteArray::number(port) +
        "\ntopology subnet\nserver " + subnet + " 255.255.255.0\nca \"" + d + "/ca.crt\"\n" + certificateLines +
        "dh none\nscript-security 2\nauth-user-pass-verify \"" + d + "/verify.sh\" via-file\nkeepalive 1 5\nverb 3\n";
    const QString configPath = file(name + u".conf"_s);
    if (!writeFile(configPath, config, error))
        return false;
    const QString log = file(name + u".log"_s);
    if (!run(ip,
             {QStringLiteral("netns"), QStringLiteral("exec"), serverNamespace(), openvpn, QStringLiteral("--log"), log,
              QStringLiteral("--config"), configPath, QStringLiteral("--writepid"), file(name + u".pid"_s),
              QStringLiteral("--daemon")},
             error))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (!readFile(log).contains("Initialization Sequence Completed")) {
        if (waited.elapsed() > 15000) {
            *error = u"the lab's "_s + name + u" did not come up: "_s + QString::fromUtf8(readFile(log));
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

bool TunnelLab::startImpostor(QString* error)
{
    // The chain is sent along, so the client's refusal names the authority's subject.
    const QByteArray d = m_dir.toUtf8();
    return makeAuthority(QStringLiteral("impostor-ca"), QStringLiteral("Initialization Sequence Completed"),
                         error) &&
           makeCertificate(QStringLiteral("impostor"), QStringLiteral("impostor-ca"), QStringLiteral("server"),
                           error) &&
           startServer(QStringLiteral("impostor"), impostorPort, "10.90.0.0",
                       "cert \"" + d + "/impostor.crt\"\nkey \"" + d + "/impostor.key\"\nextra-certs \"" + d +
                           "/impostor-ca.crt\"\n",
                       error);
}

QString TunnelLab::file(const QString& name) const
{
    return m_dir + u'/' + name;
}

QString TunnelLab::clientProfile(int port) const
{
    auto inlined = [this](const char* tag, const QString& name) {
        return QStringLiteral("<%1>\n").arg(QLatin1StringView(tag)) +
               QString::fromUtf8(readFile(m_dir + u'/' + name)).trimmed() +
               QStringLiteral("\n</%1>\n").arg(QLatin1StringView(tag));
    };
    return QStringLiteral("client\ndev tun\nproto udp\nremote %1 %2\nnobind\nremote-cert-tls server\n"
                          "auth-user-pass\nverb 3\n")
               .arg(serverAddress())
               .arg(port) +
           inlined("ca", QStringLiteral("ca.crt")) + inlined("cert", QStringLiteral("client.crt")) +
           inlined("key", QStringLiteral("client.key"));
}

void TunnelLab::stop()
{
    if (m_dir.isEmpty() || !QFileInfo::exists(m_dir))
        return;
    // Daemons by PID, only when they are the lab's; a paused one is woken to take the signal.
    QList<qint64> stopped;
    QDirIterator it(m_dir, {QStringLiteral("*.pid")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const qint64 pid = pidIn(it.next());
        if (pid > 0 && isLabDaemon(pid)) {
            ::kill(pid_t(pid), SIGTERM);
            ::kill(pid_t(pid), SIGCONT);
            stopped.append(pid);
        }
    }
    QElapsedTimer waited;
    waited.start();
    for (const qint64 pid : std::as_const(stopped)) {
        while (isLabDaemon(pid) && waited.elapsed() < 5000)
            QThread::msleep(20);
    }
    for (const QString& name : std::as_const(m_namespacesMade)) {
        QString ignored;
        run(ip, {QStringLiteral("netns"), QStringLiteral("del"), name}, &ignored);
    }
    m_namespacesMade.clear();
    QDir(m_dir).removeRecursively();
}

StartedTunnelLab startTunnelLab()
{
    StartedTunnelLab started;
    started.skip = TunnelLab::unavailableReason();
    if (!started.skip.isEmpty())
        return started;
    QString stateDir = qEnvironmentVariable("TOLVARIN_TUNNEL_LAB_DIR");
    if (stateDir.isEmpty()) {
        started.fallbackDir = std::make_unique<QTemporaryDir>();
        stateDir = started.fallbackDir->path();
    }
    started.lab = std::make_unique<TunnelLab>(stateDir);
    started.lab->start(&started.error, &started.skip);
    return started;
}
