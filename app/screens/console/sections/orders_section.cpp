/*
 * Fetches the account's orders a page at a time and turns each into display texts and one spoken
 * line. goToPage stores the page and launches _load, which derives the offset from it and stores
 * the rows, the total and the reason. Then contentChanged rebuilds the row list, as it also does
 * on a language switch. Loads can overlap, and m_loadNumber lets only the latest one store its
 * result.
 */
#include "orders_section.h"

#include "l10n/app_localizations.h"
#include "screens/console/console_theme.h"
#include "services/console_service.h"
#include "utilities/launch.h"

using namespace Qt::StringLiterals;

namespace {

// How a status is shown. Only the text follows the language; tone and icon are fixed keys.
struct StatusLook {
    QString text;
    QString tone;
    QString icon;
};

StatusLook statusLook(const QString& status, const AppLocalizations& texts)
{
    if (status == u"paid"_s)
        return {texts.consoleStatusPaid(), u"success"_s, u"check_circle_outlined"_s};
    if (status == u"pending"_s)
        return {texts.consoleStatusPending(), u"warning"_s, u"schedule_outlined"_s};
    if (status == u"failed"_s)
        return {texts.consoleStatusFailed(), u"danger"_s, u"error_outlined"_s};
    if (status == u"refunded"_s)
        return {texts.consoleStatusRefunded(), u"muted"_s, u"undo_outlined"_s};
    if (status == u"cancelled"_s)
        return {texts.consoleStatusCancelled(), u"dim"_s, u"block_outlined"_s};
    // A status not listed above is shown as it was sent, so it stays readable without a
    // translation.
    return {status, u"dim"_s, u"help_outlined"_s};
}

QString methodText(const QString& method, const AppLocalizations& texts)
{
    if (method.isEmpty())
        return u"—"_s;
    if (method == u"alipay"_s)
        return texts.consolePayAlipay();
    if (method == u"wechat"_s)
        return texts.consolePayWechat();
    if (method == u"stripe"_s)
        return texts.consolePayCard();
    // Likewise shown as sent; only an empty method becomes a dash.
    return method;
}

} // namespace

OrdersSection::OrdersSection(QObject* parent)
    : SectionController(parent)
    , m_rowList(new RowListModel(
          {"service", "amount", "method", "statusText", "statusTone", "statusIcon", "time", "spokenName"}, this))
{
    connect(this, &OrdersSection::contentChanged, this, [this] { m_rowList->setRows(rows()); });
    connect(this, &SectionController::textsChanged, this, &OrdersSection::contentChanged);
}

void OrdersSection::opened()
{
    launch(_load());
}

void OrdersSection::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void OrdersSection::goToPage(int page)
{
    if (page < 0)
        return;
    m_page = page;
    // Sent before the load, so what depends on the page number can update at once. The orders are
    // still the previous page's until the load stores new ones.
    emit contentChanged();
    launch(_load());
}

QCoro::Task<> OrdersSection::_load()
{
    QPointer self(this);
    // Each load takes the next number. If a second page is asked for before the first answers, the
    // loads hold, say, 2 and 3; the answer to 2 no longer matches m_loadNumber and is dropped,
    // whichever arrives first.
    const quint64 number = ++m_loadNumber;
    setLoading(true);
    ConsoleApi* api = console();
    OrderPage result;
    // Stays in place when there is no service, so the section reports itself unavailable and not
    // empty.
    result.reason = u"no_backend"_s;
    if (api) {
        result = co_await api->listOrders(m_page * pageSize);
        // The pointer is tested first because m_loadNumber is a member. An outdated load leaves
        // the loading flag up, since the newer one lowers it when it ends.
        if (!self || number != m_loadNumber)
            co_return;
    }
    m_orders = result.rows;
    m_total = int(result.total);
    m_reason = result.reason;
    emit contentChanged();
    setLoading(false);
}

QString OrdersSection::_amount(const Order& order)
{
    // A missing amount counts as 0 and a missing currency as CNY, so an order with neither reads
    // "¥0". 19.9 in USD gives "$19.90", and 5 in GBP, which has no sign here, gives "GBP 5".
    const double number = order.amount.value_or(0.0);
    const QString currency = order.currency.value_or(u"CNY"_s);
    QString prefix = currency + u' ';
    if (currency == u"CNY"_s)
        prefix = u"¥"_s;
    else if (currency == u"USD"_s)
        prefix = u"$"_s;
    else if (currency == u"EUR"_s)
        prefix = u"€"_s;
    return prefix + ConsoleFormat::wholeOrTwoDecimals(number);
}

QVariantList OrdersSection::rows() const
{
    const AppLocalizations& text = texts();
    QVariantList rows;
    for (const Order& order : m_orders) {
        // A missing status takes the fallback look, with "unknown" as its text.
        const StatusLook look = statusLook(order.status.value_or(u"unknown"_s), text);
        const QString service = order.planName.isEmpty() ? text.consoleUnnamedPlan() : order.planName;
        const QString amount = _amount(order);
        const QString method = methodText(order.paymentMethod, text);
        // The text is checked too: an empty one that did not parse would come back from the
        // formatter as an empty cell.
        const QString time = !order.createdAt || order.createdAt->text.isEmpty()
                                 ? u"—"_s
                                 : ConsoleFormat::paddedDateTime(order.createdAt);
        rows.append(QVariantMap{
            {u"service"_s, service},
            {u"amount"_s, amount},
            {u"method"_s, method},
            {u"statusText"_s, look.text},
            {u"statusTone"_s, look.tone},
            {u"statusIcon"_s, look.icon},
            {u"time"_s, time},
            // A screen reader reads the row as one line of its figures.
            {u"spokenName"_s, text.consoleOrderRowName(service, amount, method, look.text, time)},
        });
    }
    return rows;
}

QString OrdersSection::countText() const
{
    // A total of 0 gives no label at all, not a count of zero.
    return m_total >= 1 ? texts().consoleOrderCountLabel(m_total) : QString();
}

bool OrdersSection::unavailable() const
{
    // Every reason is a list that could not be read, a failed query included: never "none yet".
    return m_reason.has_value();
}

QString OrdersSection::pageText() const
{
    // Pages are counted from zero inside and from one on screen: m_page 0 is shown as page 1.
    return texts().consolePageOf(m_page + 1, pageCount());
}
