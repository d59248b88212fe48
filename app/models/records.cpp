/*
 * Builds the typed records from JSON rows, passing each field through a Wire reader. No fromJson
 * has a failure path, so a row lacking fields still yields a record. Subscription alone merges
 * sources: it takes its plan from an embedded object or from the row's own columns, then settles
 * the price, which needs that plan to be in place.
 */
#include "models/records.h"

using namespace Qt::StringLiterals;

namespace {
// A missing key reads as undefined, which is no object, so it gives nothing just as null or a
// string does.
std::optional<QJsonObject> objectIn(const QJsonObject& row, QStringView key)
{
    const QJsonValue value = row.value(key);
    return value.isObject() ? std::optional(value.toObject()) : std::nullopt;
}
} // namespace

Plan Plan::fromJson(const QJsonObject& row)
{
    Plan plan;
    plan.id = Wire::text(row.value(u"id"));
    plan.name = Wire::textIfPresent(row.value(u"name"));
    plan.description = Wire::text(row.value(u"description"));
    plan.price = Wire::number(row.value(u"price"));
    plan.durationDays = Wire::figure(row.value(u"duration_days"));
    plan.maxDevices = Wire::figure(row.value(u"max_devices"));
    plan.bandwidthGb = Wire::figure(row.value(u"bandwidth_gb"));
    // Negating isFalse keeps a plan listed when is_active is missing; Device asks isTrue instead,
    // so there the flag has to be sent.
    plan.listed = !Wire::isFalse(row.value(u"is_active"));
    return plan;
}

// Once a plan is set, its id alone decides: an empty one gives nothing, even if planId holds a
// value.
std::optional<QString> Subscription::currentPlanId() const
{
    if (plan)
        return plan->id.isEmpty() ? std::nullopt : std::optional(plan->id);
    return planId;
}

Subscription Subscription::fromJson(const QJsonObject& row)
{
    Subscription subscription;
    subscription.planId = Wire::textIfPresent(row.value(u"plan_id"));
    subscription.planName = Wire::textIfPresent(row.value(u"plan_name"));
    subscription.maxDevices = Wire::figure(row.value(u"max_devices"));
    const QJsonValue plan = row.value(u"plan");
    subscription.planOfAnotherKind = !plan.isObject() && !plan.isUndefined() && !plan.isNull();
    subscription.expiresAt = Wire::timestamp(row.value(u"expires_at"));
    const QJsonValue flatPrice = row.value(u"plan_price");
    if (const std::optional<QJsonObject> embedded = objectIn(row, u"plan")) {
        // The embedded object comes first; a flat plan is built only when plan_name is present. A
        // row with just a plan_id leaves the plan unset, and currentPlanId then answers from
        // planId.
        subscription.plan = Plan::fromJson(*embedded);
    } else if (subscription.planName) {
        // Only id, name and price are known here, so duration, device limit and bandwidth stay
        // absent.
        Plan flat;
        flat.id = subscription.planId.value_or(QString());
        flat.name = subscription.planName;
        flat.price = Wire::number(flatPrice);
        subscription.plan = flat;
    }
    // What counts is whether plan_price was sent, not whether it could be read: a sent 0 stands
    // against an embedded price of 9.90, and an unreadable value does not fall back to the plan's
    // price.
    const bool flatPriceSent = !flatPrice.isUndefined() && !flatPrice.isNull();
    subscription.price =
        flatPriceSent ? Wire::number(flatPrice) : (subscription.plan ? subscription.plan->price : std::nullopt);
    return subscription;
}

Entitlement Entitlement::fromJson(const QJsonObject& row)
{
    const std::optional<Wire::Timestamp> expiry = Wire::timestamp(row.value(u"expires_at"));
    // A timestamp can exist without an instant, so both are checked before the instant is used.
    if (!expiry || !expiry->instant)
        return {};
    return {expiry->instant->toUTC()};
}

Device Device::fromJson(const QJsonObject& row)
{
    Device device;
    device.id = Wire::text(row.value(u"id"));
    device.name = Wire::text(row.value(u"name"));
    device.deviceType = Wire::text(row.value(u"device_type"));
    device.ipAddress = Wire::text(row.value(u"ip_address"));
    device.active = Wire::isTrue(row.value(u"is_active"));
    device.lastConnectedAt = Wire::timestamp(row.value(u"last_connected_at"));
    device.createdAt = Wire::timestamp(row.value(u"created_at"));
    return device;
}

Order Order::fromJson(const QJsonObject& row)
{
    Order order;
    order.outTradeNo = Wire::text(row.value(u"out_trade_no"));
    order.planName = Wire::text(row.value(u"plan_name"));
    order.amount = Wire::number(row.value(u"amount"));
    // Currency and status stay optional, which keeps a missing value apart from an empty text.
    order.currency = Wire::textIfPresent(row.value(u"currency"));
    order.status = Wire::textIfPresent(row.value(u"status"));
    order.paymentMethod = Wire::text(row.value(u"payment_method"));
    order.createdAt = Wire::timestamp(row.value(u"created_at"));
    return order;
}
