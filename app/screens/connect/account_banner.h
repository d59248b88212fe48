#pragma once

#include "screens/foundation/screen_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

// How close the end of the free time is, for the expiry banner.
enum class ExpiryUrgency { ended, soon };

struct ExpiryWarning {
    ExpiryUrgency urgency;
    int hours; // whole hours left; 0 once ended
    friend bool operator==(const ExpiryWarning&, const ExpiryWarning&) = default;
};

// The signed-in account as the connect screen shows it: the menu's name and plan line, the
// expiry banner, and the access it decides (a plan, or free time not yet over), which it hands
// to the run's selection.
class AccountBanner : public ScreenController {
    Q_OBJECT
    QML_NAMED_ELEMENT(AccountBannerController)

    Q_PROPERTY(QString menuName READ menuName NOTIFY accountChanged)
    Q_PROPERTY(QString planLabel READ planLabel NOTIFY accountChanged)
    // The subscription could not be read: the plan label says so and the menu offers Retry.
    Q_PROPERTY(bool accountLoadFailed READ accountLoadFailed NOTIFY accountChanged)
    Q_PROPERTY(bool hasAccess READ hasAccess NOTIFY accountChanged)
    // "" without a warning, else "ended" or "soon".
    Q_PROPERTY(QString expiryUrgency READ expiryUrgency NOTIFY accountChanged)
    Q_PROPERTY(QString expiryBody READ expiryBody NOTIFY accountChanged)

public:
    explicit AccountBanner(QObject* parent = nullptr);

    QString menuName() const;
    QString planLabel() const;
    bool accountLoadFailed() const { return m_plan.kind == PlanShown::Kind::unreadable; }
    bool hasAccess() const { return m_hasAccess; }
    std::optional<ExpiryWarning> expiryWarning() const { return m_expiryWarning; }
    QString expiryUrgency() const;
    QString expiryBody() const;

    // The menu's Retry.
    Q_INVOKABLE void retryAccount();
    // Reads the account again (after a page above may have changed it).
    QCoro::Task<> load();

    QString freeTimeLabel(const QDateTime& end) const;
    std::optional<ExpiryWarning> warningFor(const std::optional<QDateTime>& end) const;

signals:
    void accountChanged();

protected:
    void opened() override;

private:
    void setAccess(bool hasAccess);
    QDateTime now() const;

    std::optional<QString> m_userName;
    std::optional<QString> m_userEmail;
    // What the menu's plan line names, kept apart from its words so that they follow the language.
    struct PlanShown {
        enum class Kind { unknown, unreadable, freeTier, freeTime, named };
        Kind kind = Kind::unknown;
        QString name;
        QDateTime freeTimeEnd;
    };
    PlanShown m_plan;
    bool m_hasAccess = false;
    std::optional<ExpiryWarning> m_expiryWarning;
};
