#include "dbus_local_notifications.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {
QString errorText(const QDBusMessage& reply)
{
    if (reply.errorMessage().isEmpty())
        return reply.errorName();
    return reply.errorName() + u": "_s + reply.errorMessage();
}
} // namespace

namespace notifications_detail {
// One post's place in line; it outlives the plug-in while a later post still waits on it.
class Turn : public QObject {
    Q_OBJECT
public:
    // The flag is set before the signal, so a post that comes later sees it and does not wait for
    // a signal that has already passed.
    void finish()
    {
        finished = true;
        emit done();
    }
    bool finished = false;

signals:
    void done();
};
} // namespace notifications_detail

using notifications_detail::Turn;

DBusLocalNotifications::DBusLocalNotifications()
    : DBusLocalNotifications(Options{})
{
}

DBusLocalNotifications::DBusLocalNotifications(Options options, QDBusConnection connection)
    : m_options(std::move(options))
    , m_connection(std::move(connection))
{
}

DBusLocalNotifications::~DBusLocalNotifications() = default;

QDBusMessage DBusLocalNotifications::methodCall(const QString& method) const
{
    return QDBusMessage::createMethodCall(m_options.service, m_options.path, m_options.interface, method);
}

QCoro::Task<PlatformStatus> DBusLocalNotifications::initialize()
{
    if (!m_connection.isConnected())
        co_return PlatformStatus::failure(u"no session bus: "_s + m_connection.lastError().message());
    QPointer self(this);
    const QDBusPendingCall call =
        m_connection.asyncCall(methodCall(u"GetCapabilities"_s), int(m_options.initializeDeadline.count()));
    const QDBusMessage reply = co_await call;
    if (!self)
        co_return PlatformStatus::failure(u"the notification plug-in was closed"_s);
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return PlatformStatus::failure(errorText(reply));
    const QList<QVariant> answer = reply.arguments();
    if (answer.size() != 1 || answer.constFirst().metaType() != QMetaType::fromType<QStringList>())
        co_return PlatformStatus::failure(
            u"GetCapabilities answered with an unexpected signature \"%1\""_s.arg(reply.signature()));
    m_bodyMarkup = answer.constFirst().toStringList().contains(u"body-markup"_s);
    co_return PlatformStatus::success();
}

QCoro::Task<PlatformStatus> DBusLocalNotifications::show(int id, QString title, QString body)
{
    QPointer self(this);
    // Posts go one after another: the server answers a post with the id that the next post
    // must name as the one it replaces.
    std::shared_ptr<Turn> previous = std::exchange(m_lastTurn, std::make_shared<Turn>());
    const std::shared_ptr<Turn> mine = m_lastTurn;
    if (previous && !previous->finished)
        co_await qCoro(previous.get(), &Turn::done);
    previous.reset();
    if (!self) {
        mine->finish();
        co_return PlatformStatus::failure(u"the notification plug-in was closed"_s);
    }

    QDBusMessage message = methodCall(u"Notify"_s);
    QVariantMap hints;
    if (!m_options.desktopEntry.isEmpty())
        hints.insert(u"desktop-entry"_s, m_options.desktopEntry);
    // A server that announced body-markup reads the body as markup, and the body carries the
    // server's name as the network gave it. The summary is plain text for every server.
    const QString shownBody = m_bodyMarkup ? body.toHtmlEscaped() : body;
    // No actions, and the server's own display time.
    message << m_options.appName << m_serverIds.value(id, 0u) << QString() << title << shownBody << QStringList()
            << hints << -1;
    const QDBusPendingCall call = m_connection.asyncCall(message, int(m_options.postDeadline.count()));
    const QDBusMessage reply = co_await call;
    mine->finish();
    if (!self)
        co_return PlatformStatus::failure(u"the notification plug-in was closed"_s);
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return PlatformStatus::failure(errorText(reply));
    const QList<QVariant> answer = reply.arguments();
    if (answer.size() != 1 || answer.constFirst().metaType() != QMetaType::fromType<uint>())
        co_return PlatformStatus::failure(
            u"Notify answered with an unexpected signature \"%1\""_s.arg(reply.signature()));
    m_serverIds.insert(id, answer.constFirst().toUInt());
    co_return PlatformStatus::success();
}

QCoro::Task<bool> DBusLocalNotifications::requestPermission()
{
    co_return true;
}

#include "dbus_local_notifications.moc"
