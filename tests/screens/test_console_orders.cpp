// The console's orders: paging, empty states, amounts and how each row reads, with fake services.
#include "console_fixture.h"
#include "screens/console/sections/orders_section.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;
using Style = MessageQueue::Style;

namespace {

// Rows are numbered from zero and differ in plan_name alone: a count of 45 gives "Order 0" to
// "Order 44", and a count of zero gives an empty list.
QVariantList ordersNumbered(int count)
{
    QVariantList orders;
    for (int i = 0; i < count; ++i)
        orders.append(QVariantMap{{u"plan_name"_s, u"Order %1"_s.arg(i)}, {u"amount"_s, 30}, {u"status"_s, u"paid"_s}});
    return orders;
}

} // namespace

// Each test puts the orders or the failure into the fake console first and makes the section after
// that, because the section asks for its first page while it loads. Qt Test calls init() and
// cleanup() around every data row as well as every plain test, so openConsole() and closeConsole()
// run once per row.
class TestConsoleOrders : public QObject, ConsoleFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpClock(); }
    void init() { openConsole(); }
    void cleanup() { closeConsole(); }

    void ordersPager_data()
    {
        // The expected pager state for a total and a zero-based page. A page holds 20 orders, so
        // 20 is the largest total that fits on one page and 21 the smallest that needs a second.
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("forward");
        QTest::newRow("20: one page") << 20 << 0 << 1 << false << false;
        QTest::newRow("21: first of two") << 21 << 0 << 2 << false << true;
        QTest::newRow("21: last page") << 21 << 1 << 2 << true << false;
        // No orders still make one page, so the pager reads as page 1 of 1 and both directions are
        // off.
        QTest::newRow("0") << 0 << 0 << 1 << false << false;
    }

    void ordersPager()
    {
        QFETCH(int, total);
        QFETCH(int, page);
        QFETCH(int, pageCount);
        QFETCH(bool, back);
        QFETCH(bool, forward);
        console->orderRows = ordersNumbered(total);
        auto orders = loaded<OrdersSection>();
        // One step is enough because no row asks for a page beyond 1; a row for a later page would
        // need a step for each page, with a wait after each.
        if (page > 0) {
            orders->nextPage();
            // The next page arrives later through the event loop, so the checks below have to wait
            // until loading ends.
            QTRY_VERIFY(!orders->loading());
        }
        QCOMPARE(orders->page(), page);
        QCOMPARE(orders->pageCount(), pageCount);
        QCOMPARE(orders->canGoBack(), back);
        QCOMPARE(orders->canGoForward(), forward);
        // Pages count from zero in the section and from one in the text: page 1 of a 21-order list
        // is shown as page 2 of 2.
        QCOMPARE(orders->pageText(), texts->consolePageOf(page + 1, pageCount));
        QCOMPARE(orders->countText(), total > 0 ? texts->consoleOrderCountLabel(total) : QString());
        // The last page holds the remainder: 21 orders on page 1 leave min(20, 21 - 20) = 1 row,
        // and a total of zero leaves none.
        QCOMPARE(orders->rows().size(), qMin(20, total - page * 20));
    }

    void ordersPagesAreAskedByOffset()
    {
        // 45 orders split into pages of 20, 20 and 5, so two steps forward reach the last page.
        console->orderRows = ordersNumbered(45);
        auto orders = loaded<OrdersSection>();
        orders->nextPage();
        QTRY_VERIFY(!orders->loading());
        orders->nextPage();
        QTRY_VERIFY(!orders->loading());
        // A page before the first is refused without a request: the list of calls still ends at 40
        // and the five rows of the last page stay.
        orders->goToPage(-1);
        // The fake records the offset of each request, which is the page times 20, the first load
        // included.
        QCOMPARE(console->listOrdersCalls, (QList<int>{0, 20, 40}));
        QCOMPARE(orders->rows().size(), 5);
    }

    void ordersEmptyStates_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("not signed in") << u"not_signed_in"_s << true;
        QTest::newRow("no backend") << u"no_backend"_s << true;
        QTest::newRow("query failed") << u"query_failed"_s << true;
    }

    void ordersEmptyStates()
    {
        QFETCH(QString, reason);
        QFETCH(bool, unavailable);
        // The failure has the same empty list and zero total as an account without orders, so the
        // reason is what makes the section report itself unavailable.
        console->ordersFailure = QVariantMap{{u"orders"_s, QVariantList()}, {u"total"_s, 0}, {u"reason"_s, reason}};
        auto orders = loaded<OrdersSection>();
        QCOMPARE(orders->rows().size(), 0);
        QCOMPARE(orders->unavailable(), unavailable);
        QCOMPARE(orders->countText(), QString());
        // The failure has to be cleared before retry(), or the new request would meet the same
        // answer. Once the two rows arrive, the unavailable state must be gone as well.
        console->ordersFailure.reset();
        console->orderRows = ordersNumbered(2);
        orders->retry();
        QTRY_COMPARE(orders->rows().size(), 2);
        QVERIFY(!orders->unavailable());
    }

    void ordersAmounts_data()
    {
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QVariant>("currency");
        QTest::addColumn<QString>("shown");
        // Whole amounts lose their decimals and others get two, so "30.00" reads ¥30 and 12.5
        // reads $12.50. The amount may come as text or as a number.
        QTest::newRow("CNY whole") << QVariant(u"30.00"_s) << QVariant(u"CNY"_s) << u"¥30"_s;
        QTest::newRow("USD cents") << QVariant(12.5) << QVariant(u"USD"_s) << u"$12.50"_s;
        QTest::newRow("EUR") << QVariant(9.99) << QVariant(u"EUR"_s) << u"€9.99"_s;
        // A currency without a symbol here is written as its code and a space, while a missing
        // currency is taken as CNY.
        QTest::newRow("other code") << QVariant(5) << QVariant(u"GBP"_s) << u"GBP 5"_s;
        QTest::newRow("missing currency") << QVariant(30) << QVariant() << u"¥30"_s;
        // An amount that is unreadable or absent is shown as zero, still with the sign of the
        // order's own currency.
        QTest::newRow("unparsable amount") << QVariant(u"lots"_s) << QVariant(u"CNY"_s) << u"¥0"_s;
        QTest::newRow("missing amount") << QVariant() << QVariant(u"USD"_s) << u"$0"_s;
    }

    void ordersAmounts()
    {
        QFETCH(QVariant, amount);
        QFETCH(QVariant, currency);
        QFETCH(QString, shown);
        QVariantMap order;
        // An invalid QVariant in the table stands for a field the order lacks, so its key is left
        // out altogether instead of being stored with an empty value.
        if (amount.isValid())
            order.insert(u"amount"_s, amount);
        if (currency.isValid())
            order.insert(u"currency"_s, currency);
        QCOMPARE(OrdersSection::_amount(recordOf<Order>(order)), shown);
    }

    void ordersRows_data()
    {
        QTest::addColumn<QVariantMap>("order");
        // The second map lists just the row fields a case cares about; ordersRows() does not look
        // at the others.
        QTest::addColumn<QVariantMap>("shown");
        QTest::newRow("paid by wechat")
            << QVariantMap{{u"status"_s, u"paid"_s}, {u"payment_method"_s, u"wechat"_s}, {u"plan_name"_s, u"Pro"_s},
                           {u"created_at"_s, u"2025-03-07T09:05:00Z"_s}}
            << QVariantMap{{u"statusText"_s, u"Paid"_s}, {u"statusTone"_s, u"success"_s}, {u"method"_s, u"WeChat Pay"_s},
                           {u"service"_s, u"Pro"_s}, {u"time"_s, u"2025/03/07 09:05"_s},
                           {u"spokenName"_s, u"Pro, ¥0, WeChat Pay, Paid, 2025/03/07 09:05"_s}};
        // The reader's line takes the figures as they are, a "{…}" in them included.
        QTest::newRow("braces in the plan's name")
            << QVariantMap{{u"status"_s, u"paid"_s}, {u"amount"_s, 30}, {u"plan_name"_s, u"{amount} {time}"_s},
                           {u"payment_method"_s, u"{status}"_s}}
            << QVariantMap{{u"service"_s, u"{amount} {time}"_s},
                           {u"spokenName"_s, u"{amount} {time}, ¥30, {status}, Paid, —"_s}};
        // Values without a wording of their own pass through: the status keeps its raw text with
        // the dim tone and the help icon, and the method and the unreadable time stay as sent. An
        // empty plan name is replaced by the general title.
        QTest::newRow("expired is a dim pill")
            << QVariantMap{{u"status"_s, u"expired"_s}, {u"payment_method"_s, u"paypal"_s}, {u"plan_name"_s, u""_s},
                           {u"created_at"_s, u"yesterday"_s}}
            << QVariantMap{{u"statusText"_s, u"expired"_s}, {u"statusTone"_s, u"dim"_s}, {u"statusIcon"_s, u"help_outlined"_s},
                           {u"method"_s, u"paypal"_s}, {u"service"_s, u"Membership plan"_s}, {u"time"_s, u"yesterday"_s}};
        // An order without a single field must still give a readable row: a status of "unknown",
        // and dashes for method and time.
        QTest::newRow("nothing known")
            << QVariantMap{}
            << QVariantMap{{u"statusText"_s, u"unknown"_s}, {u"statusTone"_s, u"dim"_s}, {u"method"_s, u"—"_s},
                           {u"time"_s, u"—"_s}};
        QTest::newRow("refunded by card")
            << QVariantMap{{u"status"_s, u"refunded"_s}, {u"payment_method"_s, u"stripe"_s}}
            << QVariantMap{{u"statusText"_s, u"Refunded"_s}, {u"statusTone"_s, u"muted"_s}, {u"method"_s, u"Card"_s}};
        // This status shares the dim tone with unrecognised ones but has its own label, so the
        // text is what tells them apart.
        QTest::newRow("cancelled, alipay")
            << QVariantMap{{u"status"_s, u"cancelled"_s}, {u"payment_method"_s, u"alipay"_s}}
            << QVariantMap{{u"statusText"_s, u"Cancelled"_s}, {u"statusTone"_s, u"dim"_s}, {u"method"_s, u"Alipay"_s}};
        QTest::newRow("failed, pending")
            << QVariantMap{{u"status"_s, u"failed"_s}}
            << QVariantMap{{u"statusText"_s, u"Failed"_s}, {u"statusTone"_s, u"danger"_s}};
    }

    void ordersRows()
    {
        QFETCH(QVariantMap, order);
        QFETCH(QVariantMap, shown);
        console->orderRows = {order};
        // If no row came back, value(0) gives an invalid QVariant and an empty map, so the test
        // fails on a comparison instead of reading past the end of the list.
        const QVariantMap row = loaded<OrdersSection>()->rows().value(0).toMap();
        // A key missing from the row reads as an empty string, which fails against the text
        // expected for it.
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            QCOMPARE(row.value(it.key()).toString(), it.value().toString());
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it;
// QTEST_MAIN supplies main().
QTEST_MAIN(TestConsoleOrders)
#include "test_console_orders.moc"
