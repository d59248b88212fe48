#include "control_plane_options.h"

#include <QCommandLineParser>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

struct OptionTable {
    QCommandLineOption port{"port", "Port to listen on; 0 picks a free one (default 8787).", "N"};
    QCommandLineOption host{"host", "Address to listen on (default 127.0.0.1).", "ADDRESS"};
    QCommandLineOption data{"data", "SQLite file; created with the demo data on first start (default: in memory).",
                            "FILE"};
    QCommandLineOption secret{
        "secret", "HS256 secret of the public key and the access tokens (default: the demo secret).", "TEXT"};
    QCommandLineOption profileTemplate{"profile-template", "OpenVPN profile template with {{PLACEHOLDERS}}.", "FILE"};
    QCommandLineOption confirmSignups{"confirm-signups", "Sign-ups must confirm their e-mail before signing in."};
    QCommandLineOption testMode{"test-mode", "Serve /__test: fault injection, clock, accounts, mails, requests."};
    QCommandLineOption tlsCert{"tls-cert", "PEM certificate: serve https.", "FILE"};
    QCommandLineOption tlsKey{"tls-key", "PEM private key of --tls-cert.", "FILE"};
    QCommandLineOption publicOrigin{"public-origin", "Origin used in links and the published list.", "URL"};
    QCommandLineOption endpoint{"endpoint", "A base URL for /endpoints.json (repeatable; replaces the default).",
                                "URL"};
    QCommandLineOption redirectAllow{"allow-redirect", "An origin recovery links may redirect to (repeatable).",
                                     "ORIGIN"};
    QCommandLineOption accessTokenTtl{"access-token-ttl", "Lifetime of access tokens (default 3600).", "SECONDS"};
    QCommandLineOption iterations{"pbkdf2-iterations", "PBKDF2 rounds for new password hashes (default 120000).", "N"};
    QCommandLineOption emailInterval{"email-interval", "Least time between two mails to one address (default 60).",
                                     "SECONDS"};
    QCommandLineOption signupFreeHours{"signup-free-hours", "Free time of a new account (default 72).", "HOURS"};
    QCommandLineOption profileTtl{"profile-ttl", "Longest validity of an issued profile (default 86400).", "SECONDS"};
    QCommandLineOption releaseFile{"release-file", "File served as the release download.", "PATH"};
    QCommandLineOption releaseVersion{"release-version", "Version named by /version.json (default 1.0.0).", "VERSION"};
    QCommandLineOption releaseUrl{"release-url", "URL named by /version.json instead of this server's.", "URL"};
    QCommandLineOption quiet{"quiet", "No access log lines."};
    QCommandLineOption refreshReuse{"refresh-reuse-interval",
                                    "How long a spent refresh token is accepted once more (default 10; 0: never).",
                                    "SECONDS"};
    QCommandLineOption maxBody{"max-body-bytes", "Largest request body; larger ones get 413 (default 1048576).", "N"};
    QCommandLineOption requestTimeout{
        "request-timeout-ms", "Time a connection has to send a whole request before it is closed (default 10000).",
        "MS"};
    QCommandLineOption accountFailures{
        "signin-failures-per-account",
        "Failed password sign-ins per e-mail address within the window before 429 (default 10).", "N"};
    QCommandLineOption clientFailures{
        "signin-failures-per-client",
        "Failed password sign-ins per client address within the window before 429 (default 100).", "N"};
    QCommandLineOption failureWindow{"signin-failure-window",
                                     "The window the sign-in failures are counted in (default 300).", "SECONDS"};
    QCommandLineOption allowInsecureDemo{
        "allow-insecure-demo", "Listen beyond loopback even with the demo secret or --test-mode (a lab only)."};

    void addTo(QCommandLineParser& parser) const
    {
        parser.addOptions({port,
                           host,
                           data,
                           secret,
                           profileTemplate,
                           confirmSignups,
                           testMode,
                           tlsCert,
                           tlsKey,
                           publicOrigin,
                           endpoint,
                           redirectAllow,
                           accessTokenTtl,
                           iterations,
                           emailInterval,
                           signupFreeHours,
                           profileTtl,
                           releaseFile,
                           releaseVersion,
                           releaseUrl,
                           quiet,
                           refreshReuse,
                           maxBody,
                           requestTimeout,
                           accountFailures,
                           clientFailures,
                           failureWindow,
                           allowInsecureDemo});
    }
};

bool readInt(const QCommandLineParser& parser, const QCommandLineOption& option, int minimum, int maximum, int& into,
             QString& error)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < minimum || value > maximum) {
        error = u"--%1 needs a whole number from %2 to %3"_s.arg(option.names().first()).arg(minimum).arg(maximum);
        return false;
    }
    into = value;
    return true;
}

} // namespace

QString optionsHelp()
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Local control plane of tolvarin VPN: authentication, data API, procedures, "
                                     "functions, published documents.");
    parser.addHelpOption();
    OptionTable().addTo(parser);
    return parser.helpText();
}

ParsedOptions parseOptions(const QStringList& arguments)
{
    ParsedOptions parsed;
    QCommandLineParser parser;
    const QCommandLineOption help{{"h", "help"}, "Show this help."};
    parser.addOption(help);
    const OptionTable table;
    table.addTo(parser);
    if (!parser.parse(arguments)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    if (parser.isSet(help)) {
        parsed.helpShown = true;
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        parsed.error = u"unexpected argument %1"_s.arg(parser.positionalArguments().first());
        return parsed;
    }

    ControlPlaneOptions options;
    int port = options.port;
    if (!readInt(parser, table.port, 0, 65535, port, parsed.error) ||
        !readInt(parser, table.accessTokenTtl, 1, 10 * 365 * 24 * 3600, options.accessTokenTtlSeconds, parsed.error) ||
        !readInt(parser, table.iterations, 1, 10'000'000, options.pbkdf2Iterations, parsed.error) ||
        !readInt(parser, table.emailInterval, 0, 24 * 3600, options.emailIntervalSeconds, parsed.error) ||
        !readInt(parser, table.signupFreeHours, 0, 100 * 365 * 24, options.signupFreeHours, parsed.error) ||
        !readInt(parser, table.profileTtl, 1, 10 * 365 * 24 * 3600, options.profileTtlSeconds, parsed.error) ||
        !readInt(parser, table.refreshReuse, 0, 3600, options.refreshReuseSeconds, parsed.error) ||
        !readInt(parser, table.requestTimeout, 1, 3600 * 1000, options.requestTimeoutMs, parsed.error) ||
        !readInt(parser, table.accountFailures, 1, 1'000'000, options.signInFailuresPerAccount, parsed.error) ||
        !readInt(parser, table.clientFailures, 1, 1'000'000, options.signInFailuresPerClient, parsed.error) ||
        !readInt(parser, table.failureWindow, 1, 24 * 3600, options.signInFailureWindowSeconds, parsed.error))
        return parsed;
    int maxBody = int(options.maxBodyBytes);
    if (!readInt(parser, table.maxBody, 1024, 1024 * 1024 * 1024, maxBody, parsed.error))
        return parsed;
    options.maxBodyBytes = maxBody;
    options.port = static_cast<quint16>(port);
    if (parser.isSet(table.host))
        options.host = parser.value(table.host);
    if (QHostAddress(options.host).isNull()) {
        parsed.error = u"--host needs an IP address"_s;
        return parsed;
    }
    options.dataFile = parser.value(table.data);
    if (parser.isSet(table.secret))
        options.secret = parser.value(table.secret).toUtf8();
    if (options.secret.size() < 32) {
        parsed.error = u"--secret needs at least 32 characters"_s;
        return parsed;
    }
    options.profileTemplateFile = parser.value(table.profileTemplate);
    options.confirmSignups = parser.isSet(table.confirmSignups);
    options.testMode = parser.isSet(table.testMode);
    options.tlsCertificateFile = parser.value(table.tlsCert);
    options.tlsKeyFile = parser.value(table.tlsKey);
    if (options.tlsCertificateFile.isEmpty() != options.tlsKeyFile.isEmpty()) {
        parsed.error = u"--tls-cert and --tls-key go together"_s;
        return parsed;
    }
    options.publicOrigin = parser.value(table.publicOrigin);
    while (options.publicOrigin.endsWith(u'/'))
        options.publicOrigin.chop(1);
    options.publishedEndpoints = parser.values(table.endpoint);
    options.redirectAllowList = parser.values(table.redirectAllow);
    options.releaseFile = parser.value(table.releaseFile);
    if (parser.isSet(table.releaseVersion))
        options.releaseVersion = parser.value(table.releaseVersion);
    options.releaseUrl = parser.value(table.releaseUrl);
    options.quiet = parser.isSet(table.quiet);
    options.allowInsecureDemo = parser.isSet(table.allowInsecureDemo);
    // The demo secret is public and /__test rewrites any account: neither may face a network.
    const bool demoSecret = options.secret == QByteArray(controlplane::demoSecret);
    if (!QHostAddress(options.host).isLoopback() && (demoSecret || options.testMode) && !options.allowInsecureDemo) {
        parsed.error = u"refusing to listen on %1 %2: anyone who reaches it could %3; use a "
                       "loopback --host%4, or --allow-insecure-demo in a lab"_s.arg(
                           options.host, demoSecret ? u"with the demo secret"_s : u"in test mode"_s,
                           demoSecret ? u"sign tokens for any account"_s : u"rewrite any account through /__test"_s,
                           demoSecret ? u" or your own --secret"_s : QString());
        return parsed;
    }
    parsed.options = options;
    return parsed;
}

} // namespace controlplane
