#include "backend_client.h"

#include "backend_requester.h"
#include "build_settings.h"
#include "session_keeper.h"
#include "session_store.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
BackendClient* initializedClient = nullptr;
} // namespace

BackendClient::BackendClient(QObject* parent)
    : BackendClient(BackendOptions{}, parent)
{
}

BackendClient::BackendClient(BackendOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_network(new QNetworkAccessManager(this))
    , m_requester(new BackendRequester(m_network, &m_options, this))
    , m_store(new SessionStore(m_options.fallbackDirectory, this))
    , m_sessions(new SessionKeeper(m_requester, m_store, &m_options, this))
{
    connect(m_sessions, &SessionKeeper::sessionChanged, this, &BackendClient::sessionChanged);
    connect(m_sessions, &SessionKeeper::sessionRefused, this, &BackendClient::sessionRefused);
}

BackendClient::~BackendClient()
{
    // Destroying a client that was not published leaves the published one in place.
    if (initializedClient == this)
        initializedClient = nullptr;
}

BackendClient* BackendClient::instance()
{
    return initializedClient;
}

QString BackendClient::sessionStorageKey() const
{
    // A host of "abc.example.org" gives "sb-abc-auth-token", so each first host label has its own
    // stored session.
    const QString host = QUrl(m_baseUrl).host();
    return u"sb-"_s + host.section(u'.', 0, 0) + u"-auth-token"_s;
}

QString BackendClient::codeVerifierStorageKey() const
{
    return sessionStorageKey() + u"-code-verifier"_s;
}

QString BackendClient::sessionFallbackPath() const
{
    return m_store->fallbackPath(sessionStorageKey());
}

QCoro::Task<> BackendClient::initialize(QString baseUrl, QString publicKey)
{
    QPointer self(this);
    while (baseUrl.endsWith(u'/'))
        baseUrl.chop(1);
    m_baseUrl = baseUrl;
    m_publicKey = publicKey;
    m_requester->configure(baseUrl, publicKey);
    // The key is derived from m_baseUrl, so it must be set after that and before the restore.
    m_sessions->setStorageKey(sessionStorageKey());
    co_await m_sessions->restore();
    // The client may be destroyed during the wait; no member may be touched before this check.
    if (!self)
        co_return;
    m_initialized = true;
    initializedClient = this;
}

std::optional<BackendSession> BackendClient::currentSession() const
{
    return m_sessions->current();
}

QJsonObject BackendClient::currentUser() const
{
    const std::optional<BackendSession>& session = m_sessions->current();
    return session ? session->user() : QJsonObject();
}

bool BackendClient::isSignedIn() const
{
    return m_sessions->isSignedIn();
}

QCoro::Task<BackendStatus> BackendClient::refreshSession()
{
    return m_sessions->refresh();
}

QDeadlineTimer BackendClient::deadlineFor(Deadline deadline) const
{
    return QDeadlineTimer(deadline.value_or(m_options.defaultDeadline));
}

QCoro::Task<std::optional<QString>> BackendClient::userBearer(QDeadlineTimer deadline)
{
    return m_sessions->freshAccessToken(deadline);
}

QString BackendClient::recoveryRedirect() const
{
    return m_options.recoveryRedirect.isEmpty() ? BuildSettings::downloadOrigin() + u"/auth"_s
                                                : m_options.recoveryRedirect;
}
