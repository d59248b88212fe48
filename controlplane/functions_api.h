#pragma once

#include "accounts.h"
#include "control_plane_options.h"
#include "http_message.h"
#include "server_clock.h"
#include "sessions.h"
#include "store.h"

namespace controlplane {

// /functions/v1: "vpn-config" issues a profile, "create-checkout" opens a pending order and
// names the page that settles it (served here too, without a key, for the browser).
class FunctionsApi {
public:
    FunctionsApi(Store& store, Accounts& accounts, Sessions& sessions, const ServerClock& clock,
                 const ControlPlaneOptions& options);

    // Reads the profile template (the option's file, else the built-in one).
    bool loadProfileTemplate(QString& error);
    void setPublicOrigin(const QString& origin) { m_publicOrigin = origin; }

    // subPath is the part after "/functions/v1".
    HttpResponse handle(const HttpRequest& request, const QString& subPath);

    HttpResponse checkoutPage(const HttpRequest& request);
    HttpResponse settleCheckout(const HttpRequest& request, bool paid);

private:
    HttpResponse vpnConfig(const QJsonObject& body, const Caller& caller);
    HttpResponse createCheckout(const QJsonObject& body, const Caller& caller);
    // The pending order a checkout page names, when its token matches.
    std::optional<QVariantMap> checkoutOrder(const QString& outTradeNo, const QString& token);
    QString credentialsFor(const QString& deviceRecordId, QString& password);

    Store& m_store;
    Accounts& m_accounts;
    Sessions& m_sessions;
    const ServerClock& m_clock;
    const ControlPlaneOptions& m_options;
    QString m_profileTemplate;
    QString m_publicOrigin;
};

} // namespace controlplane
