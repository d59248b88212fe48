// Runs under its own session bus with a gnome-keyring daemon of its own, whose login
// keyring lives in a temporary home and is unlocked at start.
#include "keychain_secure_store.h"
#include "platform/platform.h"
#include "support/keyring_daemon.h"
#include "support/printers.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The service name decides which items a store sees, so two stores with the same name share their
// items and two with different names do not.
KeychainSecureStore::Options serviceNamed(const QString& name)
{
    KeychainSecureStore::Options options;
    options.service = name;
    return options;
}
} // namespace

class TestKeychainSecureStore : public QObject {
    Q_OBJECT
private:
    KeyringDaemon m_keyring;

private slots:
    void initTestCase() { TOLVARIN_START_KEYRING(m_keyring); }

    void cleanupTestCase() { m_keyring.stop(); }

    void cleanup() { Platform::reset(); }

    // Through the registry, as the App uses it: each job also runs under the deadline.
    void writeReadOverwriteRemove()
    {
        Platform::registerSecureStore(std::make_unique<KeychainSecureStore>(serviceNamed(u"tolvarin-test"_s)));
        SecureStore* store = Platform::secureStore();
        const QString key = u"tolvarin.device_id.v1"_s;
        const QString value = u"3f2c9a8e-5b7d-4c1e-9f0a-7d6e5c4b3a21 ü 澜"_s;

        SecureStoreResult result = QCoro::waitFor(store->write(key, value));
        QCOMPARE(result.status, SecureStoreResult::Status::ok);
        result = QCoro::waitFor(store->read(key));
        QCOMPARE(result.status, SecureStoreResult::Status::ok);
        QCOMPARE(result.value, value);

        QCOMPARE(QCoro::waitFor(store->write(key, u"second"_s)).status, SecureStoreResult::Status::ok);
        QCOMPARE(QCoro::waitFor(store->read(key)).value, u"second"_s);

        QVERIFY(QCoro::waitFor(store->remove(key)).succeeded());
        result = QCoro::waitFor(store->read(key));
        QCOMPARE(result.status, SecureStoreResult::Status::notFound);
        QVERIFY(result.value.isEmpty());
    }

    void missingKeyIsNotFound()
    {
        KeychainSecureStore store(serviceNamed(u"tolvarin-test"_s));
        const SecureStoreResult read = QCoro::waitFor(store.read(u"never.written"_s));
        QCOMPARE(read.status, SecureStoreResult::Status::notFound);
        QVERIFY(read.succeeded());
        QVERIFY(QCoro::waitFor(store.remove(u"never.written"_s)).succeeded());
    }

    void servicesKeepTheirOwnItems()
    {
        KeychainSecureStore mine(serviceNamed(u"tolvarin-test"_s));
        KeychainSecureStore other(serviceNamed(u"tolvarin-other"_s));
        const QString key = u"shared.key"_s;
        QCOMPARE(QCoro::waitFor(mine.write(key, u"mine"_s)).status, SecureStoreResult::Status::ok);
        QCOMPARE(QCoro::waitFor(other.read(key)).status, SecureStoreResult::Status::notFound);
        QCOMPARE(QCoro::waitFor(other.write(key, u"other"_s)).status, SecureStoreResult::Status::ok);
        QCOMPARE(QCoro::waitFor(mine.read(key)).value, u"mine"_s);
        QVERIFY(QCoro::waitFor(mine.remove(key)).succeeded());
        QCOMPARE(QCoro::waitFor(other.read(key)).value, u"other"_s);
        QVERIFY(QCoro::waitFor(other.remove(key)).succeeded());
    }

    // A store that goes away while its job runs leaves the job to end by itself.
    void storeDestroyedWhileAJobRuns()
    {
        auto store = std::make_unique<KeychainSecureStore>(serviceNamed(u"tolvarin-test"_s));
        QCoro::Task<SecureStoreResult> pending = store->write(u"late"_s, u"value"_s);
        store.reset();
        QCOMPARE(QCoro::waitFor(std::move(pending)).status, SecureStoreResult::Status::ok);
        KeychainSecureStore again(serviceNamed(u"tolvarin-test"_s));
        QCOMPARE(QCoro::waitFor(again.read(u"late"_s)).value, u"value"_s);
        QVERIFY(QCoro::waitFor(again.remove(u"late"_s)).succeeded());
    }

    // A locked keyring asks for a prompt, which fails here. The store then neither hands out
    // the value nor takes a new one, and says it could not look rather than that nothing is
    // there; unlocked again, it has kept the value.
    void lockedKeyringKeepsItsSecrets()
    {
        Platform::setSecureStoreDeadline(2s);
        Platform::registerSecureStore(std::make_unique<KeychainSecureStore>(serviceNamed(u"tolvarin-test"_s)));
        SecureStore* store = Platform::secureStore();
        const QString key = u"kept.locked"_s;
        QCOMPARE(QCoro::waitFor(store->write(key, u"secret"_s)).status, SecureStoreResult::Status::ok);

        QString why;
        QVERIFY2(m_keyring.lock(&why), qPrintable(why));

        for (const QString& name : {key, u"never.written"_s}) {
            const SecureStoreResult read = QCoro::waitFor(store->read(name));
            QCOMPARE(read.status, SecureStoreResult::Status::failed);
            QVERIFY(read.value.isEmpty());
            QCOMPARE(read.error, u"the keyring is locked; whether it holds the item is unknown"_s);
        }
        const SecureStoreResult write = QCoro::waitFor(store->write(u"new.key"_s, u"x"_s));
        QVERIFY(!write.succeeded());
        QVERIFY(!write.error.isEmpty());

        QVERIFY2(m_keyring.unlock(&why), qPrintable(why));
        QCOMPARE(QCoro::waitFor(store->read(key)), (SecureStoreResult{SecureStoreResult::Status::ok, u"secret"_s, {}}));
        QCOMPARE(QCoro::waitFor(store->read(u"never.written"_s)).status, SecureStoreResult::Status::notFound);
        QVERIFY(QCoro::waitFor(store->remove(key)).succeeded());
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecureStore)
#include "test_keychain_secure_store.moc"
