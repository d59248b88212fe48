#pragma once

#include "screens/foundation/screen_controller.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <optional>

// The proxy subscription link for clients on other devices: whether it may be used, the link
// with its copy button, and how to import it.
class ProxySubscriptionScreen : public ScreenController {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProxySubscriptionScreenController)
    Q_PROPERTY(bool loading READ loading NOTIFY resultChanged)
    Q_PROPERTY(Status status READ status NOTIFY resultChanged)
    Q_PROPERTY(QString url READ url NOTIFY resultChanged)
    // "至 2025-03-07" (proxyUntil) at the right of proxyActive; empty without an expiry.
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY resultChanged)

public:
    // Upper case: QML reads only such enumerators.
    enum class Status {
        Unreadable, // no record: none yet, signed out, or the read failed
        Expired,    // not available, "reason" "expired"
        Disabled,   // not available for any other reason
        Available,  // the link may be used
    };
    Q_ENUM(Status)

    explicit ProxySubscriptionScreen(QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    Status status() const;
    QString url() const;
    QString expiryText() const;

    // Puts the link on the clipboard and says so.
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void back();

signals:
    void resultChanged();

protected:
    void opened() override;

private:
    QCoro::Task<> _load();

    bool m_loading = true;
    std::optional<QVariantMap> m_result;
};
