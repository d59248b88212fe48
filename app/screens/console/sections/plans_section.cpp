/*
 * Loads the plans and the current subscription, turns them into tile rows and carries out a
 * purchase. tilesChanged is the hub: a finished load, a change of the busy plan or new texts emit
 * it, and the constructor's connection then rebuilds the rows of the list model. A paid purchase
 * runs the load again, so the current plan comes from the service and is not assumed here.
 */
#include "plans_section.h"

#include "l10n/app_localizations.h"
#include "models/plan_values.h"
#include "screens/console/console_theme.h"
#include "services/subscription_service.h"
#include "utilities/launch.h"

using namespace Qt::StringLiterals;

// The role names must match the keys of the maps that tiles() builds, so a new key belongs in both
// places.
PlansSection::PlansSection(QObject* parent)
    : SectionController(parent)
    , m_tileList(new RowListModel(
          {"planId", "name", "price", "current", "busy", "devicesLine", "durationLine", "buttonLabel", "buttonEnabled"},
          this))
{
    connect(this, &PlansSection::tilesChanged, this, [this] { m_tileList->setRows(tiles()); });
    connect(this, &SectionController::textsChanged, this, &PlansSection::tilesChanged);
}

void PlansSection::opened()
{
    launch(_load());
}

void PlansSection::retry()
{
    launch(_load());
}

void PlansSection::setLoading(bool loading)
{
    // m_loading starts true, so the first load emits nothing here, while a retry after a finished
    // load does.
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

QCoro::Task<> PlansSection::_load()
{
    // Answers stay in locals until both have arrived, so tiles() keeps showing the previous state
    // meanwhile. The pointer check after each wait covers a section destroyed in between.
    QPointer self(this);
    setLoading(true);
    SubscriptionApi* api = subscriptions();
    RecordList<Plan> plans;
    SubscriptionRead current;
    if (api) {
        plans = co_await api->getPlans();
        if (!self)
            co_return;
        current = co_await api->getCurrentSubscription();
        if (!self)
            co_return;
    }
    m_loadFailed = plans.reason.has_value() || SubscriptionApi::isReadFailure(current.reason);
    m_plans.clear();
    for (const Plan& plan : std::as_const(plans.rows))
        if (plan.listed)
            m_plans.append(plan);
    m_subscription = current.subscription;
    // Emitted before loading ends, so the new rows are in place when the view leaves its loading
    // state.
    emit tilesChanged();
    setLoading(false);
}

std::optional<QString> PlansSection::_currentPlanId() const
{
    return m_subscription ? m_subscription->currentPlanId() : std::nullopt;
}

int PlansSection::columns() const
{
    // The widest limit is tested first: 900 gives 3 columns, 600 gives 2 and 559 gives 1.
    if (availableWidth() >= threeColumnsFrom)
        return 3;
    return availableWidth() >= twoColumnsFrom ? 2 : 1;
}

QString PlansSection::_formatPrice(double price)
{
    return u"¥"_s + ConsoleFormat::wholeOrTwoDecimals(price);
}

QVariantList PlansSection::tiles() const
{
    const AppLocalizations& text = texts();
    const std::optional<QString> currentId = _currentPlanId();
    QVariantList tiles;
    for (const Plan& plan : m_plans) {
        const QString& id = plan.id;
        const double price = plan.priceOrZero();
        // A price of zero or below counts as free, which also changes the label and disables the
        // button.
        const bool free = price <= 0;
        const bool current = currentId && *currentId == id;
        const bool busy = m_busyPlanId && *m_busyPlanId == id;
        // A paid current plan is bought again to extend it; a free one is never a purchase.
        QString buttonLabel = text.consoleChoosePlan();
        if (current)
            buttonLabel = free ? text.consoleCurrentPlanAction() : text.consoleRenew();
        else if (free)
            buttonLabel = text.consoleFreePlanAction();
        // Only the plan being bought has its button disabled as busy; the other paid plans, the
        // current one included, stay enabled.
        tiles.append(QVariantMap{
            {u"planId"_s, id},
            {u"name"_s, plan.name.value_or(text.consoleUnnamedPlan())},
            {u"price"_s, free ? text.consoleFree() : _formatPrice(price)},
            {u"current"_s, current},
            {u"busy"_s, busy},
            {u"devicesLine"_s,
             plan.maxDevices ? text.consoleDeviceLimit(PlanValues::countLabel(*plan.maxDevices)) : QString()},
            {u"durationLine"_s,
             plan.durationDays ? text.consoleDuration(PlanValues::countLabel(*plan.durationDays)) : QString()},
            {u"buttonLabel"_s, buttonLabel},
            {u"buttonEnabled"_s, !free && !busy},
        });
    }
    return tiles;
}

void PlansSection::checkout(const QString& planId)
{
    if (planId.isEmpty())
        return;
    launch(_purchase(planId));
}

// The id is taken by value because the coroutine goes on after checkout() has returned, when a
// reference to the caller's string might no longer be valid.
QCoro::Task<> PlansSection::_purchase(QString planId)
{
    QPointer self(this);
    SubscriptionApi* api = subscriptions();
    // Leaves before a plan is marked busy, since nothing would clear the mark.
    if (!api)
        co_return;
    m_busyPlanId = planId;
    emit tilesChanged();
    const QVariantMap result = co_await api->purchasePlan(planId);
    if (!self)
        co_return;
    m_busyPlanId.reset();
    emit tilesChanged();
    const QString status = result.value(u"status"_s).toString();
    const bool unconfigured = result.value(u"reason"_s).toString() == SubscriptionApi::paymentsNotConfigured;
    // A later result without this reason takes the notice away again; the signal goes out only on
    // a change.
    if (unconfigured != m_paymentsNotConfigured) {
        m_paymentsNotConfigured = unconfigured;
        emit paymentsNotConfiguredChanged();
    }
    if (status == u"paid"_s) {
        showConsoleMessage(texts().consolePaymentReceived());
        // Moves the current mark and the renew label to what the service now reports. No member is
        // touched after this wait, so no further check of self follows.
        co_await _load();
    } else if (status == u"pending"_s) {
        showConsoleMessage(texts().consolePaymentPending());
    } else {
        // Any status other than paid or pending ends here, a missing one included.
        const QString message = result.value(u"message"_s).toString();
        showConsoleMessage(message.isEmpty() ? texts().consoleGenericError() : message, true);
    }
}
