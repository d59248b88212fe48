/*
 * Obtains a connection profile in a fixed order: check the client and session, resolve the device
 * identity, register the device, then call the vpn-config function with the id that registration
 * returned. Each step needs the one before it, and a step that fails ends the request with a
 * thrown ConfigFailure. Refusals from the function are classified by failureFor, and accepted
 * replies are unpacked by _parse, which accepts both nested and flat field layouts. Reporting a
 * successful connection is a separate call whose errors are swallowed. Members are copied into
 * locals before the first wait, and the later steps use static helpers.
 */
#include "config_service.h"

#include "models/wire_values.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const QString noBackendMessage = u"The app is not connected to a backend."_s;
const QString signInAgain = u"Please sign in again."_s;

// The first value that is there. The backend writes null for a value it does not have, so
// null counts as absent.
QJsonValue firstPresent(std::initializer_list<QJsonValue> values)
{
    // Order is priority. When nothing is present the result is Undefined rather than null, which
    // lets _parse recognise a missing protocol with a single test.
    for (const QJsonValue& value : values) {
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue valueIn(const std::optional<QJsonObject>& object, const QString& key)
{
    // A missing object behaves like a missing key, so callers can list a nested value ahead of its
    // flat alternative without checking the object first.
    return object ? object->value(key) : QJsonValue(QJsonValue::Undefined);
}

std::optional<QDateTime> dateTimeFrom(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // Text that is not an ISO date gives no value instead of an invalid QDateTime, so a malformed
    // expiry does not fail the whole profile.
    const QDateTime time = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time) : std::nullopt;
}

// One row of the refusal table: the codes that mean the same thing, the kind they map to, and the
// text used when the body carries no message.
struct CodeRule {
    QStringList codes;
    ConfigFailureKind kind;
    QString fallback;
};
} // namespace

ConfigService::ConfigService(DeviceIdentityResolver* identity, Options options)
    : m_identity(identity)
    , m_options(std::move(options))
{
}

ConfigService::~ConfigService() = default;

// The body's code outranks the HTTP status, because one status can cover several refusals. A 403
// with no_subscription becomes noSubscription; a 403 without a listed code becomes
// deviceLimitReached. The kind is what callers can branch on, so a new backend code needs a row in
// the table below.
ConfigFailure ConfigService::failureFor(int status, const std::optional<QJsonObject>& body)
{
    // A body without a code may carry its reason in a status field, which is matched against the
    // same codes. This is not the HTTP status passed in.
    const QString code = Wire::text(firstPresent({valueIn(body, u"code"_s), valueIn(body, u"status"_s)}));
    const QString message = Wire::text(firstPresent({valueIn(body, u"message"_s), valueIn(body, u"error"_s)}));
    // Prefers the backend's message to the built-in text. It captures message by reference, so it
    // must not outlive this call.
    auto serversOr = [&message](const QString& fallback) { return message.isEmpty() ? fallback : message; };

    // The session is gone whatever the status says, so the caller sees it as 401.
    if (code == u"not_authenticated")
        return {ConfigFailureKind::notAuthenticated, signInAgain, 401};

    static const QList<CodeRule> rules = {
        {{u"no_subscription"_s}, ConfigFailureKind::noSubscription, u"This account has no active plan."_s},
        {{u"no_entitlement"_s}, ConfigFailureKind::noEntitlement, u"Your free time is used up."_s},
        {{u"premium_node_required"_s},
         ConfigFailureKind::premiumNodeRequired,
         u"This location needs a plan. The free location still works."_s},
        {{u"device_limit_reached"_s, u"device_limit"_s},
         ConfigFailureKind::deviceLimitReached,
         u"All device slots are in use."_s},
        {{u"device_conflict"_s}, ConfigFailureKind::deviceConflict, u"This device is registered to another account."_s},
        {{u"server_unavailable"_s}, ConfigFailureKind::serverUnavailable, u"That server is unavailable."_s},
        {{u"pool_exhausted"_s, u"config_unavailable"_s},
         ConfigFailureKind::poolExhausted,
         u"No capacity is available on this server right now."_s},
        {{u"account_disabled"_s}, ConfigFailureKind::accountDisabled, u"This account has been disabled."_s},
    };
    // Listed codes keep the real HTTP status in the failure, unlike not_authenticated above, which
    // is normalised to 401.
    for (const CodeRule& rule : rules) {
        if (rule.codes.contains(code))
            return {rule.kind, serversOr(rule.fallback), status};
    }

    // Reached only when the code is absent or unlisted. Just 404 and the default show the
    // backend's message; the other statuses use fixed texts. A 503 with no message reads "Could
    // not prepare the connection (503)." and is transient.
    switch (status) {
    case 401:
        return {ConfigFailureKind::notAuthenticated, signInAgain, status};
    case 402:
        return {ConfigFailureKind::noSubscription, u"This account has no active plan."_s, status};
    case 403:
        return {ConfigFailureKind::deviceLimitReached, u"All device slots are in use."_s, status};
    case 404:
        return {ConfigFailureKind::serverUnavailable, serversOr(u"That server is unavailable."_s), status};
    case 409:
        return {ConfigFailureKind::deviceConflict, u"This device is registered to another account."_s, status};
    case 500:
        return {ConfigFailureKind::poolExhausted, u"No capacity is available on this server right now."_s, status};
    default:
        return {ConfigFailureKind::transient,
                serversOr(u"Could not prepare the connection ("_s + QString::number(status) + u")."_s), status};
    }
}

BackendClient* ConfigService::_resolveClient() const
{
    // Asked anew for every request, so a client that appears after this service was built is still
    // found.
    return m_options.client ? m_options.client() : BackendClient::instance();
}

QCoro::Task<IssuedConfig> ConfigService::issue(QString serverId)
{
    // The QPointer turns null if the client is destroyed during a wait, so it is tested again
    // before later use.
    const QPointer<BackendClient> client = _resolveClient();
    if (!client || !client->isInitialized())
        throw ConfigFailure(ConfigFailureKind::noBackend, noBackendMessage);
    if (!client->isSignedIn())
        throw ConfigFailure(ConfigFailureKind::notAuthenticated, signInAgain);
    // Copied before the first co_await, since this object may be gone when the coroutine resumes.
    // Later code here must not read a member.
    DeviceIdentityResolver* const resolver = m_identity;
    const BackendClient::Deadline deadline = m_options.deadline;

    DeviceIdentity identity;
    QString identityError;
    try {
        // A missing resolver takes the same path as one that throws: both end as a transient
        // failure with the reason appended.
        if (!resolver)
            throw std::runtime_error("no device identity");
        // Held in a local: g++ 12 destroys a raising co_await's temporaries twice.
        QCoro::Task<DeviceIdentity> resolving = resolver->resolve();
        identity = co_await std::move(resolving);
    } catch (const std::exception& e) {
        identityError = QString::fromUtf8(e.what());
    }
    if (!identityError.isEmpty())
        throw ConfigFailure(ConfigFailureKind::transient, u"Could not register this device: "_s + identityError);
    // An empty id would register (or refuse) some other device record.
    if (identity.deviceId.trimmed().isEmpty())
        throw ConfigFailure(ConfigFailureKind::deviceUnidentified, deviceUnidentifiedMessage());

    // Success needs both the status ok and a device id. Otherwise the failure carried by the
    // outcome is thrown, or a generic transient one when it carries none.
    const RegistrationOutcome registration = co_await _registerDevice(client, identity, deadline);
    if (registration.status != u"ok" || !registration.registeredDeviceId)
        throw registration.failure.value_or(
            ConfigFailure(ConfigFailureKind::transient, u"Device registration returned nothing."_s));
    // The registration wait may have outlasted the client, which is dereferenced below.
    if (!client)
        throw ConfigFailure(ConfigFailureKind::noBackend, noBackendMessage);

    QJsonObject request;
    request.insert(u"server_id"_s, serverId);
    // Uses the id from the registration answer, not identity.deviceId, so the profile is requested
    // for the record the backend confirmed.
    request.insert(u"device_id"_s, *registration.registeredDeviceId);
    request.insert(u"device_name"_s, identity.name);
    request.insert(u"device_type"_s, identity.type);
    const BackendResult<FunctionAnswer> answer = co_await client->invokeFunction(u"vpn-config"_s, request, deadline);
    if (!answer) {
        const BackendError& error = answer.error();
        // The function itself refused, so its status and body say why. An empty body is passed as
        // no body, leaving the status alone to decide.
        if (error.kind == BackendErrorKind::function)
            throw failureFor(error.status, error.body.isEmpty() ? std::nullopt : std::optional(error.body));
        // No answer, or the gateway failed in place of the function.
        throw ConfigFailure(ConfigFailureKind::transient, u"Could not reach the server: "_s + error.toString());
    }
    const FunctionAnswer& reply = answer.value();
    // Both conditions matter: a 200 whose body is not an object falls through to failureFor and
    // becomes a transient failure naming status 200.
    if (reply.status == 200 && reply.json.isObject())
        co_return _parse(reply.json.toObject());
    throw failureFor(reply.status, _asMap(reply.json));
}

QCoro::Task<> ConfigService::markConnected()
{
    // The same precautions as in issue(): everything needed is taken before the first wait, but
    // here a missing precondition simply ends the call.
    const QPointer<BackendClient> client = _resolveClient();
    DeviceIdentityResolver* const resolver = m_identity;
    const BackendClient::Deadline deadline = m_options.deadline;
    if (!client || !client->isInitialized() || !client->isSignedIn() || !resolver)
        co_return;
    try {
        QCoro::Task<DeviceIdentity> resolving = resolver->resolve();
        const DeviceIdentity identity = co_await std::move(resolving);
        // Checked after the wait, because the client may have gone meanwhile, and a blank id would
        // name no device.
        if (!client || identity.deviceId.trimmed().isEmpty())
            co_return;
        QJsonObject params;
        params.insert(u"p_device_id"_s, identity.deviceId);
        // The answer does not matter: the backend only records the moment.
        co_await client->rpc(u"mark_device_connected"_s, params, deadline);
    } catch (...) {
        // Recording the moment is optional, so no exception from resolving or from the call may
        // reach whoever reports the connection.
        co_return;
    }
}

// Static with by-value parameters: the coroutine frame owns its copies, so neither the service nor
// the caller's variables need to outlive the wait.
QCoro::Task<RegistrationOutcome> ConfigService::_registerDevice(QPointer<BackendClient> client, DeviceIdentity identity,
                                                                BackendClient::Deadline deadline)
{
    if (!client)
        co_return RegistrationOutcome::failed({ConfigFailureKind::noBackend, noBackendMessage});
    QJsonObject params;
    params.insert(u"p_device_id"_s, identity.deviceId);
    params.insert(u"p_device_name"_s, identity.name);
    params.insert(u"p_device_type"_s, identity.type);
    const BackendResult<QJsonValue> answer = co_await client->rpc(u"register_device"_s, params, deadline);
    // A call that failed is transient and may be tried again; an answer that arrived is judged by
    // parseRegistrationResponse, even when it is a refusal.
    if (!answer)
        co_return RegistrationOutcome::failed(
            {ConfigFailureKind::transient, u"Could not register this device: "_s + answer.error().toString()});
    co_return parseRegistrationResponse(answer.value());
}

IssuedConfig ConfigService::_parse(const QJsonObject& body)
{
    // Anything but an object counts as absent, and the lookups below then fall back to the
    // top-level fields.
    const std::optional<QJsonObject> openvpn = _asMap(body.value(u"openvpn"));
    const QJsonValue config =
        firstPresent({valueIn(openvpn, u"config"_s), body.value(u"config"), body.value(u"ovpn_config")});
    // The configuration is the one field a profile cannot do without. The blank test works on a
    // trimmed copy; the text itself is stored untouched.
    if (!config.isString() || config.toString().trimmed().isEmpty())
        throw ConfigFailure(ConfigFailureKind::transient, u"The server returned a profile with no configuration."_s);
    const std::optional<QJsonObject> server = _asMap(body.value(u"server"));

    IssuedConfig issued;
    issued.serverId = Wire::text(firstPresent({valueIn(server, u"id"_s), body.value(u"server_id")}));
    issued.serverName = Wire::text(firstPresent({valueIn(server, u"name"_s), body.value(u"server_name")}));
    const QJsonValue protocol = firstPresent({valueIn(server, u"protocol"_s), body.value(u"protocol")});
    // Only an absent or null protocol defaults to openvpn.
    issued.protocol = protocol.isUndefined() ? u"openvpn"_s : Wire::text(protocol);
    issued.configText = config.toString();
    // Blank credentials become no value, so callers need not tell an empty string from a missing
    // one.
    issued.username = _str(firstPresent({valueIn(openvpn, u"username"_s), body.value(u"username")}));
    issued.password = _str(firstPresent({valueIn(openvpn, u"password"_s), body.value(u"password")}));
    // The top level wins here, unlike for the other values.
    issued.expiresAt = dateTimeFrom(firstPresent({body.value(u"expires_at"), valueIn(openvpn, u"expires_at"_s)}));
    const QJsonValue certRequired = body.value(u"cert_required");
    // Only a JSON false turns the requirement off. A missing field, null or the string "false"
    // leaves it on, the stricter choice.
    issued.certRequired = !(certRequired.isBool() && !certRequired.toBool());
    return issued;
}

std::optional<QString> ConfigService::_str(const QJsonValue& value)
{
    const QString text = Wire::text(value).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

std::optional<QJsonObject> ConfigService::_asMap(const QJsonValue& value)
{
    return value.isObject() ? std::optional(value.toObject()) : std::nullopt;
}
