// The connect screen with the keyboard alone and as a screen reader reads it: the power button
// has the focus from the start, Tab goes in reading order, the button says what a press does and
// the state, the server sheet and the side menu work by keys and give the focus back, and a
// press beside the sheet closes it. Over the real VPN service with a scripted engine.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "scene_helpers.h"
#include "screen_view.h"
#include "screens/connect/connect_screen.h"
#include "screens/foundation/my_app.h"
#include "vpn/vpn_service.h"
#include "vpn_service_fakes.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickView>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using Route = Navigator::Route;

namespace {
// Nine servers, listed in this order in English; the first is the one selected at start.
QList<VpnServerModel> nineServers()
{
    const QStringList countries{u"Australia"_s, u"Canada"_s,    u"Germany"_s,      u"HongKong"_s,    u"Japan"_s,
                                u"Netherlands"_s, u"Singapore"_s, u"UnitedKingdom"_s, u"UnitedStates"_s};
    QList<VpnServerModel> servers;
    for (const QString& country : countries) {
        VpnServerModel model = server(QString::number(servers.size() + 1), country);
        model.countryKey = u"country"_s + country;
        servers.append(model);
    }
    return servers;
}

QString accessible(QObject* item, QAccessible::Text which)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
    return node ? node->text(which) : u"(not accessible)"_s;
}

bool keyboardReason(const QQuickItem* item)
{
    const int reason = item->property("focusReason").toInt();
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
}
} // namespace

class TestConnectKeyboard : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeAuth> m_auth;
    std::unique_ptr<FakeSubscriptions> m_subscriptions;
    std::unique_ptr<FakeCatalog> m_catalog;
    std::unique_ptr<FakeUpdater> m_updater;
    std::unique_ptr<FakeIssuer> m_issuer;
    std::unique_ptr<VpnService> m_service;
    QPointer<FakeEngine> m_engine;
    std::unique_ptr<QQuickView> m_view;
    MyApp* m_app = nullptr;
    ConnectScreen* m_controller = nullptr;

    // The connect screen alone in a view of `size`, its loads finished.
    bool show(QSize size = QSize(460, 860))
    {
        m_view = std::make_unique<QQuickView>();
        m_app = new MyApp(ScreenServices{.auth = m_auth.get(),
                                         .subscriptions = m_subscriptions.get(),
                                         .vpn = m_service.get(),
                                         .catalog = m_catalog.get(),
                                         .updater = m_updater.get()},
                          m_view->engine());
        showScreen(*m_view, m_app, Route::connectScreen, size);
        if (!QTest::qWaitForWindowExposed(m_view.get()))
            return false;
        m_controller = findUnder<ConnectScreen>(m_view->rootObject());
        if (!m_controller)
            return false;
        QTest::qWait(50); // the catalogue, the account and the update check answer
        return m_controller->selectedServer().has_value();
    }
    QQuickItem* item(const QString& name) const
    {
        return qobject_cast<QQuickItem*>(findNamed(m_view->contentItem(), name));
    }
    QString focused() const
    {
        QQuickItem* focus = m_view->activeFocusItem();
        return focus ? focus->objectName() : QString();
    }
    bool isOpen(const QString& popup) const
    {
        return findNamed(m_view->contentItem(), popup)->property("opened").toBool();
    }
    bool isShut(const QString& popup) const
    {
        return !findNamed(m_view->contentItem(), popup)->property("visible").toBool();
    }

private slots:
    void initTestCase() { QAccessible::setActive(true); }

    void init()
    {
        AppLocalizations::instance()->setLanguage(u"en"_s);
        m_auth = std::make_unique<FakeAuth>();
        m_subscriptions = std::make_unique<FakeSubscriptions>();
        m_catalog = std::make_unique<FakeCatalog>();
        m_catalog->catalog = {nineServers(), ServerCatalogSource::backend, std::nullopt};
        m_updater = std::make_unique<FakeUpdater>();
        m_issuer = std::make_unique<FakeIssuer>();
        VpnService::Options options;
        options.engineFactory = [this]() -> std::unique_ptr<VpnEngine> {
            auto made = std::make_unique<FakeEngine>();
            m_engine = made.get();
            return made;
        };
        options.profileIssuer = m_issuer.get();
        m_service = std::make_unique<VpnService>(options);
    }

    void cleanup()
    {
        m_issuer->release();
        m_view.reset();
        m_controller = nullptr;
        QTest::qWait(5);
        m_service.reset();
        m_issuer.reset();
        m_updater.reset();
        m_catalog.reset();
        m_subscriptions.reset();
        m_auth.reset();
    }

    // From the power button, Tab goes round the controls top to bottom and Backtab back; on the
    // smallest window, with both banners above the button, each one is in view.
    void tabFollowsReadingOrder_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("banners");
        QTest::addColumn<QStringList>("order"); // after the power button, one Tab each
        const QStringList top{u"menuButton"_s, u"languageToggle"_s, u"serverChip"_s};
        QTest::newRow("nothing to tell") << QSize(460, 860) << false << top + QStringList{u"powerButton"_s};
        QTest::newRow("free time ending, an update, small window")
            << QSize(380, 640) << true
            << top + QStringList{u"seePlansButton"_s, u"installUpdateButton"_s, u"powerButton"_s};
    }

    void tabFollowsReadingOrder()
    {
        QFETCH(QSize, size);
        QFETCH(bool, banners);
        QFETCH(QStringList, order);
        if (banners) {
            m_subscriptions->entitlement = QDateTime::currentDateTimeUtc().addSecs(5 * 3600);
            m_updater->checkResult = {UpdateOutcome::available, {}, PublishedRelease{u"2.0.0"_s, {}, {}}};
        }
        QVERIFY(show(size));
        QCOMPARE(item(u"expiryBanner"_s)->isVisible(), banners);
        QCOMPARE(item(u"updateCard"_s)->isVisible(), banners);
        // Focused from the start, without the ring (no key was pressed yet).
        QCOMPARE(focused(), u"powerButton"_s);
        QVERIFY(!keyboardReason(m_view->activeFocusItem()));

        const QRectF window(QPointF(0, 0), QSizeF(size));
        for (const QString& next : order) {
            QTest::keyClick(m_view.get(), Qt::Key_Tab);
            QCOMPARE(focused(), next);
            QQuickItem* focus = m_view->activeFocusItem();
            QVERIFY(keyboardReason(focus));
            QTRY_VERIFY2(window.contains(focus->mapRectToScene(QRectF(0, 0, focus->width(), focus->height()))),
                         qPrintable(next));
        }
        QStringList back = order;
        std::reverse(back.begin(), back.end());
        back.removeFirst();
        back.append(u"powerButton"_s);
        for (const QString& previous : back) {
            QTest::keyClick(m_view.get(), Qt::Key_Backtab);
            QCOMPARE(focused(), previous);
        }
    }

    // In the product's window, reached from start-up: the button has the focus once the screen
    // shows, the window's ring only from the first Tab.
    void initialFocusInTheWindow()
    {
        m_auth->loggedIn = true;
        QQmlApplicationEngine engine;
        MyApp::Options options;
        options.splashWait = std::chrono::milliseconds(10);
        auto* app = new MyApp(ScreenServices{.auth = m_auth.get(),
                                             .subscriptions = m_subscriptions.get(),
                                             .vpn = m_service.get(),
                                             .catalog = m_catalog.get(),
                                             .updater = m_updater.get()},
                              options, &engine);
        engine.addImportPath(QStringLiteral(TOLVARIN_QML_IMPORT_DIR));
        engine.load(QUrl(u"qrc:/Tolvarin/qml/HostWindow.qml"_s));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        app->showRoot();
        QTRY_COMPARE(app->navigator()->routes(), QList<Route>{Route::connectScreen});
        const auto focused = [window] {
            return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString();
        };
        QTRY_COMPARE(focused(), u"powerButton"_s);
        auto* ring = qobject_cast<QQuickItem*>(findNamed(window->contentItem(), u"focusIndicator"_s));
        QVERIFY(ring);
        QTest::qWait(100);
        QVERIFY(!ring->isVisible());
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(focused(), u"menuButton"_s);
        QTRY_VERIFY(ring->isVisible());

        // A page opened from the menu keeps the focus off the screen it covers, even once the
        // menu has slid shut; back on the connect screen, the button has it again.
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(findNamed(window->contentItem(), u"sideMenu"_s)->property("opened").toBool());
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(focused(), u"menuSettings"_s);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(app->navigator()->routes().constLast(), Route::settingsScreen);
        QTRY_VERIFY(!findNamed(window->contentItem(), u"sideMenu"_s)->property("visible").toBool());
        QTest::qWait(600); // the page's slide ends
        QVERIFY2(window->activeFocusItem() && window->activeFocusItem()->isVisible(), qPrintable(focused()));
        app->navigator()->pop();
        QTRY_COMPARE(focused(), u"powerButton"_s);
    }

    // What a screen reader says of the power button and the server chip, state by state, in
    // both languages, switched while shown.
    void powerButtonSaysActionAndState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("english"); // name, description
        QTest::addColumn<QStringList>("chinese");
        QTest::newRow("idle") << u"idle"_s << QStringList{u"Connect"_s, u"Not Connected"_s}
                              << QStringList{u"连接"_s, u"未连接"_s};
        QTest::newRow("connecting") << u"connecting"_s << QStringList{u"Please wait"_s, u"Connecting to Australia"_s}
                                    << QStringList{u"请稍候"_s, u"正在连接澳大利亚"_s};
        QTest::newRow("authorizing") << u"authorizing"_s
                                     << QStringList{u"Please wait"_s, u"Waiting for authorisation..."_s}
                                     << QStringList{u"请稍候"_s, u"等待管理员授权…"_s};
        QTest::newRow("connected") << u"connected"_s << QStringList{u"Disconnect"_s, u"Connected to Australia"_s}
                                   << QStringList{u"断开连接"_s, u"已连接到澳大利亚"_s};
        QTest::newRow("reconnecting") << u"reconnecting"_s
                                      << QStringList{u"Stop reconnecting"_s, u"Reconnecting to Australia"_s}
                                      << QStringList{u"停止重新连接"_s, u"正在重新连接澳大利亚"_s};
        QTest::newRow("failed") << u"failed"_s << QStringList{u"Connect"_s, u"Error"_s}
                                << QStringList{u"连接"_s, u"错误"_s};
    }

    void powerButtonSaysActionAndState()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, english);
        QFETCH(QStringList, chinese);
        QVERIFY(show());
        QQuickItem* button = item(u"powerButton"_s);
        QCOMPARE(accessible(button, QAccessible::Name), u"Connect"_s);
        QCOMPARE(accessible(item(u"serverChip"_s), QAccessible::Name), u"Server: Australia"_s);

        if (state == u"connecting"_s) {
            m_issuer->hold = true;
            m_controller->toggleConnection();
            QTRY_COMPARE(m_issuer->requests.size(), 1);
        } else if (state != u"idle"_s && state != u"failed"_s) {
            m_controller->toggleConnection();
            QTRY_VERIFY(m_engine && !m_engine->profiles.isEmpty()); // authorizing
            if (state != u"authorizing"_s)
                m_engine->report(VPNStage::connected);
            if (state == u"reconnecting"_s)
                m_engine->report(VPNStage::reconnecting);
        } else if (state == u"failed"_s) {
            QTRY_VERIFY(m_engine);
            m_engine->report(VPNStage::error);
        }
        QTRY_COMPARE((QStringList{accessible(button, QAccessible::Name), accessible(button, QAccessible::Description)}),
                     english);
        m_app->toggleLocale();
        QCOMPARE((QStringList{accessible(button, QAccessible::Name), accessible(button, QAccessible::Description)}),
                 chinese);
        QCOMPARE(accessible(item(u"serverChip"_s), QAccessible::Name), u"服务器：澳大利亚"_s);
        QCOMPARE(accessible(item(u"statusLine"_s), QAccessible::Name), item(u"statusLine"_s)->property("text"));
    }

    // The sheet from the chip by Enter: it opens on the selected row, Down Down Enter picks the
    // third server and the chip names it; opened again on that row, Escape closes it without a
    // pick. Either way the focus is back on the chip.
    void serverSheetByKeys()
    {
        QVERIFY(show());
        QQuickItem* chip = item(u"serverChip"_s);
        auto* list = item(u"serverList"_s);
        chip->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_VERIFY(isOpen(u"serverSheet"_s));
        QCOMPARE(focused(), u"serverRow0"_s);
        QVERIFY(keyboardReason(m_view->activeFocusItem()));
        QCOMPARE(accessible(m_view->activeFocusItem(), QAccessible::Name), u"Australia"_s);
        QCOMPARE(accessible(m_view->activeFocusItem(), QAccessible::Description), u"Selected"_s);
        QTest::keyClick(m_view.get(), Qt::Key_Up); // the first row stays
        QCOMPARE(focused(), u"serverRow0"_s);
        for (const QString& row : {u"serverRow1"_s, u"serverRow2"_s}) {
            QTest::keyClick(m_view.get(), Qt::Key_Down);
            QCOMPARE(focused(), row);
            QVERIFY(keyboardReason(m_view->activeFocusItem()));
        }
        QCOMPARE(list->property("currentIndex").toInt(), 2);
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_VERIFY(isShut(u"serverSheet"_s));
        QVERIFY(!m_controller->picker()->pickerOpen());
        QCOMPARE(m_controller->picker()->serverCountry(), u"Germany"_s);
        QCOMPARE(accessible(chip, QAccessible::Name), u"Server: Germany"_s);
        QTRY_COMPARE(focused(), u"serverChip"_s);
        QVERIFY(keyboardReason(chip));

        QTest::keyClick(m_view.get(), Qt::Key_Space);
        QTRY_VERIFY(isOpen(u"serverSheet"_s));
        QCOMPARE(focused(), u"serverRow2"_s);
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_VERIFY(isShut(u"serverSheet"_s));
        QVERIFY(!m_controller->picker()->pickerOpen());
        QCOMPARE(m_controller->picker()->serverCountry(), u"Germany"_s);
        QTRY_COMPARE(focused(), u"serverChip"_s);
    }

    // Down to the last row scrolls it into view; Tab goes round the rows and stays in the sheet.
    void serverSheetScrollsAndKeepsTab()
    {
        QVERIFY(show());
        auto* list = item(u"serverList"_s);
        m_controller->picker()->showServerPicker();
        QTRY_VERIFY(isOpen(u"serverSheet"_s));
        QCOMPARE(focused(), u"serverRow0"_s);
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(m_view.get(), Qt::Key_Down);
        QCOMPARE(focused(), u"serverRow8"_s);
        QCOMPARE(list->property("currentIndex").toInt(), 8);
        QQuickItem* last = m_view->activeFocusItem();
        const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        QTRY_VERIFY(shown.adjusted(-0.5, -0.5, 0.5, 0.5)
                        .contains(last->mapRectToScene(QRectF(0, 0, last->width(), last->height()))));
        QTest::keyClick(m_view.get(), Qt::Key_Down); // the last row stays
        QCOMPARE(focused(), u"serverRow8"_s);
        // Tab wraps from the last row to the first, within the sheet; the list follows.
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        QCOMPARE(focused(), u"serverRow0"_s);
        QCOMPARE(list->property("currentIndex").toInt(), 0);
        QTest::keyClick(m_view.get(), Qt::Key_Backtab);
        QCOMPARE(focused(), u"serverRow8"_s);
    }

    // On a wide window the sheet keeps its width, centred: a press beside it closes it (and the
    // controller hears of it), a press on it does not.
    void pressBesideTheSheetClosesIt()
    {
        QVERIFY(show(QSize(1280, 800)));
        m_controller->picker()->showServerPicker();
        QTRY_VERIFY(isOpen(u"serverSheet"_s));
        auto* row = item(u"serverRow0"_s);
        const QRectF placed = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        QVERIFY2(placed.left() >= 320 && placed.right() <= 960,
                 qPrintable(u"%1 to %2"_s.arg(placed.left()).arg(placed.right())));
        // On the sheet, above its first row: it stays.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(640, int(placed.top()) - 20));
        QTest::qWait(50);
        QVERIFY(isOpen(u"serverSheet"_s));
        QVERIFY(m_controller->picker()->pickerOpen());
        // Beside it, level with its rows.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(100, 700));
        QTRY_VERIFY(isShut(u"serverSheet"_s));
        QVERIFY(!m_controller->picker()->pickerOpen());
        QCOMPARE(m_controller->picker()->serverCountry(), u"Australia"_s);
    }

    // The menu from its button by Enter: it opens on its first entry, the arrows go round the
    // entries, Escape closes it and the focus is back on the button; Enter on an entry opens it.
    void sideMenuByKeys()
    {
        QVERIFY(show(QSize(380, 640)));
        QQuickItem* menuButton = item(u"menuButton"_s);
        menuButton->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_VERIFY(isOpen(u"sideMenu"_s));
        QCOMPARE(focused(), u"menuProfile"_s);
        QCOMPARE(accessible(m_view->activeFocusItem(), QAccessible::Name), u"Profile"_s);
        const QStringList down{u"menuSubscribe"_s, u"menuProxySubscription"_s, u"menuSettings"_s, u"menuAbout"_s,
                               u"menuHelp"_s,      u"menuShare"_s,             u"menuLogout"_s,   u"menuProfile"_s};
        for (const QString& entry : down) {
            QTest::keyClick(m_view.get(), Qt::Key_Down);
            QCOMPARE(focused(), entry);
            QVERIFY(keyboardReason(m_view->activeFocusItem()));
        }
        QTest::keyClick(m_view.get(), Qt::Key_Up);
        QCOMPARE(focused(), u"menuLogout"_s);
        QTest::keyClick(m_view.get(), Qt::Key_Tab); // Tab too stays in the menu
        QCOMPARE(focused(), u"menuProfile"_s);
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_VERIFY(isShut(u"sideMenu"_s));
        QVERIFY(!m_controller->menuOpen());
        QTRY_COMPARE(focused(), u"menuButton"_s);

        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_VERIFY(isOpen(u"sideMenu"_s));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(m_view.get(), Qt::Key_Down);
        QCOMPARE(focused(), u"menuSettings"_s);
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_COMPARE(m_app->navigator()->routes().constLast(), Route::settingsScreen);
        QTRY_VERIFY(isShut(u"sideMenu"_s));
    }

    // An account that could not be read: the menu's Retry is a control Tab reaches, named, and
    // Enter reads the account again.
    void accountRetryByKeys()
    {
        m_subscriptions->subscriptionResult = {{u"reason"_s, u"query_failed"_s}};
        QVERIFY(show());
        QVERIFY(m_controller->account()->accountLoadFailed());
        m_controller->openMenu();
        QTRY_VERIFY(isOpen(u"sideMenu"_s));
        QCOMPARE(focused(), u"menuProfile"_s);
        QTest::keyClick(m_view.get(), Qt::Key_Backtab);
        QCOMPARE(focused(), u"accountRetry"_s);
        QCOMPARE(accessible(m_view->activeFocusItem(), QAccessible::Name), u"Try again"_s);
        const int reads = m_subscriptions->getCurrentSubscriptionCalls;
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_COMPARE(m_subscriptions->getCurrentSubscriptionCalls, reads + 1);
    }
};

QTEST_MAIN(TestConnectKeyboard)
#include "test_connect_keyboard.moc"
