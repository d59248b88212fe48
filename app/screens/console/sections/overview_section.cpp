#include "overview_section.h"

#include "l10n/app_localizations.h"
#include "models/plan_values.h"
#include "platform/platform.h"
#include "screens/console/console_theme.h"
#include "services/console_service.h"
#include "services/subscription_service.h"
#include "utilities/launch.h"

using namespace Qt::StringLiterals;

OverviewSection::OverviewSection(QObject* parent)
    : SectionController(parent)
{
    connect(this, &SectionController::textsChanged, this, &OverviewSection::contentChanged);
}

void OverviewSection::opened()
{
    launch(_load());
}

QCoro::Task<> OverviewSection::_load()
{
    QPointer self(this);
    SubscriptionApi* subscriptionApi = subscriptions();
    ConsoleApi* consoleApi = console();
    QVariantMap current;
    if (subscriptionApi) {
        current = co_await subscriptionApi->getCurrentSubscription();
        if (!self)
            co_return;
    }
    QVariantMap devices;
    if (consoleApi) {
        devices = co_await consoleApi->listDevices();
        if (!self)
            co_return;
    }
    const QVariant subscription = current.value(u"subscription"_s);
    m_subscription = subscription.typeId() == QMetaType::QVariantMap ? std::optional(subscription.toMap()) : std::nullopt;
    const QVariant reason = current.value(u"reason"_s);
    m_reason = reason.isValid() && !reason.isNull() ? std::optional(reason.toString()) : std::nullopt;
    // A list that could not be read carries a reason; an empty one does not.
    m_loadFailed = SubscriptionApi::isReadFailure(reason) || devices.contains(u"reason"_s);
    m_freeTimeEnd.reset();
    // Without a plan the account may still have free time, counted as the side menu counts it.
    if (!m_subscription && !m_loadFailed && subscriptionApi) {
        const std::optional<QDateTime> end = co_await subscriptionApi->getMyEntitlement();
        if (!self)
            co_return;
        if (end && Platform::clock().now() < *end)
            m_freeTimeEnd = end;
    }
    m_deviceCount = int(devices.value(u"devices"_s).toList().size());
    m_deviceLimit = _limitForPlan(m_subscription);
    m_loading = false;
    emit contentChanged();
    emit loadingChanged();
}

void OverviewSection::retry()
{
    m_loading = true;
    emit loadingChanged();
    launch(_load());
}

QVariant OverviewSection::expiresAt() const
{
    if (m_subscription)
        return m_subscription->value(u"expires_at"_s);
    if (m_freeTimeEnd)
        return m_freeTimeEnd->toUTC().toString(Qt::ISODate);
    return {};
}

int OverviewSection::_limitForPlan(const std::optional<QVariantMap>& subscription)
{
    if (!subscription)
        return 0;
    const QVariant plan = subscription->value(u"plan"_s);
    const QVariantMap source = plan.typeId() == QMetaType::QVariantMap ? plan.toMap() : *subscription;
    return PlanValues::truncatedIntegerOf(source.value(u"max_devices"_s)).value_or(0);
}

std::optional<qint64> OverviewSection::_daysUntil() const
{
    const auto expiry = ConsoleFormat::parseDateTime(expiresAt());
    if (!expiry)
        return std::nullopt;
    const qint64 seconds = Platform::clock().now().toUTC().secsTo(expiry->toUTC());
    return seconds / 86400; // toward zero
}

QString OverviewSection::planTitle() const
{
    if (!m_subscription)
        return m_freeTimeEnd ? texts().consoleFreeTime() : texts().consoleNoPlan();
    const QVariant plan = m_subscription->value(u"plan"_s);
    if (plan.typeId() == QMetaType::QVariantMap) {
        const QString name = ConsoleFormat::textOf(plan.toMap().value(u"name"_s));
        if (!name.isEmpty())
            return name;
    }
    const QString planName = ConsoleFormat::textOf(m_subscription->value(u"plan_name"_s));
    return planName.isEmpty() ? texts().consoleActivePlan() : planName;
}

QString OverviewSection::statusText() const
{
    return active() ? texts().consoleStatusActive() : texts().consoleStatusInactive();
}

QString OverviewSection::expiresText() const
{
    const QVariant expiry = expiresAt();
    return ConsoleFormat::textOf(expiry).isEmpty() ? u"—"_s : ConsoleFormat::date(expiry);
}

QString OverviewSection::daysLeftText() const
{
    const auto days = _daysUntil();
    if (!days)
        return {};
    return *days > 0 ? texts().consoleDaysCount(int(*days)) : texts().consoleExpiredToday();
}

bool OverviewSection::daysLeftWarning() const
{
    const auto days = _daysUntil();
    return days && *days <= 7;
}

QString OverviewSection::usageText() const
{
    if (m_deviceLimit < 1)
        return QString::number(m_deviceCount);
    return QString::number(m_deviceCount) + u" / "_s + QString::number(m_deviceLimit);
}

QString OverviewSection::reasonText() const
{
    if (active() || !m_reason || m_loadFailed)
        return {};
    if (*m_reason == u"expired"_s)
        return texts().consoleReasonExpired();
    if (*m_reason == u"unverified_no_expiry"_s)
        return texts().consoleReasonUnverified();
    if (*m_reason == u"no_backend"_s)
        return texts().consoleReasonNoBackend();
    return texts().consoleReasonNone();
}
