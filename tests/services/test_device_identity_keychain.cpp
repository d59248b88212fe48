// The device id kept in a real keyring through QtKeychain: stored on the first run, read back
// on the next, and no owner-only file while the keyring answers.
#include "keychain_secure_store.h"
#include "platform/platform.h"
#include "services/device_identity.h"
#include "support/keyring_daemon.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Uses the real keyring store in place of the fake. One provider makes and stores the id, the test
// reads it back past the provider, and a second provider then finds it.
class TestDeviceIdentityKeychain : public QObject {
    Q_OBJECT
private:
    KeyringDaemon keyring;
    QTemporaryDir dir;

private slots:
    void initTestCase() { TOLVARIN_START_KEYRING(keyring); }

    void cleanupTestCase()
    {
        // Platform lets go of the store before the keyring it talks to is stopped.
        Platform::reset();
        keyring.stop();
    }

    void storedInTheKeyringAndReadBack()
    {
        KeychainSecureStore::Options storeOptions;
        // A service name of its own keeps this test's entry apart from entries under other names.
        storeOptions.service = u"tolvarin-identity-test"_s;
        Platform::registerSecureStore(std::make_unique<KeychainSecureStore>(storeOptions));
        const DeviceIdentityProvider::Options options{u"Linux"_s, u"linux"_s, {}, dir.filePath(u"fallback"_s)};

        DeviceIdentity first;
        {
            DeviceIdentityProvider provider(options);
            first = QCoro::waitFor(provider.resolve());
        }
        QCOMPARE(first.source, u"secure-storage (new)"_s);
        // Reads the store directly, which shows that the id is in the keyring and not just in the
        // provider.
        const SecureStoreResult stored =
            QCoro::waitFor(Platform::secureStore()->read(DeviceIdentityProvider::storageKey));
        QCOMPARE(stored.status, SecureStoreResult::Status::ok);
        QCOMPARE(stored.value, first.deviceId);

        DeviceIdentityProvider secondRun(options);
        const DeviceIdentity second = QCoro::waitFor(secondRun.resolve());
        QCOMPARE(second.source, u"secure-storage"_s);
        QCOMPARE(second.deviceId, first.deviceId);
        QVERIFY(!QFile::exists(QDir(dir.filePath(u"fallback"_s)).filePath(DeviceIdentityProvider::storageKey)));
        // Removes the entry again, and checks that removal works too.
        QVERIFY(QCoro::waitFor(Platform::secureStore()->remove(DeviceIdentityProvider::storageKey)).succeeded());
    }
};

QTEST_GUILESS_MAIN(TestDeviceIdentityKeychain)
#include "test_device_identity_keychain.moc"
