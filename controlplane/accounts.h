#pragma once

#include "control_plane_options.h"
#include "server_clock.h"
#include "store.h"

#include <QJsonObject>
#include <QVariantMap>
#include <optional>

namespace controlplane {

// What an account may use right now.
struct Entitlement {
    bool hasPlan = false;      // an active, unexpired subscription
    int maxDevices = 0;        // device slots of that plan
    QString planExpiresAt;     // empty for a plan without an end
    bool hasFreeTime = false;  // free time was granted (it may be used up)
    bool freeTimeLeft = false; // ... and it has not ended yet
    QString freeUntil;

    // A plan gives its slots; free time without a plan gives one.
    int deviceSlots() const { return hasPlan ? maxDevices : (hasFreeTime ? 1 : 0); }
};

struct NewAccount {
    QString email;
    QString password;
    QJsonObject metadata;
    bool confirmed = true;
    std::optional<qint64> freeSeconds; // none: no free time at all
    QString id;                        // empty: a fresh uuid
};

class Accounts {
public:
    Accounts(Store& store, const ServerClock& clock, const ControlPlaneOptions& options);

    std::optional<QVariantMap> userById(const QString& id);
    std::optional<QVariantMap> userByEmail(const QString& email);
    // The user object of the authentication API.
    QJsonObject userObject(const QVariantMap& row) const;
    // Creates the account; answers its id, or empty with error set.
    QString create(const NewAccount& account, QString& error);
    bool setPassword(const QString& userId, const QString& password);

    Entitlement entitlementFor(const QString& userId);
    // Adds a plan's period to the caller's subscription, or starts one (a paid order).
    bool grantPlan(const QString& userId, qint64 planId, int days, QString& error);

    static QString normalizedEmail(const QString& email) { return email.trimmed().toLower(); }
    static bool plausibleEmail(const QString& email);

private:
    Store& m_store;
    const ServerClock& m_clock;
    const ControlPlaneOptions& m_options;
};

} // namespace controlplane
