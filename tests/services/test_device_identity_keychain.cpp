// The device id kept in a real keyring through QtKeychain: stored on the first run, read back
// on the next, no owner-only file while the keyring answers, and kept through a run that
// found the keyring locked.
#include "keychain_secure_store.h"
#include "platform/platform.h"
#include "services/device_identity.h"
#include "support/keyring_daemon.h"
#include "support/log_capture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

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

    // A locked keyring whose unlock prompt fails cannot say whether it holds the id: that run
    // gets an id of its own and stores none, and the kept id is back once the keyring opens.
    void lockedKeyringKeepsTheId()
    {
        KeychainSecureStore::Options storeOptions;
        storeOptions.service = u"tolvarin-identity-test"_s;
        Platform::registerSecureStore(std::make_unique<KeychainSecureStore>(storeOptions));
        const DeviceIdentityProvider::Options options{u"Linux"_s, u"linux"_s, {}, dir.filePath(u"fallback"_s)};
        const QString fallbackFile = QDir(dir.filePath(u"fallback"_s)).filePath(DeviceIdentityProvider::storageKey);
        DeviceIdentity kept;
        {
            DeviceIdentityProvider provider(options);
            kept = QCoro::waitFor(provider.resolve());
        }
        QCOMPARE(kept.source, u"secure-storage (new)"_s);

        QString why;
        QVERIFY2(keyring.lock(&why), qPrintable(why));
        {
            LogCapture log;
            DeviceIdentityProvider provider(options);
            const DeviceIdentity lockedRun = QCoro::waitFor(provider.resolve());
            QCOMPARE(lockedRun.source, u"random-per-session (storage unavailable)"_s);
            QVERIFY(lockedRun.deviceId != kept.deviceId);
            QVERIFY2(log.contains(u"DeviceIdentityProvider: the kept device id could not be read; using an id for "
                                  "this run only and storing none — the keyring is locked; whether it holds the "
                                  "item is unknown"_s),
                     qPrintable(log.lines().join(u'\n')));
        }
        QVERIFY(!QFile::exists(fallbackFile));

        // The next session: the desktop's login unlocks the keyring.
        QVERIFY2(keyring.unlock(&why), qPrintable(why));
        DeviceIdentityProvider reopened(options);
        const DeviceIdentity afterwards = QCoro::waitFor(reopened.resolve());
        QCOMPARE(afterwards.source, u"secure-storage"_s);
        QCOMPARE(afterwards.deviceId, kept.deviceId);
        QVERIFY(!QFile::exists(fallbackFile));
        QVERIFY(QCoro::waitFor(Platform::secureStore()->remove(DeviceIdentityProvider::storageKey)).succeeded());
    }
};

QTEST_GUILESS_MAIN(TestDeviceIdentityKeychain)
#include "test_device_identity_keychain.moc"
