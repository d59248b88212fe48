/*
 * Loads the plans on sale and the current subscription, offers them to the page and runs
 * purchases. Opening, retry and a paid purchase all lead to _loadData, which replaces the plans,
 * the subscription and the card model together or leaves all three as they were. The coroutines
 * keep a QPointer to the screen and check it after each wait, because the page can be closed while
 * a request is pending. Title, expiry and current plan are derived from m_subscription on demand,
 * so dataChanged is enough to refresh the banner.
 */
#include "subscribe_screen.h"

#include "l10n/app_localizations.h"
#include "models/plan_values.h"
#include "services/subscription_service.h"
#include "utilities/launch.h"

#include <QPointer>

using namespace Qt::StringLiterals;

SubscribeScreen::SubscribeScreen(QObject* parent)
    : ScreenController(parent)
    , m_planList(new PlanListModel(this))
{
}

void SubscribeScreen::opened()
{
    // The title and expiry are built from translated texts, so a language change must make the
    // page read them again.
    connect(&texts(), &AppLocalizations::languageChanged, this, &SubscribeScreen::dataChanged);
    launch(_loadData());
}

QString SubscribeScreen::subscriptionTitle() const
{
    if (!m_subscription)
        return {};
    // Two things may be absent, the plan and its name; either one leads to the unnamed-plan text.
    const std::optional<QString> name = m_subscription->plan ? m_subscription->plan->name : std::nullopt;
    return AppLocalizations::fill(texts().subscribeActivePlan(), {{u"name"_s, name.value_or(texts().planUnnamed())}});
}

QString SubscribeScreen::subscriptionExpiry() const
{
    if (!m_subscription)
        return {};
    if (!m_subscription->expiresAt)
        return texts().subscribeActive();
    return AppLocalizations::fill(texts().subscribeExpires(), {{u"date"_s, _formatDate(*m_subscription->expiresAt)}});
}

int SubscribeScreen::_recommendedIndex() const
{
    return PlanValues::recommendedIndex(m_plans);
}

std::optional<QString> SubscribeScreen::currentPlanId() const
{
    return m_subscription ? m_subscription->currentPlanId() : std::nullopt;
}

bool SubscribeScreen::_isCurrentPlan(const Plan& plan) const
{
    return currentPlanId() == plan.id;
}

// Uses the local day, so an instant at 23:30 UTC on the 6th reads as the 7th in a zone one hour
// ahead. Month and day are padded to two digits: 3 becomes 03.
QString SubscribeScreen::_formatDate(const Wire::Timestamp& date)
{
    if (!date.instant)
        return date.text;
    const QDate day = date.instant->toLocalTime().date();
    const QChar zero(u'0');
    return QString::number(day.year()) + u'-' + u"%1"_s.arg(day.month(), 2, 10, zero) + u'-' +
           u"%1"_s.arg(day.day(), 2, 10, zero);
}

void SubscribeScreen::retry()
{
    if (!m_loading) {
        m_loading = true;
        emit dataChanged();
    }
    launch(_loadData());
}

QCoro::Task<> SubscribeScreen::_loadData()
{
    QPointer self(this);
    SubscriptionApi* subscriptions = app() ? app()->subscriptions() : nullptr;
    std::optional<RecordList<Plan>> plansResult;
    std::optional<SubscriptionRead> subscriptionResult;
    if (subscriptions) {
        // Both requests run at once; each is awaited, so neither outlives the other unseen.
        QCoro::Task<RecordList<Plan>> plansTask = subscriptions->getPlans();
        QCoro::Task<SubscriptionRead> subscriptionTask = subscriptions->getCurrentSubscription();
        try {
            plansResult = co_await std::move(plansTask);
        } catch (...) {
            plansResult.reset();
        }
        if (!self)
            co_return;
        try {
            subscriptionResult = co_await std::move(subscriptionTask);
        } catch (...) {
            subscriptionResult.reset();
        }
        if (!self)
            co_return;
    }
    // Both answers are needed, as the model takes the plans along with the current plan's id; with
    // one missing, the earlier data stays. m_subscription is set before setPlans because
    // currentPlanId reads it.
    if (plansResult && subscriptionResult) {
        m_plans = plansResult->rows;
        m_subscription = subscriptionResult->subscription;
        m_planList->setPlans(m_plans, texts(), currentPlanId());
    }
    // Reached after a failure too, and without an application, so the placeholders do not stay.
    m_loading = false;
    emit dataChanged();
}

void SubscribeScreen::subscribe(const QString& planId)
{
    // Its card is disabled while its purchase runs, and a free plan's always: the checkout
    // refuses a plan without a price.
    if (m_subscribingPlanId == planId || m_planList->isFree(planId))
        return;
    launch(_purchase(planId));
}

// The id is taken by value, since the coroutine can go on after the caller's string is gone.
QCoro::Task<> SubscribeScreen::_purchase(QString planId)
{
    QPointer self(this);
    setSubscribingPlanId(planId);
    SubscriptionApi* subscriptions = app() ? app()->subscriptions() : nullptr;
    std::optional<QVariantMap> result;
    if (subscriptions) {
        try {
            result = co_await subscriptions->purchasePlan(planId);
        } catch (...) {
            result.reset();
        }
        // Closed meanwhile: no message.
        if (!self)
            co_return;
    }
    const QString status = result ? result->value(u"status"_s).toString() : QString();
    // No result covers a request that threw and a missing service alike.
    if (!result) {
        _showSnack(texts().subscribeNetworkError(), MessageQueue::Style::error);
    } else if (status == u"paid"_s) {
        _showSnack(texts().purchasePaid(), MessageQueue::Style::success);
        // Reloaded before the spinner is cleared, so the card stays busy until the reload has
        // ended.
        co_await _loadData();
        if (!self)
            co_return;
    } else if (status == u"pending"_s) {
        _showSnack(texts().subscribePending(), MessageQueue::Style::warning);
    } else {
        const QString message = result->value(u"message"_s).toString();
        // A blank message would show an empty bar.
        _showSnack(message.trimmed().isEmpty() ? texts().purchaseFailed() : message, MessageQueue::Style::error);
    }
    // A purchase started on another card since then keeps its spinner.
    if (m_subscribingPlanId == planId)
        setSubscribingPlanId(std::nullopt);
}

void SubscribeScreen::setSubscribingPlanId(const std::optional<QString>& id)
{
    if (id == m_subscribingPlanId)
        return;
    m_subscribingPlanId = id;
    emit subscribingChanged();
}

void SubscribeScreen::_showSnack(const QString& text, MessageQueue::Style style)
{
    showMessage(text, style);
}

void SubscribeScreen::cancelSubscription()
{
    if (m_cancellationShown)
        return;
    m_cancellationShown = true;
    emit cancellationShownChanged();
}

void SubscribeScreen::closeCancellation()
{
    if (!m_cancellationShown)
        return;
    m_cancellationShown = false;
    emit cancellationShownChanged();
}

void SubscribeScreen::back()
{
    if (navigator())
        navigator()->pop();
}
