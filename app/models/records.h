#pragma once

#include "models/wire_values.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The account's rows as the services hand them up: read once from the backend's JSON, by the
// rules of wire_values.h, so screens see typed fields and never a missing key or a null.

// A row of `plans`.
struct Plan {
    QString id;
    std::optional<QString> name; // nothing: the screens' "unnamed" text
    QString description;
    std::optional<double> price;
    std::optional<Wire::Figure> durationDays;
    std::optional<Wire::Figure> maxDevices;
    std::optional<Wire::Figure> bandwidthGb; // nothing: unlimited
    bool listed = true;                      // false only for `is_active: false`

    // 0 when the price is missing or unreadable.
    double priceOrZero() const { return price.value_or(0.0); }

    static Plan fromJson(const QJsonObject& row);
    friend bool operator==(const Plan&, const Plan&) = default;
};

// The active subscription, from the view `my_active_subscription` or from `subscriptions`.
struct Subscription {
    // The embedded plan; else, when the row names its plan flat, one of plan_id, plan_name and
    // plan_price.
    std::optional<Plan> plan;
    // The row's `plan` is neither an object nor null: which plan it holds cannot be told.
    bool planOfAnotherKind = false;
    std::optional<QString> planId;          // the row's own plan_id
    std::optional<QString> planName;        // the row's own plan_name
    std::optional<Wire::Figure> maxDevices; // the row's own limit, for a row without a plan
    std::optional<double> price;            // plan_price, else the embedded plan's price
    std::optional<Wire::Timestamp> expiresAt;

    // The plan's id, else the row's plan_id.
    std::optional<QString> currentPlanId() const;

    static Subscription fromJson(const QJsonObject& row);
    friend bool operator==(const Subscription&, const Subscription&) = default;
};

// The row of `my_entitlement`: until when an account without a plan may connect.
struct Entitlement {
    std::optional<QDateTime> expiresAt; // UTC; nothing without a row or a readable date

    static Entitlement fromJson(const QJsonObject& row);
    friend bool operator==(const Entitlement&, const Entitlement&) = default;
};

// A row of `devices`.
struct Device {
    QString id;
    QString name;
    QString deviceType;
    QString ipAddress;
    bool active = false;
    std::optional<Wire::Timestamp> lastConnectedAt;
    std::optional<Wire::Timestamp> createdAt;

    static Device fromJson(const QJsonObject& row);
    friend bool operator==(const Device&, const Device&) = default;
};

// A row of `orders`.
struct Order {
    QString outTradeNo;
    QString planName;
    std::optional<double> amount;
    std::optional<QString> currency;
    std::optional<QString> status;
    QString paymentMethod;
    std::optional<Wire::Timestamp> createdAt;

    static Order fromJson(const QJsonObject& row);
    friend bool operator==(const Order&, const Order&) = default;
};

// The rows of a list a service read, or why it could not read them: a list with a reason is
// unreadable, never empty.
template <typename Record> struct RecordList {
    QList<Record> rows;
    std::optional<QString> reason;
    QString message; // the backend's words for a failed query, for the log

    // Each element read as a Record (one that is not an object as an empty row).
    static RecordList fromJson(const QJsonArray& array)
    {
        RecordList list;
        for (const QJsonValue& row : array)
            list.rows.append(Record::fromJson(row.toObject()));
        return list;
    }
    static RecordList failure(QString reason, QString message = {})
    {
        return {{}, std::move(reason), std::move(message)};
    }
    friend bool operator==(const RecordList&, const RecordList&) = default;
};

// A page of orders and how many there are in all.
struct OrderPage : RecordList<Order> {
    qint64 total = 0;
    friend bool operator==(const OrderPage&, const OrderPage&) = default;
};

// The current subscription, or why there is none: "expired", "unverified_no_expiry", or a read
// that failed ("no_backend", "not_signed_in", "query_failed").
struct SubscriptionRead {
    std::optional<Subscription> subscription;
    std::optional<QString> reason;
    friend bool operator==(const SubscriptionRead&, const SubscriptionRead&) = default;
};
