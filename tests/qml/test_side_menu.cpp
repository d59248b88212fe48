// The connect screen's side menu opens only through its controller: an edge swipe, which once
// opened it out of step with the controller (its entries then did nothing) and over the pages
// above the connect screen, leaves it shut.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "scene_helpers.h"
#include "screen_view.h"
#include "screens/connect/connect_screen.h"
#include "screens/foundation/my_app.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QTest>

using namespace Qt::StringLiterals;
using Route = Navigator::Route;

class TestSideMenu : public QObject {
    Q_OBJECT

    // A drag from the window's left edge to the middle, as a finger or a mouse does it.
    static void swipeFromLeftEdge(QQuickView& view)
    {
        const int y = view.height() / 2;
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(1, y));
        for (int x = 10; x <= view.width() / 2; x += 20)
            QTest::mouseMove(&view, QPoint(x, y), 10);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(view.width() / 2, y));
        QTest::qWait(400); // longer than the drawer's slide
    }

private slots:
    void opensOnlyThroughItsController()
    {
        FakeAuth auth;
        FakeSubscriptions subscriptions;
        AppLocalizations::instance()->setLanguage(u"en"_s);
        QQuickView view;
        auto* app = new MyApp(ScreenServices{&auth, &subscriptions}, view.engine());
        showScreen(view, app, Route::connectScreen, QSize(460, 860));
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* controller = findUnder<ConnectScreen>(view.rootObject());
        QObject* menu = findNamed(view.rootObject(), u"sideMenu"_s);
        QVERIFY(controller && menu);

        swipeFromLeftEdge(view);
        QCOMPARE(menu->property("position").toReal(), 0.0);
        QVERIFY(!controller->menuOpen());

        controller->openMenu();
        QTRY_COMPARE(menu->property("position").toReal(), 1.0);
        // A press beside it closes it, and the controller hears of it.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(view.width() - 10, view.height() / 2));
        QTRY_COMPARE(menu->property("position").toReal(), 0.0);
        QTRY_VERIFY(!controller->menuOpen()); // told once the slide has ended

        // With another page above the connect screen, nothing opens it.
        app->navigator()->openFrom(Route::connectScreen, Route::settingsScreen);
        controller->openMenu();
        swipeFromLeftEdge(view);
        QVERIFY(!controller->menuOpen());
        QCOMPARE(menu->property("position").toReal(), 0.0);
    }
};

QTEST_MAIN(TestSideMenu)
#include "test_side_menu.moc"
