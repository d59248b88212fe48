// Runs under its own session bus with a gnome-keyring daemon of its own, whose login
// keyring lives in a temporary home and is unlocked at start.
#include "keychain_secure_store.h"
#include "platform/platform.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {
const QString kDaemon = QStringLiteral("/usr/bin/gnome-keyring-daemon");
const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kLoginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");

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
    QTemporaryDir home;
    QProcess daemon;

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no D-Bus session bus (run under dbus-run-session)");
        if (!QFileInfo(kDaemon).isExecutable())
            QSKIP("gnome-keyring-daemon is not installed (package gnome-keyring)");
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        if (bus->isServiceRegistered(kSecrets))
            QSKIP("this session bus already has a Secret Service; the test needs a bus of its own");
        QVERIFY(home.isValid());
        // A prompt the daemon asks for must fail here, never open on the developer's screen.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QDBusMessage noDisplay = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
        noDisplay << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("DISPLAY"), QString()},
                                                                {QStringLiteral("WAYLAND_DISPLAY"), QString()}});
        const QDBusMessage updated = QDBusConnection::sessionBus().call(noDisplay);
        QVERIFY2(updated.type() == QDBusMessage::ReplyMessage, qPrintable(updated.errorMessage()));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        daemon.setProcessEnvironment(environment);
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // --unlock reads the login keyring's password from standard input and creates that
        // keyring unlocked; it becomes the default collection.
        daemon.start(kDaemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                               QStringLiteral("--components=secrets")});
        QVERIFY2(daemon.waitForStarted(), qPrintable(daemon.errorString()));
        daemon.write("test-password");
        daemon.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(kSecrets), 10000);
        QCOMPARE(bus->servicePid(kSecrets).value(), uint(daemon.processId()));
    }

    void cleanupTestCase()
    {
        if (daemon.state() == QProcess::NotRunning)
            return;
        daemon.terminate();
        if (!daemon.waitForFinished(5000))
            daemon.kill();
        daemon.waitForFinished(5000);
    }

    void cleanup() { Platform::reset(); }

    // Through the registry, as the App uses it: each job also runs under the deadline.
    void writeReadOverwriteRemove()
    {
        Platform::registerSecureStore(std::make_unique<KeychainSecureStore>(serviceNamed("tolvarin-test")));
        SecureStore* store = Platform::secureStore();
        const QString key = QStringLiteral("tolvarin.device_id.v1");
        const QString value = QStringLiteral("3f2c9a8e-5b7d-4c1e-9f0a-7d6e5c4b3a21 ü 澜");

        SecureStoreResult result = QCoro::waitFor(store->write(key, value));
        QCOMPARE(result.status, SecureStoreResult::Status::ok);
        result = QCoro::waitFor(store->read(key));
        QCOMPARE(result.status, SecureStoreResult::Status::ok);
        QCOMPARE(result.value, value);

        QCOMPARE(QCoro::waitFor(store->write(key, QStringLiteral("second"))).status, SecureStoreResult::Status::ok);
        QCOMPARE(QCoro::waitFor(store->read(key)).value, QStringLiteral("second"));

        QVERIFY(QCoro::waitFor(store->remove(key)).succeeded());
        result = QCoro::waitFor(store->read(key));
        QCOMPARE(result.status, SecureStoreResult::Status::notFound);
        QVERIFY(result.value.isEmpty());
    }

    void missingKeyIsNotFound()
    {
        KeychainSecureStore store(serviceNamed("tolvarin-test"));
        const SecureStoreResult read = QCoro::waitFor(store.read(QStringLiteral("never.written")));
        QCOMPARE(read.status, SecureStoreResult::Status::notFound);
        QVERIFY(read.succeeded());
        QVERIFY(QCoro::waitFor(store.remove(QStringLiteral("never.written"))).succeeded());
    }

    void servicesKeepTheirOwnItems()
    {
        KeychainSecureStore mine(serviceNamed("tolvarin-test"));
        KeychainSecureStore other(serviceNamed("tolvarin-other"));
        const QString key = QStringLiteral("shared.key");
        QCOMPARE(QCoro::waitFor(mine.write(key, QStringLiteral("mine"))).status, SecureStoreResult::Status::ok);
        QCOMPARE(QCoro::waitFor(other.read(key)).status, SecureStoreResult::Status::notFound);
        QCOMPARE(QCoro::waitFor(other.write(key, QStringLiteral("other"))).status, SecureStoreResult::Status::ok);
        QCOMPARE(QCoro::waitFor(mine.read(key)).value, QStringLiteral("mine"));
        QVERIFY(QCoro::waitFor(mine.remove(key)).succeeded());
        QCOMPARE(QCoro::waitFor(other.read(key)).value, QStringLiteral("other"));
        QVERIFY(QCoro::waitFor(other.remove(key)).succeeded());
    }

    // A store that goes away while its job runs leaves the job to end by itself.
    void storeDestroyedWhileAJobRuns()
    {
        auto store = std::make_unique<KeychainSecureStore>(serviceNamed("tolvarin-test"));
        QCoro::Task<SecureStoreResult> pending = store->write(QStringLiteral("late"), QStringLiteral("value"));
        store.reset();
        QCOMPARE(QCoro::waitFor(std::move(pending)).status, SecureStoreResult::Status::ok);
        KeychainSecureStore again(serviceNamed("tolvarin-test"));
        QCOMPARE(QCoro::waitFor(again.read(QStringLiteral("late"))).value, QStringLiteral("value"));
        QVERIFY(QCoro::waitFor(again.remove(QStringLiteral("late"))).succeeded());
    }

    // Last, as the keyring stays locked: unlocking it takes a prompt, which nobody can answer
    // here. The store then neither hands out the value nor takes a new one.
    void lockedKeyringKeepsItsSecrets()
    {
        Platform::setSecureStoreDeadline(2s);
        Platform::registerSecureStore(std::make_unique<KeychainSecureStore>(serviceNamed("tolvarin-test")));
        SecureStore* store = Platform::secureStore();
        const QString key = QStringLiteral("kept.locked");
        QCOMPARE(QCoro::waitFor(store->write(key, QStringLiteral("secret"))).status, SecureStoreResult::Status::ok);

        QDBusMessage lock =
            QDBusMessage::createMethodCall(kSecrets, QStringLiteral("/org/freedesktop/secrets"),
                                           QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        lock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLoginCollection)});
        const QDBusMessage locked = QDBusConnection::sessionBus().call(lock);
        QVERIFY2(locked.type() == QDBusMessage::ReplyMessage, qPrintable(locked.errorMessage()));

        const SecureStoreResult read = QCoro::waitFor(store->read(key));
        QVERIFY2(read.status != SecureStoreResult::Status::ok, qPrintable(read.value));
        QVERIFY(read.value.isEmpty());
        const SecureStoreResult write = QCoro::waitFor(store->write(QStringLiteral("new.key"), QStringLiteral("x")));
        QVERIFY(!write.succeeded());
        QVERIFY(!write.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecureStore)
#include "test_keychain_secure_store.moc"
