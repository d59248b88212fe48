/*
 * Answers the remote procedure calls by name: call() parses the body into parameters and passes
 * them to the matching method. registerDevice() claims a device for an account within its slots,
 * and markDeviceConnected() later flags that record as active. Registration reports its outcomes
 * as a verdict row with status 200 and keeps error statuses for a bad body or a failed query.
 */
#include "procedures.h"

#include "rest_api.h"

#include <QJsonArray>

namespace controlplane {

namespace {

// register_device returns a set: one row with the verdict.
HttpResponse verdict(const QString& status, const QJsonValue& deviceId = QJsonValue::Null)
{
    // The id stays null unless a caller passes one, which registerDevice() does only with the
    // status ok.
    return HttpResponse::json(200, QJsonArray{QJsonObject{{"status", status}, {"created_device_id", deviceId}}});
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
    // An empty body means no parameters and leaves isObject false, so it has to be excluded here;
    // an array or broken JSON is refused.
    if (!isObject && !request.body.trimmed().isEmpty())
        return restError(400, QStringLiteral("PGRST102"), QStringLiteral("Invalid body: expected a JSON object"));
    if (name == u"register_device")
        return registerDevice(parameters, caller);
    if (name == u"mark_device_connected")
        return markDeviceConnected(parameters, caller, request.remoteAddress);
    return restError(404, QStringLiteral("PGRST202"),
                     QStringLiteral("Could not find the function public.%1 in the schema cache").arg(name));
}

HttpResponse Procedures::registerDevice(const QJsonObject& parameters, const Caller& caller)
{
    if (!caller.isUser())
        return verdict(QStringLiteral("not_authenticated"));
    const QString deviceId = parameterText(parameters, "p_device_id");
    if (deviceId.isEmpty())
        return verdict(QStringLiteral("invalid_request"));
    QString name = parameterText(parameters, "p_device_name");
    QString type = parameterText(parameters, "p_device_type");

    // Looks across all accounts, not just the caller's, because a device held by someone else must
    // end in a conflict.
    const SqlResult held = m_store.run(QStringLiteral("SELECT id, user_id FROM devices WHERE device_id = :device"),
                                       {{":device", deviceId}});
    if (!held.ok)
        return restError(500, QStringLiteral("XX000"), held.error);
    if (!held.empty() && held.first().value("user_id").toString() != caller.userId)
        return verdict(QStringLiteral("device_conflict"));

    const Entitlement entitlement = m_accounts.entitlementFor(caller.userId);
    // Checked before the held-device branch, so an account without slots cannot refresh a device
    // it already has.
    if (entitlement.deviceSlots() == 0)
        return verdict(QStringLiteral("no_subscription"));

    if (!held.empty()) {
        // A device the account already holds keeps its record and costs no further slot.
        const QString recordId = held.first().value("id").toString();
        // An empty name or type is bound as NULL, and COALESCE then keeps the stored value.
        m_store.run(QStringLiteral("UPDATE devices SET name = COALESCE(:name, name),"
                                   " device_type = COALESCE(:type, device_type) WHERE id = :id"),
                    {{":name", name.isEmpty() ? QVariant() : QVariant(name)},
                     {":type", type.isEmpty() ? QVariant() : QVariant(type)},
                     {":id", recordId}});
        return verdict(QStringLiteral("ok"), recordId);
    }

    const SqlResult counted = m_store.run(QStringLiteral("SELECT COUNT(*) AS n FROM devices WHERE user_id = :uid"),
                                          {{":uid", caller.userId}});
    // With three slots and three devices a fourth is refused, while registering one of the three
    // again returned above without being counted.
    if (counted.first().value("n").toInt() >= entitlement.deviceSlots())
        return verdict(QStringLiteral("device_limit"));

    // The record id made here is what the client gets back; it is separate from the device id the
    // client sent.
    const QString recordId = Store::newUuid();
    // A new device starts inactive, and markDeviceConnected() sets the flag.
    const SqlResult inserted = m_store.run(
        QStringLiteral("INSERT INTO devices (id, user_id, device_id, name, device_type, is_active, created_at)"
                       " VALUES (:id, :uid, :device, :name, :type, 0, :now)"),
        {{":id", recordId},
         {":uid", caller.userId},
         {":device", deviceId},
         {":name", name.isEmpty() ? QVariant() : QVariant(name)},
         {":type", type.isEmpty() ? QVariant() : QVariant(type)},
         {":now", m_clock.nowText()}});
    if (!inserted.ok)
        return restError(500, QStringLiteral("XX000"), inserted.error);
    return verdict(QStringLiteral("ok"), recordId);
}

// The update is limited to rows of the caller, so another account's device is not touched even
// when its id is named. The answer is 204 whether or not a row matched.
HttpResponse Procedures::markDeviceConnected(const QJsonObject& parameters, const Caller& caller,
                                             const QHostAddress& address)
{
    if (!caller.isUser())
        return restError(401, QStringLiteral("not_authenticated"), QStringLiteral("A signed-in user is required"));
    const QString deviceId = parameterText(parameters, "p_device_id");
    // The client names its own device id; the record id is accepted too.
    m_store.run(QStringLiteral("UPDATE devices SET is_active = 1, last_connected_at = :now, ip_address = :address"
                               " WHERE user_id = :uid AND (device_id = :device OR id = :device)"),
                {{":now", m_clock.nowText()},
                 {":address", addressText(address)},
                 {":uid", caller.userId},
                 {":device", deviceId}});
    return HttpResponse::empty(204);
}

} // namespace controlplane
