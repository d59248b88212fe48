#include "procedures.h"

#include "rest_api.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

// register_device returns a set: one row with the verdict.
HttpResponse verdict(const QString& status, const QJsonValue& deviceId = QJsonValue::Null)
{
    return HttpResponse::json(200, QJsonArray{QJsonObject{{u"status"_s, status}, {u"created_device_id"_s, deviceId}}});
}

// A number is turned into text, so 42 gives the same device id as "42"; 17 digits are enough to
// keep a double exact. A missing, null or boolean value gives an empty string.
QString parameterText(const QJsonObject& parameters, const char* name)
{
    const QJsonValue value = parameters.value(QLatin1String(name));
    if (value.isString())
        return value.toString().trimmed();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

// An IPv4 client on a dual-stack socket shows up as an IPv4-mapped IPv6 address; it is written in
// plain dotted form, and other IPv6 addresses stay as they are.
QString addressText(const QHostAddress& address)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4).toString() : address.toString();
}

} // namespace

Procedures::Procedures(Store& store, Accounts& accounts, const ServerClock& clock)
    : m_store(store)
    , m_accounts(accounts)
    , m_clock(clock)
{
}

HttpResponse Procedures::call(const QString& name, const HttpRequest& request, const Caller& caller)
{
    bool isObject = false;
    const QJsonObject parameters = request.body.trimmed().isEmpty() ? QJsonObject() : request.jsonBody(&isObject);
    if (!isObject && !request.body.trimmed().isEmpty())
        return restError(400, u"PGRST102"_s, u"Invalid body: expected a JSON object"_s);
    if (name == u"register_device")
        return registerDevice(parameters, caller);
    if (name == u"mark_device_connected")
        return markDeviceConnected(parameters, caller, request.remoteAddress);
    return restError(404, u"PGRST202"_s, u"Could not find the function public.%1 in the schema cache"_s.arg(name));
}

HttpResponse Procedures::registerDevice(const QJsonObject& parameters, const Caller& caller)
{
    if (!caller.isUser())
        return verdict(u"not_authenticated"_s);
    const QString deviceId = parameterText(parameters, "p_device_id");
    if (deviceId.isEmpty())
        return verdict(u"invalid_request"_s);
    QString name = parameterText(parameters, "p_device_name");
    QString type = parameterText(parameters, "p_device_type");

    const SqlResult held =
        m_store.run(u"SELECT id, user_id FROM devices WHERE device_id = :device"_s, {{u":device"_s, deviceId}});
    if (!held.ok)
        return restError(500, u"XX000"_s, held.error);
    if (!held.empty() && held.first().value(u"user_id"_s).toString() != caller.userId)
        return verdict(u"device_conflict"_s);

    const Entitlement entitlement = m_accounts.entitlementFor(caller.userId);
    if (entitlement.deviceSlots() == 0)
        return verdict(u"no_subscription"_s);

    if (!held.empty()) {
        // A device the account already holds keeps its record and costs no further slot.
        const QString recordId = held.first().value(u"id"_s).toString();
        m_store.run(u"UPDATE devices SET name = COALESCE(:name, name),"
                    " device_type = COALESCE(:type, device_type) WHERE id = :id"_s,
                    {{u":name"_s, name.isEmpty() ? QVariant() : QVariant(name)},
                     {u":type"_s, type.isEmpty() ? QVariant() : QVariant(type)},
                     {u":id"_s, recordId}});
        return verdict(u"ok"_s, recordId);
    }

    const SqlResult counted =
        m_store.run(u"SELECT COUNT(*) AS n FROM devices WHERE user_id = :uid"_s, {{u":uid"_s, caller.userId}});
    if (counted.first().value(u"n"_s).toInt() >= entitlement.deviceSlots())
        return verdict(u"device_limit"_s);

    const QString recordId = Store::newUuid();
    const SqlResult inserted =
        m_store.run(u"INSERT INTO devices (id, user_id, device_id, name, device_type, is_active, created_at)"
                    " VALUES (:id, :uid, :device, :name, :type, 0, :now)"_s,
                    {{u":id"_s, recordId},
                     {u":uid"_s, caller.userId},
                     {u":device"_s, deviceId},
                     {u":name"_s, name.isEmpty() ? QVariant() : QVariant(name)},
                     {u":type"_s, type.isEmpty() ? QVariant() : QVariant(type)},
                     {u":now"_s, m_clock.nowText()}});
    if (!inserted.ok)
        return restError(500, u"XX000"_s, inserted.error);
    return verdict(u"ok"_s, recordId);
}

HttpResponse Procedures::markDeviceConnected(const QJsonObject& parameters, const Caller& caller,
                                             const QHostAddress& address)
{
    if (!caller.isUser())
        return restError(401, u"not_authenticated"_s, u"A signed-in user is required"_s);
    const QString deviceId = parameterText(parameters, "p_device_id");
    // The client names its own device id; the record id is accepted too.
    m_store.run(u"UPDATE devices SET is_active = 1, last_connected_at = :now, ip_address = :address"
                " WHERE user_id = :uid AND (device_id = :device OR id = :device)"_s,
                {{u":now"_s, m_clock.nowText()},
                 {u":address"_s, addressText(address)},
                 {u":uid"_s, caller.userId},
                 {u":device"_s, deviceId}});
    return HttpResponse::empty(204);
}

} // namespace controlplane
