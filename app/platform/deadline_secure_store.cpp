/*
 * Passes read, write and remove to the wrapped store and sends the resulting task through bounded,
 * which answers in the store's place once the deadline has passed.
 */
#include "deadline_secure_store.h"

#include "utilities/deadline.h"

using namespace Qt::StringLiterals;

DeadlineSecureStore::DeadlineSecureStore(std::unique_ptr<SecureStore> inner, std::chrono::milliseconds deadline)
    : m_inner(std::move(inner))
    , m_deadline(deadline)
{
}

QCoro::Task<SecureStoreResult> DeadlineSecureStore::read(QString key)
{
    return bounded(m_inner->read(key));
}

QCoro::Task<SecureStoreResult> DeadlineSecureStore::write(QString key, QString value)
{
    return bounded(m_inner->write(key, value));
}

QCoro::Task<SecureStoreResult> DeadlineSecureStore::remove(QString key)
{
    return bounded(m_inner->remove(key));
}

QCoro::Task<SecureStoreResult> DeadlineSecureStore::bounded(QCoro::Task<SecureStoreResult> job)
{
    // An answer of the inner store, failures included, passes unchanged; an empty optional stands
    // for the missed deadline.
    const std::optional<SecureStoreResult> result = co_await withDeadline(std::move(job), m_deadline);
    if (result)
        co_return *result;
    // timedOut fails succeeded(), so a silent store is not taken for a missing key.
    co_return SecureStoreResult{SecureStoreResult::Status::timedOut,
                                {},
                                u"the secure store did not answer within %1 ms"_s.arg(m_deadline.count())};
}
