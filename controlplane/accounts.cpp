/*
 * Keeps user accounts, their password hashes and what they may use, all as rows reached through
 * the Store. Accounts holds no rows of its own: each call runs its queries afresh, so a row handed
 * out earlier does not show later writes. Addresses pass through normalizedEmail() both when
 * stored and when looked up. Times come from the ServerClock and are compared as text. grantPlan()
 * writes the subscription rows that entitlementFor() later turns into device slots.
 */
#include "accounts.h"

#include "passwords.h"

#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace controlplane {

Accounts::Accounts(Store& store, const ServerClock& clock, const ControlPlaneOptions& options)
    : m_store(store)
    , m_clock(clock)
    , m_options(options)
{
}

// A failed query and an unknown id both give nullopt, so callers cannot tell a database error from
// a missing account.
std::optional<QVariantMap> Accounts::userById(const QString& id)
{
    const SqlResult found = m_store.run(u"SELECT * FROM users WHERE id = :id"_s, {{u":id"_s, id}});
    if (!found.ok || found.empty())
        return std::nullopt;
    return found.first();
}

std::optional<QVariantMap> Accounts::userByEmail(const QString& email)
{
    const SqlResult found =
        m_store.run(u"SELECT * FROM users WHERE email = :email"_s, {{u":email"_s, normalizedEmail(email)}});
    if (!found.ok || found.empty())
        return std::nullopt;
    return found.first();
}

// Copies chosen columns one by one, which keeps password_hash and the other internal columns of
// the SELECT * row out of the answer. A new column stays private until it is added here.
QJsonObject Accounts::userObject(const QVariantMap& row) const
{
    QJsonObject user{
        {u"id"_s, row.value(u"id"_s).toString()},
        {u"aud"_s, u"authenticated"_s},
        {u"role"_s, u"authenticated"_s},
        {u"email"_s, row.value(u"email"_s).toString()},
        {u"user_metadata"_s, QJsonDocument::fromJson(row.value(u"user_metadata"_s).toByteArray()).object()},
        {u"app_metadata"_s, QJsonObject()},
        {u"created_at"_s, row.value(u"created_at"_s).toString()},
        {u"updated_at"_s, row.value(u"updated_at"_s).toString()},
    };
    // A null column is left out rather than sent as an empty string.
    if (!row.value(u"email_confirmed_at"_s).isNull())
        user.insert(u"email_confirmed_at"_s, row.value(u"email_confirmed_at"_s).toString());
    if (!row.value(u"new_email"_s).isNull())
        user.insert(u"new_email"_s, row.value(u"new_email"_s).toString());
    return user;
}

QString Accounts::create(const NewAccount& account, QString& error)
{
    const QString id = account.id.isEmpty() ? Store::newUuid() : account.id;
    const QString now = m_clock.nowText();
    // Stays a null QVariant when no free time is given; entitlementFor() reads that NULL as never
    // granted. A freeSeconds of 0 is different: it stores the current time and counts as granted.
    QVariant freeUntil;
    if (account.freeSeconds)
        freeUntil = ServerClock::isoText(m_clock.now().addSecs(*account.freeSeconds));
    const SqlResult inserted = m_store.run(
        u"INSERT INTO users (id, email, password_hash, email_confirmed_at, user_metadata, free_until,"
        " created_at, updated_at) VALUES (:id, :email, :hash, :confirmed, :metadata, :free, :now, :now)"_s,
        {{u":id"_s, id},
         {u":email"_s, normalizedEmail(account.email)},
         {u":hash"_s, passwords::hash(account.password, m_options.pbkdf2Iterations)},
         {u":confirmed"_s, account.confirmed ? QVariant(now) : QVariant()},
         {u":metadata"_s, QString::fromUtf8(QJsonDocument(account.metadata).toJson(QJsonDocument::Compact))},
         {u":free"_s, freeUntil},
         {u":now"_s, now}});
    // The caller tells failure by the empty id, so the error text has to be set before returning.
    if (!inserted.ok) {
        error = inserted.error;
        return {};
    }
    return id;
}

// Replaces the hash only and leaves sessions alone; a caller that wants other devices signed out
// must end their sessions itself, as AuthApi does.
bool Accounts::setPassword(const QString& userId, const QString& password)
{
    return m_store
        .run(u"UPDATE users SET password_hash = :hash, updated_at = :now WHERE id = :id"_s,
             {{u":hash"_s, passwords::hash(password, m_options.pbkdf2Iterations)},
              {u":now"_s, m_clock.nowText()},
              {u":id"_s, userId}})
        .ok;
}

Entitlement Accounts::entitlementFor(const QString& userId)
{
    Entitlement entitlement;
    const QString now = m_clock.nowText();
    // Of several active subscriptions the one with the most devices counts, and they are not added
    // up: plans for 2 and 5 devices give 5. A NULL expires_at never ends, and one equal to now has
    // already ended.
    const SqlResult plan =
        m_store.run(u"SELECT p.max_devices, s.expires_at FROM subscriptions s JOIN plans p ON p.id = s.plan_id"
                    " WHERE s.user_id = :uid AND s.status = 'active' AND (s.expires_at IS NULL OR s.expires_at > :now)"
                    " ORDER BY p.max_devices DESC LIMIT 1"_s,
                    {{u":uid"_s, userId}, {u":now"_s, now}});
    if (plan.ok && !plan.empty()) {
        entitlement.hasPlan = true;
        // A plan gives at least one slot, even when max_devices is null or 0.
        entitlement.maxDevices = qMax(1, plan.first().value(u"max_devices"_s).toInt());
        entitlement.planExpiresAt = plan.first().value(u"expires_at"_s).toString();
    }
    const SqlResult free = m_store.run(u"SELECT free_until FROM users WHERE id = :uid AND free_until IS NOT NULL"_s,
                                       {{u":uid"_s, userId}});
    if (free.ok && !free.empty()) {
        entitlement.hasFreeTime = true;
        entitlement.freeUntil = free.first().value(u"free_until"_s).toString();
        // Text comparison: it holds only while ServerClock writes times in one fixed form that
        // sorts by time. hasFreeTime stays true after the end, so deviceSlots() alone does not
        // show that the time is over.
        entitlement.freeTimeLeft = entitlement.freeUntil > now;
    }
    return entitlement;
}

bool Accounts::grantPlan(const QString& userId, qint64 planId, int days, QString& error)
{
    const QDateTime now = m_clock.now();
    const QString nowText = ServerClock::isoText(now);
    // Picks the active subscription that ends last. One without an end is not matched, so buying
    // then adds a second row beside it.
    const SqlResult current =
        m_store.run(u"SELECT id, expires_at FROM subscriptions WHERE user_id = :uid AND status = 'active'"
                    " AND expires_at IS NOT NULL AND expires_at > :now ORDER BY expires_at DESC LIMIT 1"_s,
                    {{u":uid"_s, userId}, {u":now"_s, nowText}});
    if (!current.ok) {
        error = current.error;
        return false;
    }
    SqlResult written;
    if (!current.empty()) {
        // Buying again extends the running period, under the plan just bought.
        const QDateTime from = ServerClock::parse(current.first().value(u"expires_at"_s).toString());
        // Counts from the old end, not from now: with 10 days left and days = 30, the new end is
        // 40 days away. The whole remaining time moves to the new plan.
        written = m_store.run(u"UPDATE subscriptions SET plan_id = :plan, expires_at = :expires,"
                              " updated_at = :now WHERE id = :id"_s,
                              {{u":plan"_s, planId},
                               {u":expires"_s, ServerClock::isoText(from.addDays(days))},
                               {u":now"_s, nowText},
                               {u":id"_s, current.first().value(u"id"_s)}});
    } else {
        written =
            m_store.run(u"INSERT INTO subscriptions (user_id, plan_id, status, started_at, expires_at, created_at,"
                        " updated_at) VALUES (:uid, :plan, 'active', :now, :expires, :now, :now)"_s,
                        {{u":uid"_s, userId},
                         {u":plan"_s, planId},
                         {u":expires"_s, ServerClock::isoText(now.addDays(days))},
                         {u":now"_s, nowText}});
    }
    if (!written.ok)
        error = written.error;
    return written.ok;
}

bool Accounts::plausibleEmail(const QString& email)
{
    static const QRegularExpression shape(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s);
    return shape.match(email).hasMatch();
}

} // namespace controlplane
