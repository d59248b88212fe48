/*
 * Answers two signed-in POST functions, one issuing OpenVPN profiles and one opening orders, and
 * serves the web page where an order is paid or cancelled. The function calls pass through
 * handle(), which checks name, method, caller and body before passing them on. A checkout begins
 * as a pending order whose link carries a token; the page and the settling step both find the
 * order by its number and that token. Settling updates the order and grants the plan in one
 * transaction. The profile template must be loaded before the first profile is requested.
 */
#include "functions_api.h"

#include "console.h"

#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace controlplane {

namespace {

// The JSON calls refuse in one shape: a code for programs and a message for people.
HttpResponse refusal(int status, const QString& code, const QString& message)
{
    return HttpResponse::json(status, QJsonObject{{u"code"_s, code}, {u"message"_s, message}});
}

// Accepts an id as a string or a number and returns text. Other types and missing keys give an
// empty string, which callers treat as absent.
QString bodyText(const QJsonObject& body, const char* key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (value.isString())
        return value.toString().trimmed();
    // Seventeen significant digits keep an id such as 123456789 in full; the default of six would
    // turn it into 1.23457e+08.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

// Only the listed states block a server, whatever their case; an unknown or empty status counts as
// available.
bool offline(const QString& status)
{
    static const QStringList down{u"offline"_s, u"maintenance"_s, u"disabled"_s, u"down"_s};
    return down.contains(status.toLower());
}

// Two decimals at all times, so 9.9 shows as "9.90".
QString moneyText(double amount)
{
    return QString::number(amount, 'f', 2);
}

} // namespace

FunctionsApi::FunctionsApi(Store& store, Accounts& accounts, Sessions& sessions, const ServerClock& clock,
                           const ControlPlaneOptions& options)
    : m_store(store)
    , m_accounts(accounts)
    , m_sessions(sessions)
    , m_clock(clock)
    , m_options(options)
{
}

// Uses the configured file if there is one, otherwise the built-in template. On failure the
// template held so far is left unchanged.
bool FunctionsApi::loadProfileTemplate(QString& error)
{
    const QString path = m_options.profileTemplateFile.isEmpty() ? u":/controlplane/profile_template.ovpn"_s
                                                                 : m_options.profileTemplateFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = u"cannot read the profile template %1: %2"_s.arg(path, file.errorString());
        return false;
    }
    m_profileTemplate = QString::fromUtf8(file.readAll());
    return true;
}

// subPath must begin with its slash, since the first character is dropped. The checks run from
// general to specific: an unknown name gets 404 and a wrong method 405 even when the caller is not
// signed in.
HttpResponse FunctionsApi::handle(const HttpRequest& request, const QString& subPath)
{
    const QString name = subPath.mid(1);
    if (name != u"vpn-config" && name != u"create-checkout")
        return refusal(404, u"NOT_FOUND"_s, u"Requested function was not found"_s);
    if (request.method != "POST")
        return refusal(405, u"METHOD_NOT_ALLOWED"_s, u"Functions are called with POST"_s);
    const Caller caller = m_sessions.identify(request);
    if (!caller.isUser())
        return refusal(401, u"not_authenticated"_s, u"Please sign in again."_s);
    // Lets a body that is not a JSON object be told apart from an empty object.
    bool isObject = false;
    const QJsonObject body = request.jsonBody(&isObject);
    if (!isObject)
        return refusal(400, u"invalid_request"_s, u"The body must be a JSON object."_s);
    // The test at the top admits two names only, so the other branch is create-checkout. A third
    // function needs a change in both places.
    return name == u"vpn-config" ? vpnConfig(body, caller) : createCheckout(body, caller);
}

// Checks input, account, server, device and entitlement in that order. Credentials come last, so a
// refused request creates none.
HttpResponse FunctionsApi::vpnConfig(const QJsonObject& body, const Caller& caller)
{
    const QString serverId = bodyText(body, "server_id");
    const QString deviceRecordId = bodyText(body, "device_id");
    if (serverId.isEmpty() || deviceRecordId.isEmpty())
        return refusal(400, u"invalid_request"_s, u"server_id and device_id are required."_s);
    // The session may name an account that is no longer found, which is treated like not being
    // signed in.
    const auto user = m_accounts.userById(caller.userId);
    if (!user)
        return refusal(401, u"not_authenticated"_s, u"Please sign in again."_s);
    if (user->value(u"disabled"_s).toInt() != 0)
        return refusal(403, u"account_disabled"_s, u"This account has been disabled."_s);

    const SqlResult servers = m_store.run(u"SELECT * FROM servers WHERE id = :id"_s, {{u":id"_s, serverId}});
    if (!servers.ok || servers.empty())
        return refusal(404, u"server_unavailable"_s, u"There is no such server."_s);
    const QVariantMap server = servers.first();
    if (offline(server.value(u"status"_s).toString()))
        return refusal(503, u"server_unavailable"_s, u"This server is offline."_s);
    if (server.value(u"protocol"_s).toString().toLower() != u"openvpn")
        return refusal(400, u"server_unavailable"_s, u"This server does not offer OpenVPN."_s);

    // The owner is part of the condition, so a device of another account gets the same answer as
    // one that does not exist.
    const SqlResult devices = m_store.run(u"SELECT id FROM devices WHERE id = :id AND user_id = :uid"_s,
                                          {{u":id"_s, deviceRecordId}, {u":uid"_s, caller.userId}});
    if (!devices.ok || devices.empty())
        return refusal(403, u"device_not_registered"_s, u"This device is not registered to this account."_s);

    const Entitlement entitlement = m_accounts.entitlementFor(caller.userId);
    // Free time opens every server while it lasts, as the client's expiry texts promise.
    if (server.value(u"is_premium"_s).toInt() != 0 && !entitlement.hasPlan && !entitlement.freeTimeLeft)
        return refusal(403, u"premium_node_required"_s,
                       u"This location needs a plan. The free location still works."_s);
    // These two tests depend on the premium test having run first. For a free server, a caller
    // without a plan gets 402 if hasFreeTime is false, and 403 if it is true but freeTimeLeft is
    // false.
    if (!entitlement.hasPlan && !entitlement.hasFreeTime)
        return refusal(402, u"no_subscription"_s, u"This account has no active plan."_s);
    if (!entitlement.hasPlan && !entitlement.freeTimeLeft)
        return refusal(403, u"no_entitlement"_s, u"Your free time is used up."_s);

    // The profile lasts as long as the access behind it, and never longer than the profile lifetime.
    QDateTime expires = m_clock.now().addSecs(m_options.profileTtlSeconds);
    // A plan's end takes precedence over free time, even if the free time would last longer. An
    // empty end sets no limit beyond the profile lifetime.
    const QString accessEnd = entitlement.hasPlan ? entitlement.planExpiresAt : entitlement.freeUntil;
    if (!accessEnd.isEmpty())
        expires = qMin(expires, ServerClock::parse(accessEnd));
    const QString expiresText = ServerClock::isoText(expires);

    QString password;
    // The user name is the return value and the password comes back through the argument; an empty
    // name signals failure.
    const QString username = credentialsFor(deviceRecordId, password);
    if (username.isEmpty())
        return refusal(500, u"config_unavailable"_s, u"No capacity is available on this server right now."_s);

    // A copy, so the placeholders in the stored template remain for the next request.
    QString config = m_profileTemplate;
    const QList<QPair<QString, QString>> placeholders{
        {u"SERVER_ID"_s, serverId},
        {u"SERVER_NAME"_s, server.value(u"name"_s).toString()},
        {u"SERVER_HOST"_s, server.value(u"host"_s).toString()},
        {u"SERVER_PORT"_s, server.value(u"port"_s).toString()},
        {u"SERVER_PROTO"_s,
         server.value(u"transport"_s).toString().isEmpty() ? u"udp"_s : server.value(u"transport"_s).toString()},
        {u"USERNAME"_s, username},
        {u"PASSWORD"_s, password},
        {u"EXPIRES_AT"_s, expiresText},
        {u"DEVICE_ID"_s, deviceRecordId},
    };
    // Replaces every occurrence of a marker such as {{SERVER_HOST}}. A marker in the template that
    // is not listed above stays in the text.
    for (const auto& [name, value] : placeholders)
        config.replace(u"{{%1}}"_s.arg(name), value);

    // The same expiry text appears at the top level, inside "openvpn" and in the config where the
    // template asks for it, so the three can't disagree.
    return HttpResponse::json(
        200, QJsonObject{
                 {u"server"_s, QJsonObject{{u"id"_s, serverId},
                                           {u"name"_s, server.value(u"name"_s).toString()},
                                           {u"protocol"_s, server.value(u"protocol"_s).toString()},
                                           {u"country_code"_s, server.value(u"country_code"_s).toString()}}},
                 {u"openvpn"_s, QJsonObject{{u"config"_s, config},
                                            {u"username"_s, username},
                                            {u"password"_s, password},
                                            {u"expires_at"_s, expiresText}}},
                 {u"expires_at"_s, expiresText},
                 {u"cert_required"_s, false},
             });
}

// Returns the stored credentials of a device or creates them on first use, so repeated requests
// for one device get the same pair. On failure the name is empty although password may already be
// filled, so callers must test the name.
QString FunctionsApi::credentialsFor(const QString& deviceRecordId, QString& password)
{
    const SqlResult existing = m_store.run(
        u"SELECT username, password FROM device_credentials WHERE device_row_id = :id"_s, {{u":id"_s, deviceRecordId}});
    if (existing.ok && !existing.empty()) {
        password = existing.first().value(u"password"_s).toString();
        return existing.first().value(u"username"_s).toString();
    }
    // The first eight characters of the device id plus four hex digits, zero-padded: a random
    // value of 255 ends the name in "-00ff".
    const QString username = u"tv-%1-%2"_s.arg(deviceRecordId.left(8))
                                 .arg(QRandomGenerator::system()->bounded(0x10000), 4, 16, QLatin1Char('0'));
    password = Store::randomToken(18);
    const SqlResult stored =
        m_store.run(u"INSERT INTO device_credentials (device_row_id, username, password, created_at)"
                    " VALUES (:id, :user, :password, :now)"_s,
                    {{u":id"_s, deviceRecordId},
                     {u":user"_s, username},
                     {u":password"_s, password},
                     {u":now"_s, m_clock.nowText()}});
    // Credentials that could not be stored are not handed out.
    return stored.ok ? username : QString();
}

// Opens a pending order for an active, priced plan and returns the link to its payment page. No
// plan is granted here; that waits for settleCheckout().
HttpResponse FunctionsApi::createCheckout(const QJsonObject& body, const Caller& caller)
{
    const QString planText = bodyText(body, "plan_id");
    bool numeric = false;
    // Text that is not a whole number yields 0 and clears numeric. The query still runs, but the
    // test after it refuses the request whatever it found.
    const qlonglong planId = planText.toLongLong(&numeric);
    const SqlResult plans =
        m_store.run(u"SELECT * FROM plans WHERE id = :id AND is_active = 1"_s, {{u":id"_s, planId}});
    if (!numeric || !plans.ok || plans.empty())
        return refusal(400, u"invalid_plan"_s, u"This plan is not on sale."_s);
    const QVariantMap plan = plans.first();
    if (plan.value(u"price"_s).toDouble() <= 0)
        return refusal(400, u"invalid_plan"_s, u"This plan is free: there is nothing to pay."_s);

    // Read once, so the order number and the stored timestamps describe the same second.
    const QDateTime now = m_clock.now();
    // "TV", fourteen digits of time and six random digits, zero-padded: 42 becomes "000042". The
    // random part separates orders opened within one second.
    const QString outTradeNo = u"TV%1%2"_s.arg(now.toString(u"yyyyMMddHHmmss"_s))
                                   .arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    // The plain token goes into the link, while the order row keeps only its SHA-256 hash. The
    // link can't be rebuilt from the row later.
    const QString token = Store::randomToken(24);
    // Name, price and currency are copied from the plan, so a later change to the plan does not
    // alter an open order.
    const SqlResult inserted =
        m_store.run(u"INSERT INTO orders (user_id, plan_id, plan_name, out_trade_no, checkout_token_hash, status,"
                    " amount, currency, created_at, updated_at)"
                    " VALUES (:uid, :plan, :name, :no, :token, 'pending', :amount, :currency, :now, :now)"_s,
                    {{u":uid"_s, caller.userId},
                     {u":plan"_s, planId},
                     {u":name"_s, plan.value(u"name"_s)},
                     {u":no"_s, outTradeNo},
                     {u":token"_s, Store::sha256Hex(token)},
                     {u":amount"_s, plan.value(u"price"_s)},
                     {u":currency"_s, plan.value(u"currency"_s)},
                     {u":now"_s, ServerClock::isoText(now)}});
    if (!inserted.ok)
        return refusal(500, u"checkout_failed"_s, inserted.error);
    QUrlQuery query;
    query.addQueryItem(u"order"_s, outTradeNo);
    query.addQueryItem(u"token"_s, token);
    const QString url = m_publicOrigin + u"/checkout?"_s + query.toString(QUrl::FullyEncoded);
    console::line(u"checkout: order %1 opened, pay at %2"_s.arg(outTradeNo, url));
    return HttpResponse::json(200, QJsonObject{{u"url"_s, url}, {u"out_trade_no"_s, outTradeNo}});
}

// Hashes the given token and compares it with the stored hash. An empty number or token finds
// nothing, whatever the query returned.
std::optional<QVariantMap> FunctionsApi::checkoutOrder(const QString& outTradeNo, const QString& token)
{
    // The order number alone is guessable; the page also needs the token only its link carries.
    const SqlResult found =
        m_store.run(u"SELECT * FROM orders WHERE out_trade_no = :no AND checkout_token_hash = :token"_s,
                    {{u":no"_s, outTradeNo}, {u":token"_s, Store::sha256Hex(token)}});
    if (outTradeNo.isEmpty() || token.isEmpty() || !found.ok || found.empty())
        return std::nullopt;
    return found.first();
}

// Renders the order in its current state. It changes nothing, so it can be reloaded freely and
// also serves as the result page after settling.
HttpResponse FunctionsApi::checkoutPage(const HttpRequest& request)
{
    const QString outTradeNo = request.query.queryItemValue(u"order"_s, QUrl::FullyDecoded);
    const QString token = request.query.queryItemValue(u"token"_s, QUrl::FullyDecoded);
    const auto order = checkoutOrder(outTradeNo, token);
    // A wrong number and a wrong token give the same page, so the answer does not reveal whether
    // the order exists.
    if (!order)
        return HttpResponse::html(404, htmlPage(u"Order not found"_s, u"<p>This payment link is not valid.</p>"_s));
    const QString status = order->value(u"status"_s).toString();
    // All values go into a single arg() call, which fills the markers in one pass; a "%1" inside a
    // plan name is therefore not taken for a marker. Texts are escaped because they end up in
    // HTML.
    QString body = u"<table><tr><td>Order</td><td>%1</td></tr><tr><td>Plan</td><td>%2</td></tr>"
                   "<tr><td>Amount</td><td>%3 %4</td></tr><tr><td>Status</td><td id=\"status\">%5</td>"
                   "</tr></table>"_s.arg(htmlEscape(outTradeNo), htmlEscape(order->value(u"plan_name"_s).toString()),
                                         moneyText(order->value(u"amount"_s).toDouble()),
                                         htmlEscape(order->value(u"currency"_s).toString()), htmlEscape(status));
    // Only a pending order offers the buttons. Any other status, cancelled included, shows the
    // closing note.
    if (status == u"pending") {
        const QString hidden =
            u"<input type=\"hidden\" name=\"order\" value=\"%1\">"
            "<input type=\"hidden\" name=\"token\" value=\"%2\">"_s.arg(htmlEscape(outTradeNo), htmlEscape(token));
        // Both forms receive the same hidden fields, since %1 occurs twice. The relative action
        // resolves from ".../checkout" to ".../checkout/pay", which keeps a path prefix in the
        // public origin working.
        body += u"<form method=\"post\" action=\"checkout/pay\" style=\"display:inline\">%1"
                "<button type=\"submit\" id=\"pay\">Pay</button></form>"
                "<form method=\"post\" action=\"checkout/cancel\" style=\"display:inline\">%1"
                "<button type=\"submit\" id=\"cancel\">Cancel</button></form>"_s.arg(hidden);
    } else {
        body += u"<p>This order is settled. You can close this page.</p>"_s;
    }
    return HttpResponse::html(200, htmlPage(u"Checkout"_s, body));
}

// Handles both buttons: paid tells payment from cancellation. It needs the order number and token
// from the form, as the page does from its query.
HttpResponse FunctionsApi::settleCheckout(const HttpRequest& request, bool paid)
{
    const QUrlQuery form = request.formBody();
    const QString outTradeNo = form.queryItemValue(u"order"_s, QUrl::FullyDecoded);
    const auto order = checkoutOrder(outTradeNo, form.queryItemValue(u"token"_s, QUrl::FullyDecoded));
    if (!order)
        return HttpResponse::html(404, htmlPage(u"Order not found"_s, u"<p>This payment link is not valid.</p>"_s));
    const QString now = m_clock.nowText();
    // Covers the order update and the plan grant, so an order can't be marked paid while its grant
    // fails.
    m_store.transaction();
    // Only a pending order settles, so paying twice extends nothing twice.
    const SqlResult settled =
        m_store.run(u"UPDATE orders SET status = :status, payment_method = :method, paid_at = :paid,"
                    " updated_at = :now WHERE id = :id AND status = 'pending'"_s,
                    {{u":status"_s, paid ? u"paid"_s : u"cancelled"_s},
                     {u":method"_s, paid ? QVariant(u"alipay"_s) : QVariant()},
                     {u":paid"_s, paid ? QVariant(now) : QVariant()},
                     {u":now"_s, now},
                     {u":id"_s, order->value(u"id"_s)}});
    // The number of changed rows is the gate. A second submission changes 0 rows, skips the grant
    // and simply shows the order as it is.
    if (settled.ok && settled.rowsAffected == 1 && paid) {
        const SqlResult plan =
            m_store.run(u"SELECT duration_days FROM plans WHERE id = :id"_s, {{u":id"_s, order->value(u"plan_id"_s)}});
        QString error;
        if (!plan.ok || plan.empty() ||
            !m_accounts.grantPlan(order->value(u"user_id"_s).toString(), order->value(u"plan_id"_s).toLongLong(),
                                  plan.first().value(u"duration_days"_s).toInt(), error)) {
            // Puts the order back to pending, so the payment can be tried again.
            m_store.rollback();
            return HttpResponse::html(500, htmlPage(u"Payment failed"_s, htmlEscape(error)));
        }
    }
    // Also reached when nothing was granted or no row changed, because the transaction is open in
    // those cases too.
    m_store.commit();
    if (settled.rowsAffected == 1)
        console::line(u"checkout: order %1 %2"_s.arg(outTradeNo, paid ? u"paid"_s : u"cancelled"_s));
    // Passes the number and token on as a query so that checkoutPage() can read the order again.
    // This must follow the commit handling above for the page to show the new status.
    HttpRequest view;
    view.query.addQueryItem(u"order"_s, outTradeNo);
    view.query.addQueryItem(u"token"_s, form.queryItemValue(u"token"_s, QUrl::FullyDecoded));
    return checkoutPage(view);
}

} // namespace controlplane
