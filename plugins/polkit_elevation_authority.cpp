#include "polkit_elevation_authority.h"

#include "utilities/diagnostics.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QFile>
#include <QPointer>
#include <QVariantMap>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"PolkitElevationAuthority"_s;
const QString resultSignature = u"(bba{ss})"_s;
// polkit's CheckAuthorizationFlags: 0 is "no user interaction".
constexpr uint noInteraction = 0;

using Details = QMap<QString, QString>;

ElevationCheck unanswered(const QString& why)
{
    logLine(component, u"no answer from polkit; a prompt may show"_s, why);
    return ElevationCheck::unanswered;
}
} // namespace

PolkitElevationAuthority::PolkitElevationAuthority()
    : PolkitElevationAuthority(Options{})
{
}

PolkitElevationAuthority::PolkitElevationAuthority(Options options, QDBusConnection connection)
    : m_options(std::move(options))
    , m_connection(std::move(connection))
{
    qDBusRegisterMetaType<Details>();
}

std::optional<quint64> PolkitElevationAuthority::startTimeFromStat(const QByteArray& stat)
{
    // The command name (field 2) is in parentheses and may itself hold blanks and parentheses:
    // the fields are counted from the last closing one, which is followed by field 3.
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(nameEnd + 1).simplified().split(' ');
    constexpr int startTimeField = 22;
    constexpr int firstField = 3;
    if (fields.size() <= startTimeField - firstField)
        return std::nullopt;
    bool ok = false;
    const quint64 startTime = fields.at(startTimeField - firstField).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return startTime;
}

QCoro::Task<ElevationCheck> PolkitElevationAuthority::check(QString actionId)
{
    if (!m_connection.isConnected())
        co_return unanswered(u"no system bus: "_s + m_connection.lastError().message());
    QFile statFile(m_options.procSelfStat);
    if (!statFile.open(QIODevice::ReadOnly))
        co_return unanswered(u"cannot read "_s + m_options.procSelfStat + u": "_s + statFile.errorString());
    const std::optional<quint64> startTime = startTimeFromStat(statFile.readAll());
    if (!startTime)
        co_return unanswered(u"no start time in "_s + m_options.procSelfStat);

    QDBusArgument subject;
    subject.beginStructure();
    subject << u"unix-process"_s
            << QVariantMap{{u"pid"_s, QVariant::fromValue(uint(::getpid()))},
                           {u"start-time"_s, QVariant::fromValue(*startTime)},
                           {u"uid"_s, QVariant::fromValue(int(::getuid()))}};
    subject.endStructure();
    QDBusMessage message =
        QDBusMessage::createMethodCall(m_options.service, m_options.path, m_options.interface, u"CheckAuthorization"_s);
    message << QVariant::fromValue(subject) << actionId << QVariant::fromValue(Details{}) << noInteraction << QString();

    QPointer self(this);
    const QDBusPendingCall call = m_connection.asyncCall(message, int(m_options.deadline.count()));
    const QDBusMessage reply = co_await call;
    if (!self)
        co_return ElevationCheck::unanswered;
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return unanswered(reply.errorName() + u": "_s + reply.errorMessage());
    if (reply.signature() != resultSignature)
        co_return unanswered(u"an answer of signature \"%1\""_s.arg(reply.signature()));
    const QDBusArgument result = reply.arguments().constFirst().value<QDBusArgument>();
    bool authorized = false;
    bool challenge = false;
    Details details;
    result.beginStructure();
    result >> authorized >> challenge >> details;
    result.endStructure();
    if (authorized)
        co_return ElevationCheck::authorized;
    if (challenge)
        co_return ElevationCheck::challenge;
    co_return ElevationCheck::notAuthorized;
}
