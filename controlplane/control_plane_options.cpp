/*
 * Turns the command line into ControlPlaneOptions, an error text or a request for help. One table
 * of options feeds both the parser and the help text, so the two accept and show the same names.
 * parseOptions() starts from the defaults in the struct, overwrites what was given, and stops at
 * the first problem. The checks that span several options come after the values they compare have
 * been read, and the result is handed over only when they have passed.
 */
#include "control_plane_options.h"

#include <QCommandLineParser>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

// The same objects register an option and later look it up. One with a value name such as "N"
// takes a value; one without is a plain flag. The defaults named in the descriptions are text only
// and are not given to the parser, so value() of an absent option is empty. A changed default in
// ControlPlaneOptions must be changed here by hand too.
struct OptionTable {
    QCommandLineOption port{u"port"_s, u"Port to listen on; 0 picks a free one (default 8787)."_s, u"N"_s};
    QCommandLineOption host{u"host"_s, u"Address to listen on (default 127.0.0.1)."_s, u"ADDRESS"_s};
    QCommandLineOption data{
        u"data"_s, u"SQLite file; created with the demo data on first start (default: in memory)."_s, u"FILE"_s};
    QCommandLineOption secret{
        u"secret"_s, u"HS256 secret of the public key and the access tokens (default: the demo secret)."_s, u"TEXT"_s};
    QCommandLineOption profileTemplate{u"profile-template"_s, u"OpenVPN profile template with {{PLACEHOLDERS}}."_s,
                                       u"FILE"_s};
    QCommandLineOption confirmSignups{u"confirm-signups"_s, u"Sign-ups must confirm their e-mail before signing in."_s};
    QCommandLineOption testMode{u"test-mode"_s, u"Serve /__test: fault injection, clock, accounts, mails, requests."_s};
    QCommandLineOption tlsCert{u"tls-cert"_s, u"PEM certificate: serve https."_s, u"FILE"_s};
    QCommandLineOption tlsKey{u"tls-key"_s, u"PEM private key of --tls-cert."_s, u"FILE"_s};
    QCommandLineOption publicOrigin{u"public-origin"_s, u"Origin used in links and the published list."_s, u"URL"_s};
    QCommandLineOption endpoint{u"endpoint"_s, u"A base URL for /endpoints.json (repeatable; replaces the default)."_s,
                                u"URL"_s};
    QCommandLineOption redirectAllow{u"allow-redirect"_s, u"An origin recovery links may redirect to (repeatable)."_s,
                                     u"ORIGIN"_s};
    QCommandLineOption accessTokenTtl{u"access-token-ttl"_s, u"Lifetime of access tokens (default 3600)."_s,
                                      u"SECONDS"_s};
    QCommandLineOption iterations{u"pbkdf2-iterations"_s, u"PBKDF2 rounds for new password hashes (default 120000)."_s,
                                  u"N"_s};
    QCommandLineOption emailInterval{u"email-interval"_s,
                                     u"Least time between two mails to one address (default 60)."_s, u"SECONDS"_s};
    QCommandLineOption signupFreeHours{u"signup-free-hours"_s, u"Free time of a new account (default 72)."_s,
                                       u"HOURS"_s};
    QCommandLineOption profileTtl{u"profile-ttl"_s, u"Longest validity of an issued profile (default 86400)."_s,
                                  u"SECONDS"_s};
    QCommandLineOption releaseFile{u"release-file"_s, u"File served as the release download."_s, u"PATH"_s};
    QCommandLineOption releaseVersion{u"release-version"_s, u"Version named by /version.json (default 1.0.0)."_s,
                                      u"VERSION"_s};
    QCommandLineOption releaseUrl{u"release-url"_s, u"URL named by /version.json instead of this server's."_s,
                                  u"URL"_s};
    QCommandLineOption quiet{u"quiet"_s, u"No access log lines."_s};
    QCommandLineOption refreshReuse{u"refresh-reuse-interval"_s,
                                    u"How long a spent refresh token is accepted once more (default 10; 0: never)."_s,
                                    u"SECONDS"_s};
    QCommandLineOption maxBody{u"max-body-bytes"_s, u"Largest request body; larger ones get 413 (default 1048576)."_s,
                               u"N"_s};
    QCommandLineOption requestTimeout{
        u"request-timeout-ms"_s,
        u"Time a connection has to send a whole request before it is closed (default 10000)."_s, u"MS"_s};
    QCommandLineOption accountFailures{
        u"signin-failures-per-account"_s,
        u"Failed password sign-ins per e-mail address within the window before 429 (default 10)."_s, u"N"_s};
    QCommandLineOption clientFailures{
        u"signin-failures-per-client"_s,
        u"Failed password sign-ins per client address within the window before 429 (default 100)."_s, u"N"_s};
    QCommandLineOption failureWindow{u"signin-failure-window"_s,
                                     u"The window the sign-in failures are counted in (default 300)."_s, u"SECONDS"_s};
    QCommandLineOption allowInsecureDemo{
        u"allow-insecure-demo"_s, u"Listen beyond loopback even with the demo secret or --test-mode (a lab only)."_s};

    // An option missing from this list is refused by parse() as unknown and does not appear in the
    // help, so a new member must be added here as well.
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

// An absent option counts as success and leaves the default in "into", which is also untouched on
// failure. Both bounds are allowed. For example, "--port 70000" fails with "--port needs a whole
// number from 0 to 65535".
bool readInt(const QCommandLineParser& parser, const QCommandLineOption& option, int minimum, int maximum, int& into,
             QString& error)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    // toInt() returns 0 for text that is no number, and 0 is within some of the ranges, so ok has
    // to be checked as well.
    if (!ok || value < minimum || value > maximum) {
        error = u"--%1 needs a whole number from %2 to %3"_s.arg(option.names().first()).arg(minimum).arg(maximum);
        return false;
    }
    into = value;
    return true;
}

} // namespace

// Builds a parser of its own because the text does not depend on the arguments, so it can be asked
// for whether or not parsing succeeded.
QString optionsHelp()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Local control plane of tolvarin VPN: authentication, data API, procedures, "
                                     "functions, published documents."_s);
    parser.addHelpOption();
    OptionTable().addTo(parser);
    return parser.helpText();
}

// Sets exactly one of the three outcomes: options, error or helpShown. The first argument must be
// the program name, since QCommandLineParser skips it.
ParsedOptions parseOptions(const QStringList& arguments)
{
    ParsedOptions parsed;
    QCommandLineParser parser;
    const QCommandLineOption help{{u"h"_s, u"help"_s}, u"Show this help."_s};
    parser.addOption(help);
    const OptionTable table;
    table.addTo(parser);
    // parse() reports a problem by returning false, where process() would print it and end the
    // program. That leaves output and exit code to the caller.
    if (!parser.parse(arguments)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    // Help wins over stray arguments and bad values, which are checked below, but not over an
    // unknown option, which has already failed above.
    if (parser.isSet(help)) {
        parsed.helpShown = true;
        return parsed;
    }
    if (!parser.positionalArguments().isEmpty()) {
        parsed.error = u"unexpected argument %1"_s.arg(parser.positionalArguments().first());
        return parsed;
    }

    ControlPlaneOptions options;
    // readInt() writes an int while the field is a quint16, so the port takes a detour through a
    // local. The range 0 to 65535 makes the later cast lossless.
    int port = options.port;
    // The || chain stops at the first failure, so the error names one option even if several are
    // wrong. The largest lifetime, ten years, is 315360000 seconds and fits an int. The largest
    // free time, 876000 hours, would be 3153600000 seconds, which does not, so converting it takes
    // 64 bits.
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
    // The field is 64 bits wide and readInt() takes an int. The upper bound of 1 GiB, 1073741824,
    // still fits one.
    int maxBody = int(options.maxBodyBytes);
    if (!readInt(parser, table.maxBody, 1024, 1024 * 1024 * 1024, maxBody, parsed.error))
        return parsed;
    options.maxBodyBytes = maxBody;
    options.port = static_cast<quint16>(port);
    // Without the isSet() test an absent option would replace the default address with an empty
    // string. The secret and the release version below need the same test.
    if (parser.isSet(table.host))
        options.host = parser.value(table.host);
    if (QHostAddress(options.host).isNull()) {
        parsed.error = u"--host needs an IP address"_s;
        return parsed;
    }
    options.dataFile = parser.value(table.data);
    if (parser.isSet(table.secret))
        options.secret = parser.value(table.secret).toUtf8();
    // The size is that of the UTF-8 bytes, so a letter outside ASCII counts more than once.
    if (options.secret.size() < 32) {
        parsed.error = u"--secret needs at least 32 characters"_s;
        return parsed;
    }
    options.profileTemplateFile = parser.value(table.profileTemplate);
    options.confirmSignups = parser.isSet(table.confirmSignups);
    options.testMode = parser.isSet(table.testMode);
    options.tlsCertificateFile = parser.value(table.tlsCert);
    options.tlsKeyFile = parser.value(table.tlsKey);
    // True when just one of the two is given. start() turns TLS on by the certificate alone, so a
    // key by itself would be ignored and plain http served.
    if (options.tlsCertificateFile.isEmpty() != options.tlsKeyFile.isEmpty()) {
        parsed.error = u"--tls-cert and --tls-key go together"_s;
        return parsed;
    }
    options.publicOrigin = parser.value(table.publicOrigin);
    while (options.publicOrigin.endsWith(u'/'))
        options.publicOrigin.chop(1);
    // values() collects each use of a repeatable option, where value() would give just the last
    // one. Absent options give empty lists.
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
        // When both reasons apply, the demo secret is the one named. A second try with another
        // secret is then refused for test mode.
        parsed.error = u"refusing to listen on %1 %2: anyone who reaches it could %3; use a "
                       "loopback --host%4, or --allow-insecure-demo in a lab"_s.arg(
                           options.host, demoSecret ? u"with the demo secret"_s : u"in test mode"_s,
                           demoSecret ? u"sign tokens for any account"_s : u"rewrite any account through /__test"_s,
                           demoSecret ? u" or your own --secret"_s : QString());
        return parsed;
    }
    // Filled in only here, after the last check, so an early return leaves options empty and no
    // half-read settings reach the caller.
    parsed.options = options;
    return parsed;
}

} // namespace controlplane
