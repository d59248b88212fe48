/*
 * Reads the subscription, the devices and, without a plan, the free time in one coroutine, and
 * derives the card's texts from the stored results whenever the view reads them. The signals go
 * out at the end of the load, so the view is told once, after the last answer. A plan takes
 * precedence over free time, and expiresAt() hides which of the two applies from the date, the
 * days left and the warning.
 */
#include "overview_section.h"

#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "screens/console/console_theme.h"
#include "services/console_service.h"
#include "services/subscription_service.h"
#include "utilities/launch.h"

#include <cmath>
#include <limits>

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
    // The section may be destroyed during a wait, so self is checked after each co_await before a
    // member is touched.
    QPointer self(this);
    SubscriptionApi* subscriptionApi = subscriptions();
    ConsoleApi* consoleApi = console();
    SubscriptionRead current;
    if (subscriptionApi) {
        current = co_await subscriptionApi->getCurrentSubscription();
        if (!self)
            co_return;
    }
    RecordList<Device> devices;
    if (consoleApi) {
        devices = co_await consoleApi->listDevices();
        if (!self)
            co_return;
    }
    m_subscription = current.subscription;
    m_reason = current.reason;
    // A list that could not be read carries a reason; an empty one does not.
    m_loadFailed = SubscriptionApi::isReadFailure(current.reason) || devices.reason.has_value();
    // Cleared before the conditional read below; otherwise a reload that finds a plan or fails
    // would keep the free time of the load before.
    m_freeTimeEnd.reset();
    // Without a plan the account may still have free time, counted as the side menu counts it.
    if (!m_subscription && !m_loadFailed && subscriptionApi) {
        const std::optional<QDateTime> end = (co_await subscriptionApi->getMyEntitlement()).expiresAt;
        if (!self)
            co_return;
        // An end equal to now already counts as over.
        if (end && Platform::clock().now() < *end)
            m_freeTimeEnd = end;
    }
    m_deviceCount = int(devices.rows.size());
    m_deviceLimit = _limitForPlan(m_subscription);
    // Cleared before either signal, so a handler of contentChanged already sees the load as
    // finished.
    m_loading = false;
    emit contentChanged();
    emit loadingChanged();
}

void OverviewSection::retry()
{
    // Set before the launch because _load() only ever clears it; set afterwards, it could
    // overwrite the end of a load that finished at once.
    m_loading = true;
    emit loadingChanged();
    launch(_load());
}

std::optional<Wire::Timestamp> OverviewSection::expiresAt() const
{
    if (m_subscription)
        return m_subscription->expiresAt;
    // Free time takes the form of a plan's expiry: the text keeps expiresText() from showing a
    // dash, the instant feeds _daysUntil().
    if (m_freeTimeEnd)
        return Wire::Timestamp{m_freeTimeEnd->toUTC().toString(Qt::ISODate), m_freeTimeEnd};
    return std::nullopt;
}

int OverviewSection::_limitForPlan(const std::optional<Subscription>& subscription)
{
    if (!subscription)
        return 0;
    // When a plan is present its figure decides alone, even if missing; the subscription's own
    // figure counts only without a plan.
    const std::optional<Wire::Figure>& sent =
        subscription->plan ? subscription->plan->maxDevices : subscription->maxDevices;
    const std::optional<double> limit = sent ? sent->value : std::nullopt;
    // Converting a double beyond int's range is undefined, so 3e9 gives 0, the value for unknown.
    // Fractions are cut: 5.9 becomes 5.
    if (!limit || std::abs(*limit) > std::numeric_limits<int>::max())
        return 0;
    return int(std::trunc(*limit));
}

std::optional<qint64> OverviewSection::_daysUntil() const
{
    const std::optional<Wire::Timestamp> expiry = expiresAt();
    if (!expiry || !expiry->instant)
        return std::nullopt;
    // 36 hours ahead is 129600 seconds, which gives 1; 23 hours ahead gives 0, and so does one
    // hour past.
    const qint64 seconds = Platform::clock().now().toUTC().secsTo(expiry->instant->toUTC());
    return seconds / 86400; // toward zero
}

QString OverviewSection::planTitle() const
{
    if (!m_subscription)
        return m_freeTimeEnd ? texts().consoleFreeTime() : texts().consoleNoPlan();
    if (m_subscription->plan && !m_subscription->plan->name.value_or(QString()).isEmpty())
        return *m_subscription->plan->name;
    const QString planName = m_subscription->planName.value_or(QString());
    return planName.isEmpty() ? texts().consoleActivePlan() : planName;
}

QString OverviewSection::statusText() const
{
    return active() ? texts().consoleStatusActive() : texts().consoleStatusInactive();
}

QString OverviewSection::expiresText() const
{
    const std::optional<Wire::Timestamp> expiry = expiresAt();
    return !expiry || expiry->text.isEmpty() ? u"—"_s : ConsoleFormat::date(expiry);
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
    // 7 days and 23 hours count as 7 and warn, 8 full days do not. Past dates warn too.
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
    // Free time silences the notice as a plan does, and a failed load has its own card. A reason
    // not matched below gets the general text.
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
