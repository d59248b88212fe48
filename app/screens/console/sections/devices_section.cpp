/*
 * Loads the account's devices, turns them into rows and removes one after a confirmation. The
 * contentChanged signal is the hub: the constructor ties it to rebuilding the row list, so a
 * change to the devices or to the id being removed has to emit it. Loads start in opened or retry
 * and end by filling m_devices and m_reason. A removal goes from askToRemove through
 * confirmRemoval to _remove, which on success drops the row and asks for a refresh.
 */
#include "devices_section.h"

#include "l10n/app_localizations.h"
#include "screens/console/console_theme.h"
#include "services/console_service.h"
#include "utilities/launch.h"

using namespace Qt::StringLiterals;

DevicesSection::DevicesSection(QObject* parent)
    : SectionController(parent)
    , m_rowList(new RowListModel({"name", "removeLabel", "active", "icon", "details", "removing"}, this))
{
    // Connected in the constructor, ahead of outside listeners. Qt calls slots in the order of
    // connection, so those listeners find the row list already rebuilt.
    connect(this, &DevicesSection::contentChanged, this, [this] { m_rowList->setRows(rows()); });
    connect(this, &SectionController::textsChanged, this, &DevicesSection::contentChanged);
    connect(this, &SectionController::textsChanged, this, &DevicesSection::removalConfirmationChanged);
}

void DevicesSection::opened()
{
    launch(_load());
}

void DevicesSection::retry()
{
    // The flag starts out true for the first load, so only a retry has to raise it.
    m_loading = true;
    emit loadingChanged();
    launch(_load());
}

QCoro::Task<> DevicesSection::_load()
{
    QPointer self(this);
    ConsoleApi* api = console();
    // Starts as a failure, so that without a service the section counts as unavailable and not as
    // an account with no devices.
    RecordList<Device> result = RecordList<Device>::failure(u"no_backend"_s);
    if (api) {
        result = co_await api->listDevices();
        if (!self)
            co_return;
    }
    m_devices = result.rows;
    m_reason = result.reason;
    m_loading = false;
    // Announced in this order, so the rows are rebuilt before listeners hear that loading is over.
    emit contentChanged();
    emit loadingChanged();
}

QString DevicesSection::_deviceName(const Device& device) const
{
    const QString name = device.name.trimmed();
    return name.isEmpty() ? texts().consoleUnknownDevice() : name;
}

QString DevicesSection::_platformIcon(const QString& deviceType)
{
    const QString type = deviceType.toLower();
    // Looks for the words anywhere in the lower-cased type; the tests below run in order and the
    // first hit wins. "Windows 11" matches "windows", and a type that matches nothing gets the
    // general icon.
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
    // The empty check is needed because first(1) requires at least one character. The rest of the
    // text is kept: "android" becomes "Android".
    return deviceType.isEmpty() ? deviceType : deviceType.first(1).toUpper() + deviceType.mid(1);
}

QString DevicesSection::_details(const Device& device) const
{
    QStringList detail;
    if (!device.deviceType.isEmpty())
        detail.append(_platformLabel(device.deviceType));
    if (!device.ipAddress.isEmpty())
        detail.append(device.ipAddress);
    QStringList parts;
    if (!detail.isEmpty())
        parts.append(detail.join(u" · "_s));
    // A device without a last connection shows the time it was created; with neither, the part is
    // left out.
    const std::optional<Wire::Timestamp>& seen = device.lastConnectedAt ? device.lastConnectedAt : device.createdAt;
    if (seen)
        parts.append(texts().consoleLastSeen(ConsoleFormat::dateTime(seen)));
    // The wider separator sets the last-seen part off from the type and address, which are joined
    // by a narrow one. Empty parts were not added, so no separator is left dangling.
    return parts.join(u"  ·  "_s);
}

QVariantList DevicesSection::rows() const
{
    QVariantList rows;
    for (const Device& device : m_devices) {
        const QString name = _deviceName(device);
        rows.append(QVariantMap{
            {u"name"_s, name},
            {u"removeLabel"_s, texts().consoleRemoveDeviceNamed(name)},
            {u"active"_s, device.active},
            {u"icon"_s, _platformIcon(device.deviceType)},
            {u"details"_s, _details(device)},
            {u"removing"_s, m_removingId && *m_removingId == device.id},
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

void DevicesSection::askToRemove(int index)
{
    if (index < 0 || index >= m_devices.size())
        return;
    // A copy and not the index, so the question stays about the same device even if the list
    // changes while the dialog is open.
    m_confirming = m_devices.at(index);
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
    // Copied out first, because the reset destroys the device that holds it.
    const QString id = m_confirming->id;
    m_confirming.reset();
    emit removalConfirmationChanged();
    // Without an id there is nothing to name in the request, so the dialog just closes.
    if (!id.isEmpty())
        launch(_remove(id));
}

QCoro::Task<> DevicesSection::_remove(QString id)
{
    QPointer self(this);
    ConsoleApi* api = console();
    QVariantMap result{{u"ok"_s, false}, {u"message"_s, u"Backend is not configured."_s}};
    m_removingId = id;
    // Sent before the await, so the row is marked as being removed while the request runs.
    emit contentChanged();
    if (api) {
        result = co_await api->removeDevice(id);
        if (!self)
            co_return;
    }
    // Cleared for both outcomes before contentChanged, so the rebuilt rows no longer carry the
    // mark.
    m_removingId.reset();
    if (result.value(u"ok"_s).toBool()) {
        m_devices.removeIf([&](const Device& device) { return device.id == id; });
        emit contentChanged();
        showConsoleMessage(texts().consoleDeviceRemoved());
        // Comes last: a refresh gives the console a new body, which can end this section, and no
        // member is used after it.
        emit refreshRequested();
        co_return;
    }
    emit contentChanged();
    const QString message = result.value(u"message"_s).toString();
    showConsoleMessage(message.isEmpty() ? texts().consoleGenericError() : message, true);
}
