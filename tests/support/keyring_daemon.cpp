/*
 * Runs a real gnome-keyring-daemon with a temporary home and a known password, and locks or
 * unlocks its login collection over D-Bus. start() has to succeed before lock() and unlock() have
 * a service to talk to. It separates an environment that cannot host the daemon (unavailable) from
 * a step that went wrong (failed), with the reason in `why`. The password given at start is the
 * one unlock() sends again.
 */
#include "keyring_daemon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFileInfo>
#include <QMap>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
const QString daemonProgram = u"/usr/bin/gnome-keyring-daemon"_s;
const QString servicePath = u"/org/freedesktop/secrets"_s;
const QByteArray loginPassword = "test-password";

// A secret as the Secret Service carries it: (session, parameters, value, content type).
struct PlainSecret {
    // Member order is wire order: an object path, two byte arrays and a string give the D-Bus
    // signature (oayays).
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// Both operators must handle the fields in the same order; qDBusRegisterMetaType derives the
// signature from this one.
QDBusArgument& operator<<(QDBusArgument& argument, const PlainSecret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PlainSecret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// The reply, or nothing with `why` set.
std::optional<QDBusMessage> callSecrets(QDBusMessage message, QString* why)
{
    // Blocks until the reply arrives; a timeout also comes back as an error message.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply;
    *why = reply.errorMessage();
    return std::nullopt;
}
} // namespace

Q_DECLARE_METATYPE(PlainSecret)

KeyringDaemon::Outcome KeyringDaemon::start(QString* why)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        *why = u"no D-Bus session bus (run under dbus-run-session)"_s;
        return Outcome::unavailable;
    }
    if (!QFileInfo(daemonProgram).isExecutable()) {
        *why = u"gnome-keyring-daemon is not installed (package gnome-keyring)"_s;
        return Outcome::unavailable;
    }
    // Not null here, since interface() returns null only without a connection and that was ruled
    // out above.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // Has to come before the launch, as the daemon registers this same name itself.
    if (bus->isServiceRegistered(secretsService)) {
        *why = u"this session bus already has a Secret Service; the test needs a bus of its own"_s;
        return Outcome::unavailable;
    }
    if (!m_home.isValid()) {
        *why = u"no temporary home"_s;
        return Outcome::failed;
    }
    // A prompt the daemon asks for must fail here, never open on the developer's screen.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    // Programs the bus activates inherit the bus's environment, not the daemon's, so clearing the
    // variables for the daemon alone would not reach a prompter started that way.
    QDBusMessage noDisplay =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s,
                                       u"UpdateActivationEnvironment"_s);
    noDisplay << QVariant::fromValue(
        QMap<QString, QString>{{u"DISPLAY"_s, QString()}, {u"WAYLAND_DISPLAY"_s, QString()}});
    const QDBusMessage updated = QDBusConnection::sessionBus().call(noDisplay);
    if (updated.type() != QDBusMessage::ReplyMessage) {
        *why = updated.errorMessage();
        return Outcome::failed;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Home, data, configuration and runtime directories all point into the temporary home, which
    // keeps the developer's own keyrings out of the test.
    environment.insert(u"HOME"_s, m_home.path());
    environment.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_home.path());
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --unlock reads the login keyring's password from standard input and creates that
    // keyring unlocked; it becomes the default collection.
    m_daemon.start(daemonProgram, {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
    if (!m_daemon.waitForStarted()) {
        *why = m_daemon.errorString();
        return Outcome::failed;
    }
    m_daemon.write(loginPassword);
    // End of input marks the end of the password; no newline is sent, as it could count as part of
    // it.
    m_daemon.closeWriteChannel();
    // The password reaches the daemon only while events are processed.
    if (!QTest::qWaitFor([bus] { return bus->isServiceRegistered(secretsService).value(); }, 10000)) {
        *why = u"the keyring daemon did not register the Secret Service"_s;
        return Outcome::failed;
    }
    // A registered name does not say who holds it. The comparison works because --foreground keeps
    // the daemon in the process started here, with no fork to change its id.
    if (bus->servicePid(secretsService).value() != uint(m_daemon.processId())) {
        *why = u"another process owns the Secret Service"_s;
        return Outcome::failed;
    }
    return Outcome::started;
}

void KeyringDaemon::stop()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    // Allows 5 seconds for a clean exit, then kills; the second wait collects the process, so
    // stopping takes about 10 seconds at most.
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
    m_daemon.waitForFinished(5000);
}

bool KeyringDaemon::lock(QString* why)
{
    QDBusMessage lock =
        QDBusMessage::createMethodCall(secretsService, servicePath, u"org.freedesktop.Secret.Service"_s, u"Lock"_s);
    // Lock takes an array of object paths, hence a list for a single collection.
    lock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(loginCollection)});
    return callSecrets(lock, why).has_value();
}

bool KeyringDaemon::unlock(QString* why)
{
    // The Secret Service's own Unlock needs a prompt; gnome-keyring takes the password directly
    // on its internal interface, over a session without transport encryption.
    QDBusMessage open = QDBusMessage::createMethodCall(secretsService, servicePath, u"org.freedesktop.Secret.Service"_s,
                                                       u"OpenSession"_s);
    // The plain algorithm negotiates no key, but OpenSession still requires its variant argument.
    open << u"plain"_s << QVariant::fromValue(QDBusVariant(QString()));
    const std::optional<QDBusMessage> opened = callSecrets(open, why);
    if (!opened)
        return false;
    qDBusRegisterMetaType<PlainSecret>();
    // OpenSession replies with the algorithm's output at index 0 and the session path at index 1.
    // The parameters stay empty because a plain session has no cipher to configure.
    const PlainSecret secret{opened->arguments().value(1).value<QDBusObjectPath>(), {}, loginPassword, u"text/plain"_s};
    QDBusMessage unlock = QDBusMessage::createMethodCall(secretsService, servicePath,
                                                         u"org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"_s,
                                                         u"UnlockWithMasterPassword"_s);
    unlock << QVariant::fromValue(QDBusObjectPath(loginCollection)) << QVariant::fromValue(secret);
    return callSecrets(unlock, why).has_value();
}
