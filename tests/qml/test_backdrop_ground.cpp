// The backdrops leave the ground to a window that clears to their navy while the root's stack
// rests, and paint it themselves while pages overlap in a transition or over another colour.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "scene_helpers.h"
#include "screen_view.h"
#include "screens/foundation/my_app.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace Qt::StringLiterals;
using Route = Navigator::Route;

namespace {
const QColor navy(0x1c, 0x23, 0x63);

// The colours the shown backdrops paint their ground with.
QList<QColor> shownGrounds(QQuickView& view)
{
    QList<QColor> grounds;
    for (QObject* object : objectsUnder(view.rootObject())) {
        auto* item = qobject_cast<QQuickItem*>(object);
        if (item && item->objectName() == u"backdrop"_s && item->isVisible())
            grounds.append(item->property("color").value<QColor>());
    }
    return grounds;
}
} // namespace

class TestBackdropGround : public QObject {
    Q_OBJECT

private slots:
    void groundFollowsTheStackAndTheWindow_data()
    {
        QTest::addColumn<QColor>("windowColor");
        QTest::addColumn<bool>("windowIsGround");
        QTest::newRow("navy window") << navy << true;
        QTest::newRow("white window") << QColor(Qt::white) << false;
    }

    void groundFollowsTheStackAndTheWindow()
    {
        QFETCH(QColor, windowColor);
        QFETCH(bool, windowIsGround);
        FakeAuth auth;
        auth.loggedIn = true;
        FakeSubscriptions subscriptions;
        AppLocalizations::instance()->setLanguage(u"en"_s);
        QQuickView view;
        view.setColor(windowColor);
        auto* app = new MyApp(ScreenServices{&auth, &subscriptions}, view.engine());
        showRoot(view, app);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(app->navigator()->routes(), QList{Route::connectScreen});
        const QColor atRest = windowIsGround ? QColor(Qt::transparent) : navy;
        QTRY_COMPARE(shownGrounds(view), QList{atRest});
        QCOMPARE(app->windowIsGround(), windowIsGround);

        // While the settings slide in over the connect screen, both paint their navy.
        app->navigator()->open(Route::settingsScreen);
        QTRY_COMPARE(shownGrounds(view), (QList{navy, navy}));
        QVERIFY(!app->windowIsGround());
        QTRY_COMPARE(shownGrounds(view), QList{atRest});
        QCOMPARE(app->windowIsGround(), windowIsGround);
    }
};

QTEST_MAIN(TestBackdropGround)
#include "test_backdrop_ground.moc"
