/*
 * Ties the data, the APIs and the HTTP server into one object and carries a request from socket to
 * reply. start() prepares the data, listens, then hands the public origin to the parts that build
 * links. After that the HTTP server calls handle(), which chooses between the test API, an
 * injected fault and route(). route() serves the keyless pages first and asks for an API key
 * before it passes a request to one of the three API areas.
 */
#include "control_plane.h"

#include "console.h"
#include "demo_data.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

// The slash in the test keeps "/auth/v1x" from matching "/auth/v1". "/rest/v1/items" gives area
// "/rest/v1" and subPath "/items"; the bare prefix gives an empty subPath. On false both outputs
// stay untouched.
bool isApiPath(const QString& route, QString& area, QString& subPath)
{
    static const QStringList prefixes{u"/auth/v1"_s, u"/rest/v1"_s, u"/functions/v1"_s};
    for (const QString& prefix : prefixes) {
        if (route == prefix || route.startsWith(prefix + u'/')) {
            area = prefix;
            subPath = route.mid(prefix.size());
            return true;
        }
    }
    return false;
}

// A proxy subscription's token is the whole secret of its link: the log shows only the route.
QString loggedPath(const HttpRequest& request)
{
    // Cuts by length, so route must be the tail of rawPath. With rawPath "/api/sub/abc" and route
    // "/sub/abc", 12 - 8 keeps "/api" and the log shows "/api/sub/…".
    if (request.route.startsWith(u"/sub/"))
        return request.rawPath.left(request.rawPath.size() - request.route.size()) + u"/sub/…"_s;
    return request.rawPath;
}

HttpResponse notFound()
{
    return HttpResponse::json(404, QJsonObject{{u"message"_s, u"Not found"_s}});
}

// Gives nullopt both for a file that cannot be opened and for one that holds no usable key, so
// start() reports the two alike.
std::optional<QSslKey> readKey(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray pem = file.readAll();
    // QSslKey must be told the algorithm and is null on a mismatch, so RSA and then EC are tried
    // on the same bytes.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return std::nullopt;
}

} // namespace

// Members are built in the order the header declares them, and later ones take earlier ones as
// arguments, so that order matters. They get m_options, not the parameter, which has been moved
// from.
ControlPlane::ControlPlane(ControlPlaneOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_accounts(m_store, m_clock, m_options)
    , m_sessions(m_store, m_accounts, m_clock, m_options)
    , m_mailer(m_clock)
    , m_procedures(m_store, m_accounts, m_clock)
    , m_auth(m_store, m_accounts, m_sessions, m_mailer, m_clock, m_options)
    , m_rest(m_store, m_sessions, m_procedures, m_clock)
    , m_functions(m_store, m_accounts, m_sessions, m_clock, m_options)
    , m_site(m_store, m_clock, m_options)
{
}

ControlPlane::~ControlPlane()
{
    // The server and its sockets go before the data they answer from.
    delete m_http;
    // Both objects are children of this one, and ~QObject would delete them only after the members
    // are gone. If start() never got this far the pointers are null, and deleting null does
    // nothing.
    delete m_listener;
}

ControlPlane::StartResult ControlPlane::start(QString& error)
{
    // Files named on the command line first, so a mistake there changes no data.
    if (!m_functions.loadProfileTemplate(error) || !m_site.loadRelease(error))
        return StartResult::badSetup;
    if (!m_store.open(m_options.dataFile, error))
        return StartResult::badSetup;
    // The result only tells whether this is a first start; failure shows in error alone. The
    // caller should therefore pass error in empty.
    const bool firstStart = m_store.ensureSchema(error);
    if (!error.isEmpty())
        return StartResult::badSetup;
    if (firstStart) {
        if (!loadDemoData(m_store, m_accounts, m_clock, error))
            return StartResult::badSetup;
        console::line(
            u"demo data loaded into %1"_s.arg(m_options.dataFile.isEmpty() ? u"memory"_s : m_options.dataFile));
    }

    const bool tls = !m_options.tlsCertificateFile.isEmpty();
    if (tls) {
        const QList<QSslCertificate> chain = QSslCertificate::fromPath(m_options.tlsCertificateFile);
        const auto key = readKey(m_options.tlsKeyFile);
        if (chain.isEmpty() || !key) {
            error = u"cannot read the TLS certificate %1 or its key %2"_s.arg(m_options.tlsCertificateFile,
                                                                              m_options.tlsKeyFile);
            return StartResult::badSetup;
        }
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(chain);
        configuration.setPrivateKey(*key);
        // The server asks clients for no certificate of their own.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        auto* sslServer = new WatchedListener<QSslServer>(this);
        sslServer->setSslConfiguration(configuration);
        sslServer->onConnection = [this](QTcpSocket* socket) { watchConnection(socket); };
        m_listener = sslServer;
    } else {
        auto* tcpServer = new WatchedListener<QTcpServer>(this);
        tcpServer->onConnection = [this](QTcpSocket* socket) { watchConnection(socket); };
        m_listener = tcpServer;
    }
    if (!m_listener->listen(QHostAddress(m_options.host), m_options.port)) {
        error = u"cannot listen on %1:%2 — %3"_s.arg(m_options.host).arg(m_options.port).arg(m_listener->errorString());
        return StartResult::portTaken;
    }
    // With port 0 the system picks the port, so the real number is read back here, before
    // listenOrigin() puts it into the origin.
    m_port = m_listener->serverPort();
    m_publicOrigin = m_options.publicOrigin.isEmpty() ? listenOrigin() : m_options.publicOrigin;
    m_auth.setPublicOrigin(m_publicOrigin);
    m_functions.setPublicOrigin(m_publicOrigin);
    m_site.setPublicOrigin(m_publicOrigin);

    m_http = new ApiHttpServer([this](const HttpRequest& request) { return handle(request); },
                               ConnectionLimits{m_options.maxBodyBytes, m_options.requestTimeoutMs}, this);
    m_http->bind(m_listener);
    return StartResult::ok;
}

void ControlPlane::watchConnection(QTcpSocket* socket)
{
    // m_http is null until start() creates it after listening, and again once the destructor has
    // deleted it, while the listener's callback may still exist.
    if (m_http)
        m_http->watch(socket);
}

QString ControlPlane::listenOrigin() const
{
    QString host = m_options.host;
    const QHostAddress address(host);
    if (address == QHostAddress::AnyIPv4 || address == QHostAddress::Any)
        host = u"127.0.0.1"_s;
    else if (address == QHostAddress::AnyIPv6)
        host = u"[::1]"_s;
    else if (address.protocol() == QAbstractSocket::IPv6Protocol)
        host = u'[' + host + u']';
    const QString scheme = m_options.tlsCertificateFile.isEmpty() ? u"http"_s : u"https"_s;
    return u"%1://%2:%3"_s.arg(scheme, host).arg(m_port);
}

Reply ControlPlane::handle(const HttpRequest& request)
{
    Reply reply;
    if (m_options.testMode && request.rawPath.startsWith(u"/__test/")) {
        // The test API itself is never faulted, so a test can always undo what it set up.
        reply.response = testApi(request);
    } else {
        // Recorded before a fault is taken, so faulted requests are remembered too.
        if (m_options.testMode)
            remember(request);
        const std::optional<Fault> fault = m_options.testMode ? m_faults.take(request) : std::nullopt;
        if (fault) {
            // A fault that replaces the answer keeps route() from running, so the request changes
            // no data there. Otherwise the request is carried out as usual and only the delivery
            // differs.
            reply.response = fault->replacesAnswer() ? fault->response() : route(request);
            reply.delivery = fault->delivery;
        } else {
            reply.response = route(request);
        }
    }
    // A reply to be dropped or left hanging is logged with status 0, whatever status was computed.
    if (!m_options.quiet)
        console::line(u"%1 %2 -> %3"_s.arg(QString::fromLatin1(request.method), loggedPath(request))
                          .arg(reply.delivery.drop || reply.delivery.hang ? 0 : reply.response.status));
    return reply;
}

HttpResponse ControlPlane::route(const HttpRequest& request)
{
    const QString& path = request.route;
    const bool reading = request.method == "GET" || request.method == "HEAD";
    if (reading && path == u"/endpoints.json")
        return m_site.endpoints();
    if (reading && (path == u"/__health" || path == u"/healthz"))
        return m_site.health();
    if (reading && path == u"/version.json")
        return m_site.versionManifest();
    // 10 is the length of "/releases/", so "/releases/app.bin" asks for "app.bin"; the 5 below is
    // that of "/sub/".
    if (reading && path.startsWith(u"/releases/"))
        return m_site.release(path.mid(10));
    if (reading && path.startsWith(u"/sub/"))
        return m_site.proxySubscription(path.mid(5));
    if (reading && path == u"/checkout")
        return m_functions.checkoutPage(request);
    if (request.method == "POST" && (path == u"/checkout/pay" || path == u"/checkout/cancel"))
        return m_functions.settleCheckout(request, path == u"/checkout/pay");
    // Must stay above the API key check: the path also matches the "/auth/v1" prefix, and a link
    // opened from a mail carries no key.
    if (reading && path == u"/auth/v1/verify")
        return m_auth.verifyLink(request);
    if (reading && path == u"/auth")
        return m_auth.recoveryPage();
    if (request.method == "POST" && path == u"/auth")
        return m_auth.recoveryForm(request);

    QString area;
    QString subPath;
    if (!isApiPath(path, area, subPath))
        return notFound();
    if (!m_sessions.hasValidApiKey(request))
        return HttpResponse::json(401, QJsonObject{{u"message"_s, u"Invalid API key"_s}});
    if (area == u"/auth/v1")
        return m_auth.handle(request, subPath);
    if (area == u"/rest/v1")
        return m_rest.handle(request, subPath);
    // isApiPath() knows three areas and two are handled above, so this is "/functions/v1". A new
    // prefix there needs its own branch here.
    return m_functions.handle(request, subPath);
}

} // namespace controlplane
