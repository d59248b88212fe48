#include "device_identity.h"

#include "platform/platform.h"
#include "services/backend/session_store.h"
#include "utilities/diagnostics.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"DeviceIdentityProvider"_s;
const QString sourceNative = u"native"_s;
const QString sourceHardware = u"hardware-uuid"_s;
const QString sourceStored = u"secure-storage"_s;
const QString sourceStoredNew = u"secure-storage (new)"_s;
const QString sourcePerRun = u"random-per-session (storage unavailable)"_s;
constexpr qsizetype shortIdLength = 8;

DeviceIdentityError closedError()
{
    return DeviceIdentityError("the device identity provider was closed");
}
} // namespace

// resolve logs this text, so a long id is cut: a 36-character UUID shows its first 8 characters
// and an ellipsis.
QString DeviceIdentity::toString() const
{
    const QString shortId = deviceId.size() > shortIdLength ? deviceId.left(shortIdLength) + u"…"_s : deviceId;
    return u"DeviceIdentity("_s + type + u", source="_s + source + u", id="_s + shortId + u")"_s;
}

// The digest has 64 hex digits, of which the first 32, or 128 bits, are kept. The same text gives
// the same id, so nothing needs storing.
QString hashDeviceId(const QString& text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest.left(32));
}

QString generateUuidV4()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof(words));
    // Version 4 goes in the high half of byte 6 and the variant in the top two bits of byte 8:
    // 0xFF becomes 0x4F and 0xBF. The other 122 bits stay random.
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
}

// A line with "IOPlatformUUID" = "AB-12" gives AB-12; a missing or blank value gives nothing.
std::optional<QString> parseIoregPlatformUuid(const QString& output)
{
    static const QRegularExpression pattern(u"\"IOPlatformUUID\"\\s*=\\s*\"([^\"]+)\""_s);
    const QRegularExpressionMatch match = pattern.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    const QString value = match.captured(1).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

DeviceIdentityProvider::Options DeviceIdentityProvider::Options::forThisMachine()
{
#if defined(Q_OS_MACOS)
    return {u"Mac"_s, u"macos"_s, u"/usr/sbin/ioreg"_s, {}};
#else
    return {u"Linux"_s, u"linux"_s, {}, {}};
#endif
}

DeviceIdentityProvider::DeviceIdentityProvider(QObject* parent)
    : DeviceIdentityProvider(Options::forThisMachine(), parent)
{
}

DeviceIdentityProvider::DeviceIdentityProvider(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_store(new SessionStore(m_options.fallbackDirectory, this, component))
{
}

DeviceIdentityProvider::~DeviceIdentityProvider()
{
    // Set before waking, because a QPointer to this object is not yet null inside this destructor;
    // the resumed waiters see the flag and throw closedError.
    m_closing = true;
    m_waiting.wakeAll();
}

DeviceIdentity DeviceIdentityProvider::identity(QString deviceId, QString source) const
{
    return DeviceIdentity{std::move(deviceId), _displayName(), m_options.type, std::move(source)};
}

QCoro::Task<DeviceIdentity> DeviceIdentityProvider::resolve()
{
    QPointer self(this);
    // A copy on purpose: QCoro's promise moves from any non-const lvalue given to co_return,
    // which would empty the held identity for every later caller.
    if (m_identity)
        co_return DeviceIdentity(*m_identity);
    if (m_resolving) {
        co_await m_waiting.wait();
        if (!self || m_closing)
            throw closedError();
        if (m_identity)
            co_return DeviceIdentity(*m_identity);
        if (m_failure)
            std::rethrow_exception(m_failure);
        throw closedError();
    }

    m_resolving = true;
    std::optional<DeviceIdentity> resolved;
    std::exception_ptr failure;
    try {
        resolved = co_await _resolve();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_closing)
        throw closedError();
    m_resolving = false;
    if (resolved) {
        m_identity = resolved;
        logLine(component, u"resolved "_s + resolved->toString());
    }
    // Waiters resume inside wakeAll, so they still see this resolution's failure.
    m_failure = failure;
    m_waiting.wakeAll();
    m_failure = nullptr;
    if (failure)
        std::rethrow_exception(failure);
    co_return *resolved;
}

QCoro::Task<DeviceIdentity> DeviceIdentityProvider::_resolve()
{
    QPointer self(this);
    if (HostChannel* channel = Platform::hostChannel()) {
        const HostChannelResult answer = co_await channel->invoke(hostChannel, u"getDeviceId"_s, {});
        if (!self)
            throw closedError();
        switch (answer.status) {
        case HostChannelResult::Status::ok:
            if (answer.value.typeId() == QMetaType::QString && !answer.value.toString().trimmed().isEmpty())
                co_return identity(answer.value.toString().trimmed(), sourceNative);
            break;
        case HostChannelResult::Status::missingHandler:
        case HostChannelResult::Status::platformError:
            break;
        case HostChannelResult::Status::otherError:
            throw DeviceIdentityError((u"the host could not give the device id: "_s + answer.error).toStdString());
        }
    }

    const std::optional<QString> hardwareUuid = co_await ioMacHardwareUuid();
    if (!self)
        throw closedError();
    if (hardwareUuid)
        co_return identity(hashDeviceId(*hardwareUuid), sourceHardware);

    const SecureStoreResult stored = co_await m_store->read(storageKey);
    if (!self)
        throw closedError();
    if (!stored.succeeded()) {
        // The store may well hold this device's id: a new one stored now would replace it once
        // the store answers again, and the service would count one more device.
        logLine(component, u"the kept device id could not be read; using an id for this run only and storing none"_s,
                stored.error);
        co_return identity(generateUuidV4(), sourcePerRun);
    }
    if (!stored.value.trimmed().isEmpty())
        co_return identity(stored.value.trimmed(), sourceStored);

    const QString generated = generateUuidV4();
    const bool kept = co_await m_store->write(storageKey, generated);
    if (!self)
        throw closedError();
    if (kept)
        co_return identity(generated, sourceStoredNew);
    co_return identity(generateUuidV4(), sourcePerRun);
}

QCoro::Task<std::optional<QString>> DeviceIdentityProvider::ioMacHardwareUuid()
{
    ProcessRunner* runner = Platform::processRunner();
    // forThisMachine leaves the path empty off macOS, so this source is skipped there.
    if (m_options.ioregPath.isEmpty() || !runner)
        co_return std::nullopt;
    // Built outside the co_await: g++ 12 mis-compiles a braced list inside one.
    const QStringList arguments{u"-rd1"_s, u"-c"_s, u"IOPlatformExpertDevice"_s};
    try {
        const ProcessResult result = co_await runner->run(m_options.ioregPath, arguments);
        // A failed run counts as no UUID, like undecodable output below, so _resolve can go on to
        // the store.
        if (!result.started || result.crashed || result.exitCode != 0)
            co_return std::nullopt;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString output = decoder(result.standardOutput);
        // Must follow the conversion into output, since invalid bytes are noticed only while
        // decoding.
        if (decoder.hasError())
            co_return std::nullopt;
        co_return parseIoregPlatformUuid(output);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}
