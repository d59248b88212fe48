#pragma once

#include "screens/foundation/screen_controller.h"
#include "screens/register/plan_list_model.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// Registration: the account step, then the plan step (or the e-mail confirmation view), and
// the way into the application with every earlier screen removed.
class RegisterScreen : public ScreenController {
    Q_OBJECT
    QML_NAMED_ELEMENT(RegisterScreenController)
    // 0: the account page, 1: the plan page.
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY inputChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY inputChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY inputChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY obscurePasswordChanged)
    // A sign-up request is running: "Continue →" is disabled and shows a spinner.
    Q_PROPERTY(bool registering READ registering NOTIFY registeringChanged)
    // The confirmation view replaces both pages.
    Q_PROPERTY(bool awaitingConfirmation READ awaitingConfirmation NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmationEmail READ confirmationEmail NOTIFY confirmationChanged)
    Q_PROPERTY(bool resending READ resending NOTIFY resendingChanged)
    Q_PROPERTY(PlanListModel* plans READ plans CONSTANT)
    // Placeholders while true; the tiles, or the no-plans view when the list is empty, after.
    Q_PROPERTY(bool loadingPlans READ loadingPlans NOTIFY plansChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedPlanId READ selectedPlanId NOTIFY selectionChanged)
    // A purchase is running: the finish button is disabled with a spinner, the skip link inert.
    Q_PROPERTY(bool purchasing READ purchasing NOTIFY purchasingChanged)

public:
    explicit RegisterScreen(QObject* parent = nullptr);

    int step() const { return m_step; }
    QString name() const { return m_name; }
    void setName(const QString& name);
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    bool obscurePassword() const { return m_obscurePassword; }
    bool registering() const { return m_registering; }
    bool awaitingConfirmation() const { return m_awaitingConfirmation; }
    QString confirmationEmail() const { return m_confirmationEmail; }
    bool resending() const { return m_resending; }
    PlanListModel* plans() const { return m_planList; }
    QList<Plan> planRecords() const { return m_plans; }
    bool loadingPlans() const { return m_loadingPlans; }
    bool hasSelection() const { return m_selectedPlanId.has_value(); }
    QString selectedPlanId() const { return m_selectedPlanId.value_or(QString()); }
    bool purchasing() const { return m_purchasing; }
    int _recommendedIndex() const;

    Q_INVOKABLE void handleRegister();
    Q_INVOKABLE void fetchPlans();
    Q_INVOKABLE void handleFinish();
    // The skip link; inert while a purchase runs.
    Q_INVOKABLE void skip();
    Q_INVOKABLE void resendConfirmation();
    Q_INVOKABLE void selectPlan(const QString& id);
    Q_INVOKABLE void togglePasswordVisibility();
    // The back arrow: the account page from the plan page, else the sign-in screen.
    Q_INVOKABLE void back();
    // The confirmation view's way out: the sign-in screen.
    Q_INVOKABLE void goToLogin();

signals:
    void stepChanged();
    void inputChanged();
    void obscurePasswordChanged();
    void registeringChanged();
    void confirmationChanged();
    void resendingChanged();
    void plansChanged();
    void selectionChanged();
    void purchasingChanged();

private:
    QCoro::Task<> _register(QString email, QString name, QString password);
    QCoro::Task<> _loadPlans();
    QCoro::Task<> _purchase(QString planId);
    QCoro::Task<> _resend(QString email);
    void _goToApp();
    void _showSnack(const QString& text, MessageQueue::Style style = MessageQueue::Style::error);
    void setStep(int step);
    void setFlag(bool& flag, bool value, void (RegisterScreen::*changed)());

    int m_step = 0;
    QString m_name;
    QString m_email;
    QString m_password;
    bool m_obscurePassword = true;
    bool m_registering = false;
    bool m_awaitingConfirmation = false;
    QString m_confirmationEmail;
    bool m_resending = false;
    QList<Plan> m_plans;
    PlanListModel* m_planList;
    bool m_loadingPlans = true;
    std::optional<QString> m_selectedPlanId;
    bool m_purchasing = false;
};
