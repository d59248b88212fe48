#pragma once

#include "models/records.h"
#include "screens/console/section_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <optional>

class Clock;

// The account at a glance: plan, status, expiry, days left and devices against the plan's limit,
// why no plan is active, and links to the other sections (through the shell's navigate action,
// the `navigate` signal).
class OverviewSection : public SectionController {
    Q_OBJECT
    QML_NAMED_ELEMENT(OverviewSectionController)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The plan or the devices could not be read: a "could not load" card with Retry instead of
    // the fields, which would otherwise read as no plan and no devices.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY contentChanged)
    // A plan, or free time that has not ended.
    Q_PROPERTY(bool active READ active NOTIFY contentChanged)
    // A plan, which may be renewed; free time leads to choosing one.
    Q_PROPERTY(bool hasPlan READ hasPlan NOTIFY contentChanged)
    Q_PROPERTY(QString planTitle READ planTitle NOTIFY contentChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY contentChanged)
    Q_PROPERTY(QString expiresText READ expiresText NOTIFY contentChanged)
    Q_PROPERTY(bool showDaysLeft READ showDaysLeft NOTIFY contentChanged)
    Q_PROPERTY(QString daysLeftText READ daysLeftText NOTIFY contentChanged)
    Q_PROPERTY(bool daysLeftWarning READ daysLeftWarning NOTIFY contentChanged)
    Q_PROPERTY(QString usageText READ usageText NOTIFY contentChanged)
    Q_PROPERTY(bool usageOverLimit READ usageOverLimit NOTIFY contentChanged)
    // The notice under the fields; empty when there is none.
    Q_PROPERTY(QString reasonText READ reasonText NOTIFY contentChanged)
    Q_PROPERTY(int tilesPerRow READ tilesPerRow NOTIFY availableWidthChanged)

public:
    static constexpr qreal twoTilesFrom = 560;

    explicit OverviewSection(QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool active() const { return hasPlan() || m_freeTimeEnd.has_value(); }
    bool hasPlan() const { return m_subscription.has_value(); }
    QString planTitle() const;
    QString statusText() const;
    QString expiresText() const;
    bool showDaysLeft() const { return active() && _daysUntil().has_value(); }
    QString daysLeftText() const;
    bool daysLeftWarning() const;
    QString usageText() const;
    bool usageOverLimit() const { return m_deviceLimit > 0 && m_deviceCount > m_deviceLimit; }
    QString reasonText() const;
    int tilesPerRow() const { return availableWidth() >= twoTilesFrom ? 2 : 1; }

    // Whole days from now to the expiry, rounded toward zero; nothing without a usable date.
    std::optional<qint64> _daysUntil() const;
    // The devices the subscription's plan allows; 0 when unknown.
    static int _limitForPlan(const std::optional<Subscription>& subscription);

    // The navigate action, with a section index.
    Q_INVOKABLE void go(int section) { emit navigate(section); }
    Q_INVOKABLE void retry();

signals:
    void loadingChanged();
    void contentChanged();
    void navigate(int section);

protected:
    void opened() override;

private:
    QCoro::Task<> _load();
    // The plan's expiry, else the free time's end.
    std::optional<Wire::Timestamp> expiresAt() const;

    bool m_loading = true;
    bool m_loadFailed = false;
    std::optional<Subscription> m_subscription;
    // The end of free time that has not ended, without a plan.
    std::optional<QDateTime> m_freeTimeEnd;
    std::optional<QString> m_reason;
    int m_deviceCount = 0;
    int m_deviceLimit = 0;
};
