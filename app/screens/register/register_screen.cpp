/*
 * Leads a new user through two steps: the account form (step 0) and the choice of a plan (step 1).
 * A registration that returns a token loads the plans and moves to step 1; one that needs a
 * confirmed address stays on step 0 with awaitingConfirmation set, from where the mail can be sent
 * again or the login screen reached. Finishing or skipping the plan step replaces the whole stack
 * with the connect screen. Each service call is a coroutine that raises its busy flag before the
 * await and, once resumed, stops if the screen has gone.
 */
#include "register_screen.h"

#include "l10n/app_localizations.h"
#include "services/auth_service.h"
#include "services/subscription_service.h"
#include "utilities/diagnostics.h"
#include "utilities/launch.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"registerScreen"_s;
} // namespace

RegisterScreen::RegisterScreen(QObject* parent)
    : ScreenController(parent)
    , m_planList(new PlanListModel(this))
{
}

void RegisterScreen::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit inputChanged();
}

void RegisterScreen::setEmail(const QString& email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit inputChanged();
}

void RegisterScreen::setPassword(const QString& password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit inputChanged();
}

int RegisterScreen::_recommendedIndex() const
{
    // PlanListModel uses the same function, so the plan preselected here is the row marked as
    // recommended.
    return PlanValues::recommendedIndex(m_plans);
}

void RegisterScreen::handleRegister()
{
    if (m_registering)
        return;
    const QString name = m_name.trimmed();
    const QString email = m_email.trimmed();
    if (name.isEmpty() || email.isEmpty() || m_password.isEmpty()) {
        _showSnack(texts().registerFillAll());
        return;
    }
    // The password is measured untrimmed, so blanks at its ends count towards the minimum.
    if (m_password.size() < AuthApi::passwordMinLength) {
        _showSnack(app()->texts()->consolePasswordRule());
        return;
    }
    launch(_register(email, name, m_password));
}

QCoro::Task<> RegisterScreen::_register(QString email, QString name, QString password)
{
    QPointer self(this);
    AuthApi* auth = app() ? app()->auth() : nullptr;
    // Without a service this stands as the result: it has neither key tested below, so its message
    // is shown.
    QVariantMap result{{u"message"_s, texts().errorNoBackend()}};
    setFlag(m_registering, true, &RegisterScreen::registeringChanged);
    if (auth) {
        result = co_await auth->registerUser(email, name, password);
        if (!self)
            co_return;
    }
    setFlag(m_registering, false, &RegisterScreen::registeringChanged);
    // Tested before the token, so a result carrying both still waits for the confirmation.
    if (result.value(u"needsEmailConfirmation"_s).toBool()) {
        m_awaitingConfirmation = true;
        // The address the service returns is preferred; the typed one fills in when the key is
        // missing. Resending and goToLogin both use it.
        m_confirmationEmail = result.value(u"email"_s, email).toString();
        emit confirmationChanged();
    } else if (result.contains(u"token"_s)) {
        // QCoro tasks run at once up to their first suspension, so the loading flag has been
        // raised before stepChanged reaches the view.
        fetchPlans();
        setStep(1);
    } else {
        _showSnack(result.value(u"message"_s, texts().registerFailed()).toString());
    }
}

void RegisterScreen::fetchPlans()
{
    launch(_loadPlans());
}

QCoro::Task<> RegisterScreen::_loadPlans()
{
    QPointer self(this);
    setFlag(m_loadingPlans, true, &RegisterScreen::plansChanged);
    RecordList<Plan> result;
    if (SubscriptionApi* subscriptions = app() ? app()->subscriptions() : nullptr) {
        result = co_await subscriptions->getPlans();
        if (!self)
            co_return;
    }
    m_plans = result.rows;
    m_planList->setPlans(m_plans, texts());
    // Written directly instead of through setFlag, which would emit plansChanged before the
    // selection is in place. The one signal at the end covers both the flag and the list.
    m_loadingPlans = false;
    if (!m_plans.isEmpty()) {
        const QString id = m_plans.at(_recommendedIndex()).id;
        // An empty id becomes no selection, which handleFinish takes as going on without a
        // purchase.
        m_selectedPlanId = id.isEmpty() ? std::nullopt : std::optional(id);
        emit selectionChanged();
    }
    emit plansChanged();
}

void RegisterScreen::selectPlan(const QString& id)
{
    // The choice is locked during a purchase, so the plan shown as selected stays the one being
    // bought.
    if (m_purchasing || (m_selectedPlanId && *m_selectedPlanId == id))
        return;
    m_selectedPlanId = id;
    emit selectionChanged();
}

void RegisterScreen::handleFinish()
{
    if (m_purchasing)
        return;
    if (!m_selectedPlanId) {
        _goToApp();
        return;
    }
    const auto selected =
        std::find_if(m_plans.cbegin(), m_plans.cend(), [&](const Plan& plan) { return plan.id == *m_selectedPlanId; });
    // An id no longer in the list and a price of 0 both skip the purchase call and go straight to
    // the app.
    if (selected == m_plans.cend() || selected->priceOrZero() == 0) {
        _goToApp();
        return;
    }
    launch(_purchase(*m_selectedPlanId));
}

QCoro::Task<> RegisterScreen::_purchase(QString planId)
{
    QPointer self(this);
    QVariantMap result{{u"status"_s, u"failed"_s}, {u"message"_s, texts().errorNoBackend()}};
    // While this is set, handleFinish, selectPlan and skip do nothing, so only this coroutine
    // leaves the screen for the app.
    setFlag(m_purchasing, true, &RegisterScreen::purchasingChanged);
    if (SubscriptionApi* subscriptions = app() ? app()->subscriptions() : nullptr) {
        result = co_await subscriptions->purchasePlan(planId);
        // Closed meanwhile: no message and no navigation.
        if (!self)
            co_return;
    }
    setFlag(m_purchasing, false, &RegisterScreen::purchasingChanged);
    AppLocalizations* texts = app()->texts();
    const QString status = result.value(u"status"_s).toString();
    if (status == u"paid"_s)
        _showSnack(texts->purchasePaid(), MessageQueue::Style::success);
    else if (status == u"pending"_s)
        _showSnack(texts->purchasePending(), MessageQueue::Style::warning);
    else
        _showSnack(result.value(u"message"_s, texts->purchaseFailed()).toString());
    // Reached whatever the status: a pending or failed payment does not keep the user out of the
    // app. The message goes to the root's queue, not to this page.
    _goToApp();
}

void RegisterScreen::skip()
{
    if (!m_purchasing)
        _goToApp();
}

void RegisterScreen::_goToApp()
{
    // The login and registration pages go too, so there is no way back to them from the connect
    // screen.
    if (navigator())
        navigator()->clearAndPush(Navigator::Route::connectScreen);
}

void RegisterScreen::resendConfirmation()
{
    if (m_resending)
        return;
    launch(_resend(m_confirmationEmail));
}

QCoro::Task<> RegisterScreen::_resend(QString email)
{
    QPointer self(this);
    QVariantMap result{{u"message"_s, texts().errorNoBackend()}};
    setFlag(m_resending, true, &RegisterScreen::resendingChanged);
    if (AuthApi* auth = app() ? app()->auth() : nullptr) {
        result = co_await auth->resendConfirmation(email);
        if (!self)
            co_return;
    }
    setFlag(m_resending, false, &RegisterScreen::resendingChanged);
    if (result.value(u"ok"_s).toBool()) {
        _showSnack(app()->texts()->confirmEmailResent());
        co_return;
    }
    // The service's wording goes to the log; the user sees a general text.
    logLine(component, u"resend failed"_s, result.value(u"message"_s).toString());
    _showSnack(app()->texts()->confirmEmailResendFailed());
}

void RegisterScreen::togglePasswordVisibility()
{
    m_obscurePassword = !m_obscurePassword;
    emit obscurePasswordChanged();
}

void RegisterScreen::back()
{
    // From the plan step this returns to the form with its input kept; from step 0 it leaves for
    // the login screen.
    if (m_step == 1) {
        setStep(0);
        return;
    }
    goToLogin();
}

void RegisterScreen::goToLogin()
{
    // The address just signed up with is the one to sign in with.
    const QString email = m_confirmationEmail.isEmpty() ? m_email.trimmed() : m_confirmationEmail;
    // Offered before the pop below, since closing the page ends this controller.
    if (app() && !email.isEmpty())
        app()->offerSignInEmail(email);
    // Only this screen closes, whatever lies above it meanwhile.
    if (navigator() && !navigator()->routes().isEmpty() &&
        navigator()->routes().constLast() == Navigator::Route::registerScreen)
        navigator()->pop();
}

void RegisterScreen::_showSnack(const QString& text, MessageQueue::Style style)
{
    showMessage(text, style);
}

void RegisterScreen::setStep(int step)
{
    if (step == m_step)
        return;
    m_step = step;
    emit stepChanged();
}

// Taking the signal as a member pointer lets one helper serve all the busy flags. The flag is
// written before the signal, so a slot reading the property gets the new value, and an unchanged
// value emits nothing.
void RegisterScreen::setFlag(bool& flag, bool value, void (RegisterScreen::*changed)())
{
    if (flag == value)
        return;
    flag = value;
    emit(this->*changed)();
}
