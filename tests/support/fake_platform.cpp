/*
 * Implements the coroutine answers of the platform fakes. Secure store jobs and elevation checks
 * are recorded before any wait on the gate, and the answer is read from the public fields after
 * it, so a test can observe a pending call and still change its outcome.
 */
#include "fake_platform.h"

#include <QCoroSignal>
#include <QObject>

QCoro::Task<> FakeSecureStore::waitUnlessAnswering()
{
    // Tested once per job: setting the flag back to true does not wake a job already waiting, only
    // the gate's signal does.
    if (!answers)
        co_await qCoro(&m_gate, &Gate::released);
}

QCoro::Task<SecureStoreResult> FakeSecureStore::read(QString key)
{
    ++jobs;
    co_await waitUnlessAnswering();
    if (fails(reading))
        co_return SecureStoreResult{SecureStoreResult::Status::failed, {}, failWith};
    if (!items.contains(key))
        co_return SecureStoreResult{SecureStoreResult::Status::notFound, {}, {}};
    co_return SecureStoreResult{SecureStoreResult::Status::ok, items.value(key), {}};
}

QCoro::Task<SecureStoreResult> FakeSecureStore::write(QString key, QString value)
{
    ++jobs;
    co_await waitUnlessAnswering();
    // A failed write leaves the items untouched. With `failing` at 5 (reading and removing), 5 & 2
    // is 0 and writes still succeed.
    if (fails(writing))
        co_return SecureStoreResult{SecureStoreResult::Status::failed, {}, failWith};
    items.insert(key, value);
    co_return SecureStoreResult{};
}

QCoro::Task<SecureStoreResult> FakeSecureStore::remove(QString key)
{
    ++jobs;
    co_await waitUnlessAnswering();
    if (fails(removing))
        co_return SecureStoreResult{SecureStoreResult::Status::failed, {}, failWith};
    items.remove(key);
    co_return SecureStoreResult{};
}

QCoro::Task<ElevationCheck> FakeElevationAuthority::check(QString actionId)
{
    asked.append(actionId);
    if (holds)
        co_await qCoro(&m_gate, &Gate::released);
    co_return answer;
}

QCoro::Task<PlatformStatus> FakeLocalNotifications::initialize()
{
    co_return initializeError.isEmpty() ? PlatformStatus::success() : PlatformStatus::failure(initializeError);
}

QCoro::Task<PlatformStatus> FakeLocalNotifications::show(int id, QString title, QString body)
{
    if (!showError.isEmpty())
        co_return PlatformStatus::failure(showError);
    posted.append({id, title, body});
    co_return PlatformStatus::success();
}

QCoro::Task<bool> FakeLocalNotifications::requestPermission()
{
    ++permissionRequests;
    co_return true;
}
