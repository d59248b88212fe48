#include "registration_outcome.h"

#include "models/wire_values.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

RegistrationOutcome RegistrationOutcome::ok(QString registeredDeviceId)
{
    return {std::move(registeredDeviceId), std::nullopt, u"ok"_s};
}

RegistrationOutcome RegistrationOutcome::failed(ConfigFailure failure)
{
    return {std::nullopt, std::move(failure), u"failed"_s};
}

std::optional<QJsonObject> firstRow(const QJsonValue& answer)
{
    if (answer.isObject())
        return answer.toObject();
    if (answer.isArray()) {
        const QJsonArray rows = answer.toArray();
        // Later rows are not searched: [] and [3, {...}] both give none, even though the second
        // holds an object.
        if (!rows.isEmpty() && rows.first().isObject())
            return rows.first().toObject();
    }
    return std::nullopt;
}

RegistrationOutcome parseRegistrationResponse(const QJsonValue& answer)
{
    const std::optional<QJsonObject> row = firstRow(answer);
    if (!row)
        return RegistrationOutcome::failed({ConfigFailureKind::transient, u"Device registration returned nothing."_s});

    const QString status = Wire::text(row->value(u"status"));
    const std::optional<QString> created = Wire::textIfPresent(row->value(u"created_device_id"));
    if (status == u"ok" && created && !created->isEmpty())
        return RegistrationOutcome::ok(*created);

    if (status == u"not_authenticated")
        return RegistrationOutcome::failed({ConfigFailureKind::notAuthenticated, u"Please sign in again."_s});
    if (status == u"no_subscription")
        return RegistrationOutcome::failed(
            {ConfigFailureKind::noSubscription, u"This account has no active plan yet."_s});
    if (status == u"device_limit")
        return RegistrationOutcome::failed(
            {ConfigFailureKind::deviceLimitReached, u"All device slots for this plan are in use."_s});
    if (status == u"device_conflict")
        return RegistrationOutcome::failed(
            {ConfigFailureKind::deviceConflict, u"This device is registered to another account."_s});
    // A retry cannot cure a device the service cannot identify; it is no network failure either.
    if (status == u"invalid_request")
        return RegistrationOutcome::failed({ConfigFailureKind::deviceUnidentified, deviceUnidentifiedMessage()});
    return RegistrationOutcome::failed(
        {ConfigFailureKind::transient, u"Device registration failed ("_s + status + u")."_s});
}
