/*
 * Loads the proxy subscription record once when the screen opens and derives everything the view
 * shows from it. _load stores the record, or nothing on failure, and resultChanged makes the view
 * read status, url and expiryText again. The last two are empty unless status is Available, so
 * copyLink needs no status check of its own.
 */
#include "proxy_subscription_screen.h"

#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "services/subscription_service.h"
#include "utilities/launch.h"

#include <QPointer>

using namespace Qt::StringLiterals;

ProxySubscriptionScreen::ProxySubscriptionScreen(QObject* parent)
    : ScreenController(parent)
{
}

void ProxySubscriptionScreen::opened()
{
    // expiryText is worded in the display language, so a language change must make the view read
    // it again although the record is the same.
    connect(&texts(), &AppLocalizations::languageChanged, this, &ProxySubscriptionScreen::resultChanged);
    launch(_load());
}

QCoro::Task<> ProxySubscriptionScreen::_load()
{
    QPointer self(this);
    std::optional<QVariantMap> result;
    if (SubscriptionApi* subscriptions = app() ? app()->subscriptions() : nullptr) {
        try {
            result = co_await subscriptions->getProxySubscription();
        } catch (...) {
            // A failed read counts as no record, which status reports as Unreadable; loading still
            // ends below.
            result.reset();
        }
        if (!self)
            co_return;
    }
    m_result = result;
    m_loading = false;
    emit resultChanged();
}

ProxySubscriptionScreen::Status ProxySubscriptionScreen::status() const
{
    if (!m_result)
        return Status::Unreadable;
    const QVariant available = m_result->value(u"available"_s);
    // Only a real boolean true opens the link. The text "true" or the number 1 would pass toBool
    // alone, but here falls through to Expired or Disabled.
    if (available.metaType() == QMetaType::fromType<bool>() && available.toBool())
        return Status::Available;
    return m_result->value(u"reason"_s).toString() == u"expired"_s ? Status::Expired : Status::Disabled;
}

QString ProxySubscriptionScreen::url() const
{
    if (status() != Status::Available)
        return {};
    const QVariant link = m_result->value(u"url"_s);
    return link.isNull() ? QString() : link.toString();
}

QString ProxySubscriptionScreen::expiryText() const
{
    if (status() != Status::Available)
        return {};
    const QVariant expiresAt = m_result->value(u"expires_at"_s);
    const QString text = expiresAt.isNull() ? QString() : expiresAt.toString();
    // The date part of an ISO-8601 text; a shorter text is shown whole.
    return text.isEmpty() ? QString() : AppLocalizations::fill(texts().proxyUntil(), {{u"date"_s, text.left(10)}});
}

void ProxySubscriptionScreen::copyLink()
{
    const QString link = url();
    Clipboard* clipboard = Platform::clipboard();
    if (link.isEmpty() || !clipboard)
        return;
    clipboard->setText(link);
    showMessage(texts().proxyCopied());
}

void ProxySubscriptionScreen::back()
{
    if (navigator())
        navigator()->pop();
}
