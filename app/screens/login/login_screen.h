#pragma once

#include "screens/foundation/screen_controller.h"

#include <QCoroTask>
#include <QString>

// Sign-in with e-mail and password, the password-reset request, and the way on to registration.
class LoginScreen : public ScreenController {
    Q_OBJECT
    QML_NAMED_ELEMENT(LoginScreenController)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    // The password is drawn as bullets.
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY obscurePasswordChanged)
    // A reset request is running: the reset link is faint and does not react.
    Q_PROPERTY(bool sendingReset READ sendingReset NOTIFY sendingResetChanged)
    // A sign-in attempt is running: the button shows a spinner and ignores taps.
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY signingInChanged)
    // The last sign-in was refused for an address not confirmed yet: the confirmation may be
    // sent again.
    Q_PROPERTY(bool offerResend READ offerResend NOTIFY offerResendChanged)

public:
    explicit LoginScreen(QObject* parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    bool obscurePassword() const { return m_obscurePassword; }
    bool sendingReset() const { return m_sendingReset; }
    bool signingIn() const { return m_signingIn; }
    bool offerResend() const { return m_offerResend; }

    Q_INVOKABLE void signIn();
    Q_INVOKABLE void handleForgotPassword();
    Q_INVOKABLE void togglePasswordVisibility();
    // "Sign up": the registration flow on top of this screen.
    Q_INVOKABLE void openRegistration();
    Q_INVOKABLE void resendConfirmation();

signals:
    void emailChanged();
    void passwordChanged();
    void obscurePasswordChanged();
    void sendingResetChanged();
    void signingInChanged();
    void offerResendChanged();

protected:
    // Takes the address a sign-up offers, now and whenever one is offered later.
    void opened() override;

private:
    QCoro::Task<> _signIn(QString email, QString password);
    QCoro::Task<> _sendReset(QString email);
    QCoro::Task<> _resend(QString email);
    void setOfferResend(bool offer);
    void setSendingReset(bool sending);
    void setSigningIn(bool signingIn);

    QString m_email;
    QString m_password;
    bool m_obscurePassword = true;
    bool m_sendingReset = false;
    bool m_signingIn = false;
    bool m_offerResend = false;
};
