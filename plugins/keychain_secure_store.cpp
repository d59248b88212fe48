/*
 * Turns QtKeychain's signal-based jobs into coroutines. read(), write() and remove() each build a
 * job for the configured service, set its key and pass it to runJob(), which starts it, waits for
 * its finished signal and maps its error code to a SecureStoreResult.
 */
#include "keychain_secure_store.h"

#include <QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

namespace {
// The job deletes itself after it finishes and refers to nothing of the store, so a store
// that goes away while a job waits for the keyring leaves nothing dangling.
QCoro::Task<SecureStoreResult> runJob(QKeychain::Job* job)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QPointer guard(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // The guard is null if the job was deleted during the wait; asking it for its error would then
    // touch freed memory.
    if (!guard)
        co_return SecureStoreResult{SecureStoreResult::Status::failed, {}, QStringLiteral("the keyring job vanished")};
    SecureStoreResult result;
    switch (job->error()) {
    case QKeychain::NoError:
        result.status = SecureStoreResult::Status::ok;
        // Only a reading job has a value to give; writing and deleting leave it empty.
        if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(job))
            result.value = reading->textData();
        break;
    // A missing entry has its own status, so callers can tell "nothing stored" from a keyring that
    // failed.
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
    return runJob(job);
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
