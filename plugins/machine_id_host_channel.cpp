/*
 * Answers one method on one channel with an id derived from the machine id file. invoke() checks
 * the names, reads the file and passes its bytes to deviceIdFor(), which validates and hashes
 * them; an empty result becomes a refusal.
 */
#include "machine_id_host_channel.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
const QString deviceIdentityChannel = u"com.tolvarin.vpn/device_identity"_s;
const QString getDeviceId = u"getDeviceId"_s;
// Fixed for good: changing it gives every Linux device a new id.
const QByteArray applicationKey = QByteArray::fromHex("5bba7ec1ac0eef5e3b6a60ab0d95547d");
// A machine id with its newline takes 33 bytes, so this leaves ample room while bounding the read.
constexpr qint64 machineIdReadLimit = 256;

// Each refusal has the same status, and only the text tells the reasons apart.
HostChannelResult unanswered(const QString& channel, const QString& method, const QString& why)
{
    return {HostChannelResult::Status::missingHandler,
            {},
            u"no handler for %1 on channel %2: %3"_s.arg(method, channel, why)};
}
} // namespace

QString MachineIdHostChannel::deviceIdFor(const QByteArray& machineId)
{
    // Anything else ("uninitialized" early in boot, an empty file in a container) would
    // give many machines the same id.
    static const QRegularExpression machineIdPattern(u"^[0-9a-fA-F]{32}$"_s);
    const QByteArray id = machineId.trimmed();
    if (!machineIdPattern.match(QString::fromLatin1(id)).hasMatch())
        return {};
    // Lower case first, so that the same id written in capitals gives the same hash.
    const QByteArray mac = QMessageAuthenticationCode::hash(id.toLower(), applicationKey, QCryptographicHash::Sha256);
    // SHA-256 gives 32 bytes, or 64 hex digits; the first 32 digits keep 128 bits.
    return QString::fromLatin1(mac.toHex().left(32));
}

QCoro::Task<HostChannelResult> MachineIdHostChannel::invoke(QString channel, QString method, QVariant arguments)
{
    Q_UNUSED(arguments)
    if (channel != deviceIdentityChannel || method != getDeviceId)
        co_return unanswered(channel, method, u"this host offers no such method"_s);
    QFile file(m_options.machineIdPath);
    if (!file.open(QIODevice::ReadOnly))
        co_return unanswered(channel, method, m_options.machineIdPath + u": "_s + file.errorString());
    const QString deviceId = deviceIdFor(file.read(machineIdReadLimit));
    if (deviceId.isEmpty())
        co_return unanswered(channel, method, m_options.machineIdPath + u" holds no machine id"_s);
    co_return HostChannelResult{HostChannelResult::Status::ok, deviceId, {}};
}
