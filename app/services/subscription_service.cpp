#include "subscription_service.h"

#include "build_settings.h"
#include "l10n/app_localizations.h"
#include "models/records.h"
#include "platform/platform.h"
#include "services/backend_error_text.h"
#include "utilities/diagnostics.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"SubscriptionService"_s;

QVariantMap messageRecord(const QString& text)
{
    return {{u"message"_s, text}};
}

QVariantMap statusRecord(const QString& status)
{
    return {{u"status"_s, status}};
}

// These end the polling in waitForOrderPaid; any other status, known or not, means "ask again".
bool isFinalOrderStatus(const QString& status)
{
    return status == u"paid"_s || status == u"failed"_s || status == u"cancelled"_s || status == u"refunded"_s;
}

const AppLocalizations& texts()
{
    return *AppLocalizations::instance();
}

QString checkoutFailure(const BackendError& error)
{
    switch (error.kind) {
    case BackendErrorKind::function:
    case BackendErrorKind::relay:
    case BackendErrorKind::network:
    case BackendErrorKind::timedOut:
        if (error.status == 404)
            return texts().checkoutNotConfigured();
        return AppLocalizations::fill(texts().checkoutFailedStatus(), {{u"status"_s, QString::number(error.status)}});
    default:
        return AppLocalizations::fill(texts().checkoutFailedReason(),
                                      {{u"reason"_s, backendErrorText(error, texts(), u"SubscriptionService"_s)}});
    }
}
} // namespace

SubscriptionService::SubscriptionService(BackendClient* client, QObject* parent)
    : SubscriptionService(client, Options{}, parent)
{
}

SubscriptionService::SubscriptionService(BackendClient* client, Options options, QObject* parent)
    : QObject(parent)
    , m_backend(client)
    , m_options(std::move(options))
{
    // An origin left empty by the caller is filled in here, so getProxySubscription can build its
    // link without another check.
    if (m_options.proxyOrigin.isEmpty())
        m_options.proxyOrigin = BuildSettings::proxyOrigin();
}

// The link is handed to the system's opener, so schemes such as "file" must not pass. https needs
// a host; http is accepted only for this machine, by name or loopback address.
bool SubscriptionService::isCheckoutUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https"_s)
        return true;
    if (scheme != u"http"_s)
        return false;
    const QString host = url.host().toLower();
    return host == u"localhost"_s || QHostAddress(host).isLoopback();
}

bool SubscriptionApi::isReadFailure(const std::optional<QString>& reason)
{
    return reason == u"no_backend"_s || reason == u"not_signed_in"_s || reason == u"query_failed"_s;
}

QCoro::Task<RecordList<Plan>> SubscriptionService::getPlans()
{
    QPointer self(this);
    BackendClient* client = m_backend.get();
    if (!client)
        co_return RecordList<Plan>::failure(u"no_backend"_s);
    const BackendResult<QJsonArray> rows = co_await client->select(
        BackendClient::from(u"plans"_s).select(u"*"_s).eq(u"is_active"_s, true).order(u"price"_s));
    if (!self)
        co_return {};
    if (!rows)
        co_return RecordList<Plan>::failure(u"query_failed"_s);
    co_return RecordList<Plan>::fromJson(rows.value());
}

QCoro::Task<BackendResult<std::optional<QJsonObject>>>
SubscriptionService::activeSubscriptionRow(BackendClient* client, QString userId)
{
    QPointer self(this);
    const BackendResult<std::optional<QJsonObject>> view =
        co_await client->selectSingle(BackendClient::from(u"my_active_subscription"_s).select(u"*"_s));
    if (!self || view)
        co_return view;
    // Older backends have no view: read the table with the plan embedded.
    co_return co_await client->selectSingle(BackendClient::from(u"subscriptions"_s)
                                                .select(u"*, plan:plans(*)"_s)
                                                .eq(u"user_id"_s, userId)
                                                .eq(u"status"_s, u"active"_s)
                                                .order(u"created_at"_s, false)
                                                .limit(1));
}

QCoro::Task<SubscriptionRead> SubscriptionService::getCurrentSubscription()
{
    QPointer self(this);
    BackendClient* client = m_backend.get();
    if (!client)
        co_return SubscriptionRead{std::nullopt, u"no_backend"_s};
    const std::optional<QString> userId = m_backend.userId();
    if (!userId)
        co_return SubscriptionRead{std::nullopt, u"not_signed_in"_s};
    const BackendResult<std::optional<QJsonObject>> read = co_await activeSubscriptionRow(client, *userId);
    if (!self)
        co_return {};
    // A read that failed is not an account without a plan.
    if (!read)
        co_return SubscriptionRead{std::nullopt, u"query_failed"_s};
    if (!read.value())
        co_return {};

    const Subscription subscription = Subscription::fromJson(*read.value());
    const std::optional<QDateTime> expiry = subscription.expiresAt ? subscription.expiresAt->instant : std::nullopt;
    if (expiry && *expiry <= Platform::clock().now())
        co_return SubscriptionRead{std::nullopt, u"expired"_s};
    if (!expiry && subscription.price.value_or(0.0) > 0)
        co_return SubscriptionRead{std::nullopt, u"unverified_no_expiry"_s};
    co_return SubscriptionRead{subscription, std::nullopt};
}

QCoro::Task<Entitlement> SubscriptionService::getMyEntitlement()
{
    QPointer self(this);
    BackendClient* client = m_backend.get();
    if (!client || !client->currentSession())
        co_return {};
    const BackendResult<std::optional<QJsonObject>> row =
        co_await client->selectSingle(BackendClient::from(u"my_entitlement"_s).select(u"*"_s));
    if (!self || !row || !row.value())
        co_return {};
    co_return Entitlement::fromJson(*row.value());
}

QCoro::Task<QVariantMap> SubscriptionService::startCheckout(QString planId)
{
    QPointer self(this);
    BackendClient* client = m_backend.get();
    if (!client)
        co_return messageRecord(texts().errorNoBackend());
    if (!client->currentSession())
        co_return messageRecord(texts().checkoutNotSignedIn());
    const QJsonObject body{{u"plan_id"_s, planId}};
    const BackendResult<FunctionAnswer> answer = co_await client->invokeFunction(u"create-checkout"_s, body);
    if (!self)
        co_return {};
    if (!answer) {
        QVariantMap failure = messageRecord(checkoutFailure(answer.error()));
        if (answer.error().kind == BackendErrorKind::function && answer.error().status == 404)
            failure.insert(u"reason"_s, paymentsNotConfigured.toString());
        co_return failure;
    }

    const QJsonObject answered = answer.value().json.toObject();
    const QJsonValue url = answered.value(u"url"_s);
    if (url.isString()) {
        const std::optional<QString> number = Wire::textIfPresent(answered.value(u"out_trade_no"_s));
        co_return QVariantMap{{u"url"_s, url.toString()},
                              {u"outTradeNo"_s, number ? QVariant(*number) : QVariant::fromValue(nullptr)}};
    }
    // The function's own words are for the log: they are not in the chosen language.
    if (answered.value(u"message"_s).isString())
        logLine(component, u"the checkout answered without a payment link"_s, answered.value(u"message"_s).toString());
    co_return messageRecord(texts().checkoutNoUrl());
}

QCoro::Task<QVariantMap> SubscriptionService::purchasePlan(QString planId)
{
    QPointer self(this);
    const QVariantMap checkout = co_await startCheckout(planId);
    if (!self)
        co_return {};
    if (!checkout.contains(u"url"_s)) {
        const QString message = checkout.value(u"message"_s).toString();
        QVariantMap failure{{u"status"_s, u"failed"_s},
                            {u"message"_s, message.isEmpty() ? texts().checkoutNotStarted() : message}};
        if (checkout.contains(u"reason"_s))
            failure.insert(u"reason"_s, checkout.value(u"reason"_s));
        co_return failure;
    }
    const QString link = checkout.value(u"url"_s).toString();
    const QUrl url(link, QUrl::StrictMode);
    if (!isCheckoutUrl(url))
        co_return QVariantMap{{u"status"_s, u"failed"_s}, {u"message"_s, texts().checkoutInvalidUrl()}};

    UrlOpener* opener = Platform::urlOpener();
    if (!opener || !opener->openExternal(url))
        co_return QVariantMap{
            {u"status"_s, u"failed"_s}, {u"message"_s, texts().checkoutOpenFailed()}, {u"url"_s, link}};

    const QVariant outTradeNo = checkout.value(u"outTradeNo"_s);
    if (outTradeNo.isNull())
        co_return statusRecord(u"pending"_s);
    co_return co_await waitForOrderPaid(outTradeNo.toString());
}

// Polls until a final status or the deadline. "pending" means the time ran out with the payment
// undecided, not that it failed; "unknown" means there was no client to ask.
QCoro::Task<QVariantMap> SubscriptionService::waitForOrderPaid(QString outTradeNo)
{
    QPointer self(this);
    if (!m_backend.get())
        co_return statusRecord(u"unknown"_s);
    const QDeadlineTimer deadline(m_options.orderDeadline);
    for (;;) {
        // Tested only here, so the last read may begin just before the deadline.
        if (deadline.hasExpired())
            co_return statusRecord(u"pending"_s);
        // Fetched anew in each round, because the client may have gone during the sleep.
        BackendClient* client = m_backend.get();
        if (!client)
            co_return statusRecord(u"unknown"_s);
        const BackendResult<std::optional<QJsonObject>> row = co_await client->selectSingle(
            BackendClient::from(u"orders"_s).select(u"status"_s).eq(u"out_trade_no"_s, outTradeNo));
        if (!self)
            co_return {};
        // A failed read or an order that does not exist yet is not an error here: the loop sleeps
        // and asks again, so a short network loss does not end the wait.
        if (row && row.value()) {
            const QString status = row.value()->value(u"status"_s).toString();
            if (isFinalOrderStatus(status))
                co_return statusRecord(status);
        }
        co_await QCoro::sleepFor(m_options.orderPollInterval);
        if (!self)
            co_return {};
    }
}

QCoro::Task<std::optional<QVariantMap>> SubscriptionService::getProxySubscription()
{
    QPointer self(this);
    BackendClient* client = m_backend.get();
    const std::optional<QString> userId = m_backend.userId();
    if (!client || !userId)
        co_return std::nullopt;
    const BackendResult<std::optional<QJsonObject>> read = co_await client->selectSingle(
        BackendClient::from(u"proxy_subscriptions"_s).select(u"*"_s).eq(u"user_id"_s, *userId));
    if (!self)
        co_return std::nullopt;
    if (!read) {
        logLine(component, u"could not read the proxy subscription"_s, read.error().message);
        co_return std::nullopt;
    }
    if (!read.value())
        co_return std::nullopt;
    const QJsonObject& row = *read.value();

    const QVariant expiresAt = row.value(u"expires_at"_s).toVariant();
    const bool enabled = row.value(u"enabled"_s) == QJsonValue(true);
    const std::optional<Wire::Timestamp> expiry = Wire::timestamp(row.value(u"expires_at"_s));
    if (!enabled || (expiry && expiry->instant && *expiry->instant < Platform::clock().now()))
        co_return QVariantMap{{u"available"_s, false},
                              {u"reason"_s, enabled ? u"expired"_s : u"disabled"_s},
                              {u"expires_at"_s, expiresAt}};

    const QString token = Wire::text(row.value(u"token"_s));
    if (token.isEmpty())
        co_return std::nullopt;
    co_return QVariantMap{{u"available"_s, true},
                          {u"url"_s, m_options.proxyOrigin + u"/sub/"_s + token},
                          {u"expires_at"_s, expiresAt},
                          {u"bytes_used"_s, row.value(u"bytes_used"_s).toVariant()},
                          {u"bytes_limit"_s, row.value(u"bytes_limit"_s).toVariant()}};
}
