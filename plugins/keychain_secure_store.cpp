#include "keychain_secure_store.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QPointer>
#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {
const QString secretsService = u"org.freedesktop.secrets"_s;

QDBusMessage secretsCall(const QString& path, const QString& interface, const QString& method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(secretsService, path, interface, method);
    message.setAutoStartService(false); // asking must not start a keyring that is not running
    return message;
}

// Whether the Secret Service's default collection, where QtKeychain keeps its items, is locked.
// Its lookup of a locked item whose unlock prompt fails or is dismissed says "not found".
QCoro::Task<bool> defaultCollectionLocked()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QDBusMessage alias =
        secretsCall(u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service"_s, u"ReadAlias"_s);
    alias << u"default"_s;
    const QDBusMessage aliased = co_await bus.asyncCall(alias);
    const QString collection = aliased.arguments().value(0).value<QDBusObjectPath>().path();
    if (aliased.type() != QDBusMessage::ReplyMessage || collection.isEmpty() || collection == u'/')
        co_return false;
    QDBusMessage property = secretsCall(collection, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    property << u"org.freedesktop.Secret.Collection"_s << u"Locked"_s;
    const QDBusMessage locked = co_await bus.asyncCall(property);
    if (locked.type() != QDBusMessage::ReplyMessage)
        co_return false;
    co_return locked.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

// The job deletes itself after it finishes and refers to nothing of the store, so a store
// that goes away while a job waits for the keyring leaves nothing dangling.
QCoro::Task<SecureStoreResult> runJob(QKeychain::Job* job)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QPointer guard(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (!guard)
        co_return SecureStoreResult{SecureStoreResult::Status::failed, {}, u"the keyring job vanished"_s};
    SecureStoreResult result;
    switch (job->error()) {
    case QKeychain::NoError:
        result.status = SecureStoreResult::Status::ok;
        if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(job))
            result.value = reading->textData();
        break;
    case QKeychain::EntryNotFound:
        result.status = SecureStoreResult::Status::notFound;
        break;
    default:
        result.status = SecureStoreResult::Status::failed;
        result.error = job->errorString();
        break;
    }
    co_return result;
}
} // namespace

KeychainSecureStore::KeychainSecureStore()
    : KeychainSecureStore(Options{})
{
}

KeychainSecureStore::KeychainSecureStore(Options options)
    : m_options(std::move(options))
{
}

QCoro::Task<SecureStoreResult> KeychainSecureStore::read(QString key)
{
    auto* job = new QKeychain::ReadPasswordJob(m_options.service);
    job->setKey(key);
    SecureStoreResult result = co_await runJob(job);
    if (result.status == SecureStoreResult::Status::notFound && co_await defaultCollectionLocked())
        co_return SecureStoreResult{
            SecureStoreResult::Status::failed, {}, u"the keyring is locked; whether it holds the item is unknown"_s};
    co_return result;
}

QCoro::Task<SecureStoreResult> KeychainSecureStore::write(QString key, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(m_options.service);
    job->setKey(key);
    job->setTextData(value);
    return runJob(job);
}

QCoro::Task<SecureStoreResult> KeychainSecureStore::remove(QString key)
{
    auto* job = new QKeychain::DeletePasswordJob(m_options.service);
    job->setKey(key);
    return runJob(job);
}
