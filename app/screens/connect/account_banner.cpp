/*
 * Reads the signed-in account and reduces it to a plan to show, an access right and an expiry
 * warning. load fills these in, asking for the subscription first and for the entitlement if there
 * is none, then emits accountChanged, the one signal behind the properties. Labels are worded when
 * read, so a language change needs just that signal. The time left in the plan label is likewise
 * worked out on reading, whereas the warning is fixed by load.
 */
#include "account_banner.h"

#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "services/auth_service.h"
#include "services/subscription_service.h"
#include "utilities/launch.h"
#include "vpn/vpn_connection.h"

#include <QStringList>

using namespace Qt::StringLiterals;

AccountBanner::AccountBanner(QObject* parent)
    : ScreenController(parent)
{
}

// A registered clock thus also governs the access, the label and the warning.
QDateTime AccountBanner::now() const
{
    return Platform::clock().now();
}

void AccountBanner::opened()
{
    QObject::connect(app()->texts(), &AppLocalizations::languageChanged, this, &AccountBanner::accountChanged);
    // The view bound these before the root was known.
    emit accountChanged();
    launch(load());
}

QCoro::Task<> AccountBanner::load()
{
    // The banner may be destroyed while a request is pending, so self is tested after each
    // co_await before members are touched.
    QPointer self(this);
    AuthApi* auth = app()->auth();
    SubscriptionApi* subscriptions = app()->subscriptions();
    if (auth) {
        m_userName = auth->currentUserName();
        m_userEmail = auth->currentUserEmail();
    }
    if (!subscriptions) {
        emit accountChanged();
        co_return;
    }
    const SubscriptionRead record = co_await subscriptions->getCurrentSubscription();
    if (!self)
        co_return;
    // A read that failed says nothing of the plan: access stays as it was.
    if (SubscriptionApi::isReadFailure(record.reason)) {
        m_plan = PlanShown{PlanShown::Kind::unreadable, {}, {}};
        emit accountChanged();
        co_return;
    }
    // A successful read lifts the failure mark even if nothing below sets a plan; the plan line
    // then reads "…".
    if (m_plan.kind == PlanShown::Kind::unreadable)
        m_plan = {};
    const std::optional<Subscription>& subscription = record.subscription;
    if (!subscription) {
        const std::optional<QDateTime> end = (co_await subscriptions->getMyEntitlement()).expiresAt;
        if (!self)
            co_return;
        // An end in the past still counts as freeTime, and the label then says it has expired;
        // without an end it is freeTier.
        m_plan = end ? PlanShown{PlanShown::Kind::freeTime, {}, *end} : PlanShown{PlanShown::Kind::freeTier, {}, {}};
        // Free time opens every server while it lasts; once it has ended, only a plan does.
        setAccess(end && now() < *end);
        m_expiryWarning = warningFor(end);
        emit accountChanged();
        co_return;
    }
    // A subscription flagged planOfAnotherKind leaves access and warning untouched.
    if (!subscription->planOfAnotherKind) {
        // The nested plan's name wins over planName; with neither, the earlier plan line stays.
        const std::optional<QString> name =
            subscription->plan && subscription->plan->name ? subscription->plan->name : subscription->planName;
        if (name)
            m_plan = PlanShown{PlanShown::Kind::named, *name, {}};
        setAccess(true);
        m_expiryWarning.reset();
    }
    emit accountChanged();
}

void AccountBanner::retryAccount()
{
    launch(load());
}

// Emits nothing itself: load announces the change once its other results are set.
void AccountBanner::setAccess(bool hasAccess)
{
    m_hasAccess = hasAccess;
    if (VpnConnection* tunnel = app()->connection())
        tunnel->selection()->setAccess(hasAccess);
}

QString AccountBanner::planLabel() const
{
    switch (m_plan.kind) {
    case PlanShown::Kind::unknown:
        return u"…"_s;
    case PlanShown::Kind::unreadable:
        return texts().accountLoadFailed();
    case PlanShown::Kind::freeTier:
        return texts().freeTierLabel();
    case PlanShown::Kind::freeTime:
        return freeTimeLabel(m_plan.freeTimeEnd);
    case PlanShown::Kind::named:
        return m_plan.name;
    }
    return {};
}

QString AccountBanner::freeTimeLabel(const QDateTime& end) const
{
    const AppLocalizations& words = texts();
    const qint64 left = now().secsTo(end);
    if (left <= 0)
        return words.freeTimeExpired();
    // 93784 seconds give 1 day, 2 hours and 3 minutes, shown as days and hours. Minutes appear
    // only under an hour, so 1500 seconds show as 25 minutes.
    const qint64 days = left / 86400;
    const qint64 hours = left / 3600 % 24;
    const qint64 minutes = left / 60 % 60;
    QStringList parts;
    if (days > 0)
        parts.append(QString::number(days) + words.unitDays());
    if (days > 0 || hours > 0)
        parts.append(QString::number(hours) + words.unitHours());
    else
        parts.append(QString::number(minutes) + words.unitMinutes());
    return words.freeTimeLeft() + u" "_s + parts.join(u' ');
}

std::optional<ExpiryWarning> AccountBanner::warningFor(const std::optional<QDateTime>& end) const
{
    if (!end)
        return std::nullopt;
    const qint64 left = now().secsTo(*end);
    if (left <= 0)
        return ExpiryWarning{ExpiryUrgency::ended, 0};
    // 86399 seconds make 23 hours and a warning, 86400 make 24 and none. Less than an hour gives
    // 0, for which expiryBody picks its minutes text.
    const qint64 hours = left / 3600;
    if (hours < 24)
        return ExpiryWarning{ExpiryUrgency::soon, int(hours)};
    return std::nullopt;
}

QString AccountBanner::menuName() const
{
    if (m_userName && !m_userName->isEmpty())
        return *m_userName;
    if (m_userEmail && !m_userEmail->isEmpty())
        return *m_userEmail;
    return texts().menuDefaultName();
}

QString AccountBanner::expiryUrgency() const
{
    if (!m_expiryWarning)
        return {};
    return m_expiryWarning->urgency == ExpiryUrgency::ended ? u"ended"_s : u"soon"_s;
}

QString AccountBanner::expiryBody() const
{
    if (!m_expiryWarning)
        return {};
    const AppLocalizations& words = texts();
    if (m_expiryWarning->urgency == ExpiryUrgency::ended)
        return words.expiryEndedBody();
    return m_expiryWarning->hours < 1 ? words.expirySoonBodyMinutes() : words.expirySoonBody(m_expiryWarning->hours);
}
