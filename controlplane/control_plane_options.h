#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

namespace controlplane {

// The secret the committed demo key is signed with. Only for the demo and tests.
inline constexpr char demoSecret[] = "tolvarin-demo-secret-not-for-production-use-0001";

struct ControlPlaneOptions {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 8787; // 0 picks a free port
    QString dataFile;    // empty: an in-memory database
    QByteArray secret = demoSecret;
    QString profileTemplateFile; // empty: the built-in template
    bool confirmSignups = false; // e-mail confirmation instead of instant sign-in
    bool testMode = false;       // enables /__test (fault injection and state set-up)
    QString tlsCertificateFile;
    QString tlsKeyFile;
    QString publicOrigin;           // empty: derived from the address listened on
    QStringList publishedEndpoints; // empty: just the public origin + "/api"
    QStringList redirectAllowList;  // origins recovery may redirect to, besides the public origin
    int accessTokenTtlSeconds = 3600;
    int pbkdf2Iterations = 120000;
    int emailIntervalSeconds = 60;     // least time between two mails to one address
    int signupFreeHours = 72;          // free time of a new account
    int profileTtlSeconds = 24 * 3600; // longest validity of an issued profile
    QString releaseFile;               // empty: a small built-in release file
    QString releaseVersion = QStringLiteral("1.0.0");
    QString releaseUrl;                // empty: the public origin + "/releases/" + file name
    bool quiet = false;                // no access log lines
    int refreshReuseSeconds = 10;      // a spent refresh token is accepted once more this long after its rotation
    qint64 maxBodyBytes = 1024 * 1024; // larger request bodies are refused with 413 before they are read
    int requestTimeoutMs = 10000;      // a connection must send a whole request within this, or it is closed
    int signInFailuresPerAccount = 10; // failed password sign-ins per address within the window, then 429
    int signInFailuresPerClient = 100; // the same per client address
    int signInFailureWindowSeconds = 300;
    bool allowInsecureDemo = false; // lets the demo secret or test mode listen beyond loopback
};

struct ParsedOptions {
    std::optional<ControlPlaneOptions> options;
    QString error; // set when the command line could not be used
    bool helpShown = false;
};

ParsedOptions parseOptions(const QStringList& arguments);
QString optionsHelp();

} // namespace controlplane
