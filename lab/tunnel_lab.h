#pragma once

// A real OpenVPN 2.6 server inside a network namespace made for the run (tests, benchmarks, the
// demo), with EC keys made on the spot, loopback only and no routes pushed. The engine's
// installation is a wrapper that runs openvpn inside the namespace. Everything the lab starts
// leaves a PID file under its directory and the namespace name in a file "netns", so
// tunnel_lab.sh can stop it even when the run died.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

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
    QString namespaceName() const { return m_namespace; }
    // An "openvpn" that runs /usr/sbin/openvpn inside the namespace.
    QString wrapperPath() const;
    static constexpr int serverPort = 1194;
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

    // Runs a program to its end; false with the reason when it fails.
    static bool run(const QString& program, const QStringList& arguments, QString* error);

private:
    bool makeKeys(QString* error);
    bool makeKey(const QString& name, QString* error) const;
    bool makeAuthority(const QString& name, const QString& commonName, QString* error) const;
    // `name`.key and `name`.crt, signed by `authority`, with the extensions of `role`.
    bool makeCertificate(const QString& name, const QString& authority, const QString& role, QString* error) const;
    // An OpenVPN server in the namespace, its files named after `name`; returns once it is up.
    bool startServer(const QString& name, int port, const QByteArray& subnet, const QByteArray& certificateLines,
                     QString* error);
    QString file(const QString& name) const;
    bool writeVerifier(const QByteArray& test, QString* error);
    QString m_dir;
    QString m_namespace;
    bool m_namespaceMade = false;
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
