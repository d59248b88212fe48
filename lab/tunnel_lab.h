#pragma once

// A real OpenVPN 2.6 server for a run (tests, benchmarks, the demo), with EC keys made on the
// spot and no routes pushed, on a small network of three namespaces made for the run:
//   client  (10.88.1.2)  the user's machine, where the engine's openvpn runs
//   lan     (10.88.1.1 | 10.88.2.1)  the local network: a router, and a resolver that answers
//           serverName() with serverAddress()
//   server  (10.88.2.2)  the OpenVPN servers, and inside the tunnel (10.89.0.1) a resolver
//           that answers the names of tunnelDomain(); the main server pushes it as the DNS
//           server and tunnelDomain() as the DNS domain
// joined by veth pairs, each end inside a lab namespace, so nothing reaches the host's network.
// The engine's installation is a wrapper that runs openvpn inside the client namespace; the
// tests' engines instead run the root helper as built through inClientPath(), so the helper's
// OpenVPN runs there.
// Everything the lab starts leaves a PID file under its directory and the namespace names in a
// file "netns", one a line, so tunnel_lab.sh can stop it even when the run died.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

enum class LabResolver { localNetwork, tunnel };

class TunnelLab {
public:
    // Why the lab cannot run on this machine; empty when it can.
    static QString unavailableReason();

    // `stateDir` is shared with the clean-up fixture; each lab makes its own folder in it.
    explicit TunnelLab(const QString& stateDir);
    ~TunnelLab();
    TunnelLab(const TunnelLab&) = delete;
    TunnelLab& operator=(const TunnelLab&) = delete;

    // Namespace, keys and server. A namespace that cannot be made is reported in `skipReason`.
    bool start(QString* error, QString* skipReason);
    void stop();

    QString dir() const { return m_dir; }
    QString clientNamespace() const { return m_namespacePrefix + QStringLiteral("-client"); }
    QString networkNamespace() const { return m_namespacePrefix + QStringLiteral("-lan"); }
    QString serverNamespace() const { return m_namespacePrefix + QStringLiteral("-server"); }
    // An "openvpn" that runs /usr/sbin/openvpn inside the client namespace.
    QString wrapperPath() const;
    // Runs its arguments as a command inside the client namespace, whose /etc/resolv.conf names
    // the router's resolver, as the engine's openvpn sees it.
    QString inClientPath() const;
    // The root helper of this build (tolvarin-vpn-helper).
    static QString builtHelperPath() { return QStringLiteral(TOLVARIN_BUILT_HELPER); }
    // The helper runs one tunnel per uid, so each test program that starts tunnels in a lab uses
    // a user of its own (existing system users): test_tunnel 2, test_vpn_connect_e2e 3, the
    // engine benchmark 5, the DNS test 8, the firewall's capture test 38; the helper's own tests
    // 4 and 13, and the profile property test's workers 10, 9, 33 and 34.
    static constexpr uint tunnelTestUser = 2;
    static constexpr uint connectEndToEndUser = 3;
    static constexpr uint benchUser = 5;
    static constexpr uint dnsTestUser = 8;
    static constexpr uint firewallTestUser = 38;
    // The client's outer link: its own end (in the client namespace) and the router's end (in
    // the lan namespace), where a capture sees what leaves the client outside any tunnel.
    static QString clientLinkName() { return QStringLiteral("lan0"); }
    static QString routerClientLinkName() { return QStringLiteral("to-client"); }
    static QString routerClientSideAddress() { return QStringLiteral("10.88.1.1"); }
    static QString routerServerSideAddress() { return QStringLiteral("10.88.2.1"); }
    static QString clientSideAddress() { return QStringLiteral("10.88.1.2"); }

    // The profile names the server by address: the catalogue rows the control plane fills a
    // template from carry addresses, and a cut link then fails at the tunnel, not at a lookup.
    static QString serverAddress() { return QStringLiteral("10.88.2.2"); }
    static QString serverName() { return QStringLiteral("vpn.lab.test"); }
    // The server's own address inside the tunnel, reachable from the client only through it.
    static QString serverTunnelAddress() { return QStringLiteral("10.89.0.1"); }
    static constexpr int serverPort = 1194;
    // The domain the server pushes; the tunnel's resolver answers its names.
    static QString tunnelDomain() { return QStringLiteral("tunnel.lab.test"); }
    // How many queries for `name` a resolver has logged so far.
    int queriesFor(LabResolver resolver, const QString& name) const;
    // A second server whose certificate comes from an authority the client does not trust,
    // named "Initialization Sequence Completed": what a hostile answer at the profile's remote
    // can send. Started by startImpostor().
    static constexpr int impostorPort = 1195;
    bool startImpostor(QString* error);
    // The profile as the service issues it: inline keys and a bare auth-user-pass line.
    QString clientProfile(int port = serverPort) const;
    static QString username() { return QStringLiteral("ann"); }
    static QString password() { return QStringLiteral("right-password"); }
    // What the server accepts: one pair (at start, username() and password()), or any pair with
    // both lines filled, for a client that is issued credentials the lab cannot know.
    bool acceptOnly(const QString& user, const QString& pass, QString* error);
    bool acceptAny(QString* error);

    // Faults from outside. The link between the client and the local network, taken down and up
    // at the router's end (the client's end loses its carrier, as when a cable is pulled).
    bool cutClientLink(QString* error);
    bool restoreClientLink(QString* error);
    // The main server frozen (SIGSTOP) and thawed (SIGCONT), by its PID file: it stops answering
    // without closing anything.
    bool pauseServer(QString* error);
    bool resumeServer(QString* error);

    // Runs a program to its end; false with the reason when it fails.
    static bool run(const QString& program, const QStringList& arguments, QString* error);

private:
    bool makeKeys(QString* error);
    bool makeKey(const QString& name, QString* error) const;
    bool makeAuthority(const QString& name, const QString& commonName, QString* error) const;
    // `name`.key and `name`.crt, signed by `authority`, with the extensions of `role`.
    bool makeCertificate(const QString& name, const QString& authority, const QString& role, QString* error) const;
    // An OpenVPN server in the namespace, its files named after `name`; returns once it is up.
    bool startServer(const QString& name, int port, const QByteArray& subnet, const QByteArray& extraLines,
                     QString* error);
    bool makeNetwork(QString* error, QString* skipReason);
    bool startResolver(QString* error);
    bool startTunnelResolver(QString* error);
    // A script that runs `program` (or, when empty, its first argument) in the client namespace.
    bool writeClientScript(const QString& path, const QByteArray& program, QString* error) const;
    bool setClientLink(const QString& state, QString* error);
    bool signalServer(int signal, QString* error);
    QString file(const QString& name) const;
    bool writeVerifier(const QByteArray& test, QString* error);
    QString m_dir;
    QString m_namespacePrefix;
    QStringList m_namespacesMade;
};

// A lab started for a test program in TOLVARIN_TUNNEL_LAB_DIR (the CTest fixture's folder) or,
// without it, in a temporary folder. `skip` says why this machine cannot run it; `error` why it
// failed to start.
struct StartedTunnelLab {
    std::unique_ptr<QTemporaryDir> fallbackDir;
    std::unique_ptr<TunnelLab> lab;
    QString skip;
    QString error;
};
StartedTunnelLab startTunnelLab();
