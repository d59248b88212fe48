#include "backend_client.h"

#include "platform/platform.h"
#include "utilities/diagnostics.h"

#include <QPointer>
#include <QUrl>

namespace {
BackendClient* initializedClient = nullptr;
}

BackendClient::BackendClient(QObject* parent)
    : QObject(parent)
{
}

BackendClient::~BackendClient()
{
    if (initializedClient == this)
        initializedClient = nullptr;
}

BackendClient* BackendClient::instance() { return initializedClient; }

QString BackendClient::sessionStorageKey() const
{
    const QString host = QUrl(m_baseUrl).host();
    return QStringLiteral("sb-") + host.section(u'.', 0, 0) + QStringLiteral("-auth-token");
}

QCoro::Task<> BackendClient::initialize(QString baseUrl, QString publicKey)
{
    QPointer self(this);
    m_baseUrl = baseUrl;
    m_publicKey = publicKey;
    co_await restoreSession();
    if (!self)
        co_return;
    m_initialized = true;
    initializedClient = this;
}

QCoro::Task<> BackendClient::restoreSession()
{
    SecureStore* store = Platform::secureStore();
    if (!store)
        co_return;
    QPointer self(this);
    const SecureStoreResult stored = co_await store->read(sessionStorageKey());
    if (!self)
        co_return;
    if (stored.status == SecureStoreResult::Status::ok)
        m_storedSession = stored.value;
    else if (!stored.succeeded())
        logLine(QStringLiteral("BackendClient"), QStringLiteral("could not read the stored session"), stored.error);
}
