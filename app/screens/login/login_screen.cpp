/*
 * Runs the login form: sign-in, the password reset request and the resend of a confirmation mail,
 * each a coroutine started through launch. The invokable methods check the input and pass copies
 * on; the coroutine then calls AuthApi and reports through the message bar. After each await it
 * tests a QPointer to the screen, because the page may have closed in the meantime, and touches no
 * member when it has. A sign-in result decides the next step: a token opens the connect screen,
 * while emailNotConfirmed enables the resend.
 */
#include "login_screen.h"

#include "l10n/app_localizations.h"
#include "services/auth_service.h"
#include "utilities/diagnostics.h"
#include "utilities/launch.h"

using namespace Qt::StringLiterals;

namespace {
const QString component = u"loginScreen"_s;
} // namespace

LoginScreen::LoginScreen(QObject* parent)
    : ScreenController(parent)
{
}

void LoginScreen::opened()
{
    // Run once for an address offered before this page opened, then again at each later offer. An
    // empty offer leaves the typed address alone.
    const auto takeOffered = [this] {
        if (!app()->offeredSignInEmail().isEmpty())
            setEmail(app()->offeredSignInEmail());
    };
    takeOffered();
    connect(app(), &MyApp::signInEmailOffered, this, takeOffered);
}

void LoginScreen::setOfferResend(bool offer)
{
    if (offer == m_offerResend)
        return;
    m_offerResend = offer;
    emit offerResendChanged();
}

void LoginScreen::resendConfirmation()
{
    const QString email = m_email.trimmed();
    // The offer is set only by a sign-in result. The address is read from the field now, so one
    // edited since that sign-in is the one used.
    if (!m_offerResend || email.isEmpty())
        return;
    launch(_resend(email));
}

QCoro::Task<> LoginScreen::_resend(QString email)
{
    QPointer self(this);
    AuthApi* auth = app() ? app()->auth() : nullptr;
    if (!auth)
        co_return;
    const QVariantMap result = co_await auth->resendConfirmation(email);
    if (!self)
        co_return;
    const bool sent = result.value(u"ok"_s).toBool();
    showMessage(sent ? app()->texts()->confirmEmailResent() : app()->texts()->confirmEmailResendFailed(),
                sent ? MessageQueue::Style::success : MessageQueue::Style::error);
}

void LoginScreen::setEmail(const QString& email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit emailChanged();
}

void LoginScreen::setPassword(const QString& password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged();
}

void LoginScreen::signIn()
{
    if (m_signingIn)
        return;
    const QString email = m_email.trimmed();
    // Only the address is trimmed: a password of blanks passes this check and is sent as typed.
    if (email.isEmpty() || m_password.isEmpty()) {
        showMessage(texts().loginNeedFields());
        return;
    }
    launch(_signIn(email, m_password));
}

QCoro::Task<> LoginScreen::_signIn(QString email, QString password)
{
    QPointer self(this);
    AuthApi* auth = app() ? app()->auth() : nullptr;
    if (!auth) {
        showMessage(texts().errorNoBackend());
        co_return;
    }
    // Set before the await, so a second call to signIn returns early while this one runs. The exit
    // above comes first and therefore has no flag to clear.
    setSigningIn(true);
    const QVariantMap result = co_await auth->login(email, password);
    if (!self)
        co_return;
    setSigningIn(false);
    // A missing key reads as false, so any other outcome withdraws an earlier offer.
    setOfferResend(result.value(u"emailNotConfirmed"_s).toBool());
    // The presence of the key decides, not its value.
    if (result.contains(u"token"_s))
        navigator()->open(Navigator::Route::connectScreen);
    else
        showMessage(result.value(u"message"_s, texts().loginFailed()).toString());
}

void LoginScreen::handleForgotPassword()
{
    if (m_sendingReset)
        return;
    const QString email = m_email.trimmed();
    if (email.isEmpty()) {
        if (app())
            showMessage(app()->texts()->resetNeedEmail());
        return;
    }
    launch(_sendReset(email));
}

QCoro::Task<> LoginScreen::_sendReset(QString email)
{
    QPointer self(this);
    AuthApi* auth = app() ? app()->auth() : nullptr;
    // This result stands when there is no service: the code then takes the failure path below and
    // logs errorNoBackend.
    QVariantMap result{{u"message"_s, texts().errorNoBackend()}};
    setSendingReset(true);
    if (auth) {
        result = co_await auth->resetPassword(email);
        if (!self)
            co_return;
    }
    setSendingReset(false);
    AppLocalizations* texts = app()->texts();
    if (result.value(u"ok"_s).toBool()) {
        showMessage(texts->resetSent() + u"\n"_s + texts->resetSentHint());
        co_return;
    }
    // The service's own wording stays in the log.
    logLine(component, u"reset request failed"_s, result.value(u"message"_s).toString());
    showMessage(texts->resetFailed());
}

void LoginScreen::togglePasswordVisibility()
{
    m_obscurePassword = !m_obscurePassword;
    emit obscurePasswordChanged();
}

void LoginScreen::openRegistration()
{
    if (navigator())
        navigator()->openFrom(Navigator::Route::loginScreen, Navigator::Route::registerScreen);
}

void LoginScreen::setSendingReset(bool sending)
{
    if (sending == m_sendingReset)
        return;
    m_sendingReset = sending;
    emit sendingResetChanged();
}

void LoginScreen::setSigningIn(bool signingIn)
{
    if (signingIn == m_signingIn)
        return;
    m_signingIn = signingIn;
    emit signingInChanged();
}
