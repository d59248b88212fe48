#include "devices_section.h"

#include "l10n/app_localizations.h"
#include "screens/console/console_theme.h"
#include "services/console_service.h"
#include "utilities/launch.h"

using namespace Qt::StringLiterals;

DevicesSection::DevicesSection(QObject* parent)
    : SectionController(parent)
{
    connect(this, &SectionController::textsChanged, this, &DevicesSection::contentChanged);
    connect(this, &SectionController::textsChanged, this, &DevicesSection::removalConfirmationChanged);
}

void DevicesSection::opened()
{
    launch(_load());
}

void DevicesSection::retry()
{
    m_loading = true;
    emit loadingChanged();
    launch(_load());
}

QCoro::Task<> DevicesSection::_load()
{
    QPointer self(this);
    ConsoleApi* api = console();
    QVariantMap result{{u"reason"_s, u"no_backend"_s}};
    if (api) {
        result = co_await api->listDevices();
        if (!self)
            co_return;
    }
    m_devices = result.value(u"devices"_s).toList();
    const QVariant reason = result.value(u"reason"_s);
    m_reason = reason.isValid() && !reason.isNull() ? std::optional(reason.toString()) : std::nullopt;
    m_loading = false;
    emit contentChanged();
    emit loadingChanged();
}

QString DevicesSection::_deviceName(const QVariantMap& device) const
{
    const QString name = ConsoleFormat::textOf(device.value(u"name"_s)).trimmed();
    return name.isEmpty() ? texts().consoleUnknownDevice() : name;
}

QString DevicesSection::_platformIcon(const QVariant& deviceType)
{
    const QString type = ConsoleFormat::textOf(deviceType).toLower();
    const auto any = [&](std::initializer_list<QStringView> words) {
        return std::any_of(words.begin(), words.end(), [&](QStringView word) { return type.contains(word); });
    };
    if (any({u"ios", u"iphone", u"ipad"}))
        return u"phone_iphone_outlined"_s;
    if (any({u"android"}))
        return u"phone_android_outlined"_s;
    if (any({u"mac", u"osx"}))
        return u"laptop_mac_outlined"_s;
    if (any({u"windows"}))
        return u"laptop_windows_outlined"_s;
    if (any({u"linux"}))
        return u"laptop_outlined"_s;
    return u"devices_other_outlined"_s;
}

QString DevicesSection::_platformLabel(const QString& deviceType)
{
    return deviceType.isEmpty() ? deviceType : deviceType.first(1).toUpper() + deviceType.mid(1);
}

QString DevicesSection::_details(const QVariantMap& device) const
{
    QStringList detail;
    const QString type = ConsoleFormat::textOf(device.value(u"device_type"_s));
    if (!type.isEmpty())
        detail.append(_platformLabel(type));
    const QString address = ConsoleFormat::textOf(device.value(u"ip_address"_s));
    if (!address.isEmpty())
        detail.append(address);
    QStringList parts;
    if (!detail.isEmpty())
        parts.append(detail.join(u" · "_s));
    const QVariant lastConnected = device.value(u"last_connected_at"_s);
    const QVariant seen = lastConnected.isValid() && !lastConnected.isNull() ? lastConnected : device.value(u"created_at"_s);
    if (seen.isValid() && !seen.isNull())
        parts.append(texts().consoleLastSeen(ConsoleFormat::dateTime(seen)));
    return parts.join(u"  ·  "_s);
}

QVariantList DevicesSection::rows() const
{
    QVariantList rows;
    for (const QVariant& row : m_devices) {
        const QVariantMap device = row.toMap();
        const QString id = ConsoleFormat::textOf(device.value(u"id"_s));
        const QVariant isActive = device.value(u"is_active"_s);
        const QString name = _deviceName(device);
        rows.append(QVariantMap{
            {u"id"_s, id},
            {u"name"_s, name},
            {u"removeLabel"_s, texts().consoleRemoveDeviceNamed(name)},
            {u"active"_s, isActive.typeId() == QMetaType::Bool && isActive.toBool()},
            {u"icon"_s, _platformIcon(device.value(u"device_type"_s))},
            {u"details"_s, _details(device)},
            {u"removing"_s, m_removingId && *m_removingId == id},
        });
    }
    return rows;
}

QString DevicesSection::countText() const
{
    return unavailable() ? QString() : texts().consoleDeviceCountLabel(int(m_devices.size()));
}

bool DevicesSection::unavailable() const
{
    // Every reason is a list that could not be read, a failed query included: never "none yet".
    return m_reason.has_value();
}

QString DevicesSection::removalConfirmationText() const
{
    return m_confirming ? texts().consoleRemoveDeviceBody(_deviceName(*m_confirming)) : QString();
}

void DevicesSection::_confirmRemove(int index)
{
    if (index < 0 || index >= m_devices.size())
        return;
    m_confirming = m_devices.at(index).toMap();
    emit removalConfirmationChanged();
}

void DevicesSection::cancelRemoval()
{
    if (!m_confirming)
        return;
    m_confirming.reset();
    emit removalConfirmationChanged();
}

void DevicesSection::confirmRemoval()
{
    if (!m_confirming)
        return;
    const QVariant id = m_confirming->value(u"id"_s);
    m_confirming.reset();
    emit removalConfirmationChanged();
    if (id.isValid() && !id.isNull())
        launch(_remove(id.toString()));
}

QCoro::Task<> DevicesSection::_remove(QString id)
{
    QPointer self(this);
    ConsoleApi* api = console();
    QVariantMap result{{u"ok"_s, false}, {u"message"_s, u"Backend is not configured."_s}};
    m_removingId = id;
    emit contentChanged();
    if (api) {
        result = co_await api->removeDevice(id);
        if (!self)
            co_return;
    }
    m_removingId.reset();
    if (result.value(u"ok"_s).toBool()) {
        m_devices.removeIf([&](const QVariant& device) { return ConsoleFormat::textOf(device.toMap().value(u"id"_s)) == id; });
        emit contentChanged();
        showConsoleMessage(texts().consoleDeviceRemoved());
        emit refreshRequested();
        co_return;
    }
    emit contentChanged();
    const QString message = ConsoleFormat::textOf(result.value(u"message"_s));
    showConsoleMessage(message.isEmpty() ? texts().consoleGenericError() : message, true);
}
