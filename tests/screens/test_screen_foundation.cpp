// The root's navigator, message bars and language: what every screen relies on.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "screens/foundation/my_app.h"
#include "support/task_helpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;

namespace {
// Reads the process's resident memory from the VmRSS line, which is given in kB: 51200 becomes
// 50.0 MiB. If the file or the line is missing the result is 0, and the test that waits for a drop
// of 20 MiB then fails instead of passing by accident.
double residentMiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}
} // namespace

// Makes the list of routes known to the meta-type system, which the data columns of the
// refused-session test rely on.
Q_DECLARE_METATYPE(QList<Navigator::Route>)

class TestScreenFoundation : public QObject {
    Q_OBJECT
private slots:
    void pushCompletesWhenItsPageCloses()
    {
        Navigator navigator;
        navigator.clearAndPush(Route::welcomeScreen);
        bool loginClosed = false;
        // push() hands back something that completes when exactly this page closes, and
        // collectInto() then sets the flag.
        collectInto(navigator.push(Route::loginScreen), &loginClosed);
        navigator.open(Route::registerScreen);

        navigator.pop(); // the registration above it closes, not the sign-in screen
        // Gives a wrong completion time to show itself; checking at once could miss it.
        QTest::qWait(20);
        QVERIFY(!loginClosed);
        QCOMPARE(navigator.routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen}));

        navigator.pop();
        QTRY_VERIFY(loginClosed);
        QCOMPARE(navigator.routes(), QList<Route>{Route::welcomeScreen});
    }

    void replaceAndClearCloseThePagesTheyRemove()
    {
        Navigator navigator;
        // A restarted navigator already has the splash screen at the bottom. The splash pushed
        // next is a second one, and replace() exchanges only that, which is why a splash screen
        // remains below the welcome screen.
        navigator.restart();
        bool splashClosed = false;
        bool loginClosed = false;
        bool registerClosed = false;
        collectInto(navigator.push(Route::splashScreen), &splashClosed);
        navigator.replace(Route::welcomeScreen);
        // Being replaced counts as closing, so whoever waits for the page goes on just as after a
        // pop.
        QTRY_VERIFY(splashClosed);
        QCOMPARE(navigator.routes(), (QList<Route>{Route::splashScreen, Route::welcomeScreen}));

        navigator.clearAndPush(Route::welcomeScreen);
        collectInto(navigator.push(Route::loginScreen), &loginClosed);
        collectInto(navigator.push(Route::registerScreen), &registerClosed);
        // Created after the earlier clearAndPush(), so that only the next one is counted.
        QSignalSpy cleared(&navigator, &Navigator::cleared);
        navigator.clearAndPush(Route::connectScreen);
        // Clearing has to complete both waiters, not just that of the topmost page.
        QTRY_VERIFY(registerClosed);
        QTRY_VERIFY(loginClosed);
        QCOMPARE(navigator.routes(), QList<Route>{Route::connectScreen});
        QCOMPARE(cleared.size(), 1);
        // The signal carries the address of the new first page, so a listener can load it without
        // asking the navigator.
        QCOMPARE(cleared.first().first().toUrl(), Navigator::pageFor(Route::connectScreen));
    }

    void firstPageIsNeverPopped()
    {
        Navigator navigator;
        navigator.clearAndPush(Route::welcomeScreen);
        QSignalSpy popped(&navigator, &Navigator::popped);
        // With a single page left, pop() changes nothing and emits nothing; otherwise the window
        // would end up empty.
        navigator.pop();
        QCOMPARE(navigator.routes(), QList<Route>{Route::welcomeScreen});
        QCOMPARE(popped.size(), 0);
    }

    void openFromIgnoresASecondTapDuringTheSlide()
    {
        Navigator navigator;
        navigator.clearAndPush(Route::welcomeScreen);
        navigator.openFrom(Route::welcomeScreen, Route::loginScreen);
        // The call names the page it was made from. After the first one the sign-in screen is on
        // top, so a request from the welcome screen is out of date and dropped, and no second
        // sign-in page is stacked.
        navigator.openFrom(Route::welcomeScreen, Route::loginScreen);
        QCOMPARE(navigator.routes(), (QList<Route>{Route::welcomeScreen, Route::loginScreen}));
    }

    void waitersGoOnWhenTheNavigatorEnds()
    {
        auto* navigator = new Navigator;
        navigator->clearAndPush(Route::connectScreen);
        bool closed = false;
        collectInto(navigator->push(Route::registerScreen), &closed);
        // Deleting the navigator completes the waits still open; code behind a push() would
        // otherwise stay suspended for good.
        delete navigator;
        QTRY_VERIFY(closed);
    }

    void barsWaitForTheOneShown()
    {
        // Short enough for the first bar to run out by itself within the test.
        MessageQueue queue(MessageQueue::Options{60ms});
        queue.show(u"first"_s);
        queue.show(u"second"_s, MessageQueue::Style::success);
        QVERIFY(queue.showing());
        QCOMPARE(queue.text(), u"first"_s);
        // The default style does not float, while the success bar that follows does.
        QVERIFY(!queue.floating());
        // The list holds only the bars still to come, not the one on display.
        QCOMPARE(queue.waiting(), QStringList{u"second"_s});

        QTRY_COMPARE(queue.text(), u"second"_s);
        QVERIFY(queue.floating());
        QVERIFY(queue.success());
        QTRY_VERIFY(!queue.showing());
        // Once the last bar has gone the text is cleared as well.
        QCOMPARE(queue.text(), QString());
    }

    void barShownForItsWholeDuration()
    {
        MessageQueue queue(MessageQueue::Options{300ms});
        queue.show(u"stays"_s, MessageQueue::Style::error);
        // Half of the 300 ms, so a bar removed too early is caught with a wide margin.
        QTest::qWait(150);
        QVERIFY(queue.showing());
        QVERIFY(queue.floating());
        QVERIFY(!queue.success());
        QTRY_VERIFY_WITH_TIMEOUT(!queue.showing(), 2000);
    }

    void showNowTakesThePlaceOfTheBarsWaiting()
    {
        // Ten seconds rule out a bar changing by itself, so what is seen below comes from
        // showNow() and dismiss() alone.
        MessageQueue queue(MessageQueue::Options{10s});
        queue.show(u"old"_s);
        queue.show(u"queued"_s);
        // Drops the bar on display and the queued one; "queued" must not turn up afterwards.
        queue.showNow(u"now"_s);
        QCOMPARE(queue.text(), u"now"_s);
        QVERIFY(queue.waiting().isEmpty());
        queue.dismiss();
        QVERIFY(!queue.showing());
    }

    void languageSwitchFollowsEveryText()
    {
        AppLocalizations texts(u"zh"_s);
        FakeAuth auth;
        MyApp::Options options;
        options.texts = &texts;
        MyApp app(ScreenServices{&auth, nullptr}, options);
        // Counts the switches; the totals checked below show which calls really changed the
        // language.
        QSignalSpy changed(&app, &MyApp::localeChanged);

        QCOMPARE(app.locale(), u"zh"_s);
        QVERIFY(app.chinese());
        // The toolkit's own button texts come from Qt's catalogues; its error texts, which reach
        // the log, stay in English.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"取消"_s);
        QCOMPARE(QCoreApplication::translate("QAbstractSocket", "Host not found"), u"Host not found"_s);

        // Goes from Chinese to English. The root, the application's texts and Qt's own button
        // texts have to change together.
        app.toggleLocale();
        QCOMPARE(app.locale(), u"en"_s);
        QCOMPARE(texts.language(), u"en"_s);
        QCOMPARE(texts.login(), u"Login"_s);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
        QCOMPARE(changed.size(), 1);

        // Refused without a signal: after the next toggle the count is 2, not 3.
        app.setLocale(u"fr"_s); // not a language of the application
        QCOMPARE(app.locale(), u"en"_s);

        app.toggleLocale();
        QCOMPARE(texts.login(), u"登录"_s);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"取消"_s);
        QCOMPARE(changed.size(), 2);
    }

    // A session the service ended takes a signed-in user back to sign-in with a message in the
    // chosen language; on the signed-out screens there is nothing to end.
    void refusedSessionEndsOnTheSignInScreen_data()
    {
        QTest::addColumn<QList<Route>>("before");
        QTest::addColumn<QList<Route>>("after");
        QTest::addColumn<bool>("message");
        const QList<Route> signIn{Route::loginScreen};
        // The page at the bottom tells the two cases apart: the connect screen belongs to a
        // signed-in user, the welcome screen to a signed-out one.
        QTest::newRow("console") << QList<Route>{Route::connectScreen, Route::consoleShell} << signIn << true;
        QTest::newRow("connect screen") << QList<Route>{Route::connectScreen} << signIn << true;
        QTest::newRow("subscribe") << QList<Route>{Route::connectScreen, Route::subscribeScreen} << signIn << true;
        QTest::newRow("welcome") << QList<Route>{Route::welcomeScreen} << QList<Route>{Route::welcomeScreen} << false;
        // The stack and the message bar both stay as they are, so a form being filled in is not
        // interrupted.
        QTest::newRow("registration")
            << QList<Route>{Route::welcomeScreen, Route::registerScreen}
            << QList<Route>{Route::welcomeScreen, Route::registerScreen} << false;
    }

    void refusedSessionEndsOnTheSignInScreen()
    {
        QFETCH(QList<Route>, before);
        QFETCH(QList<Route>, after);
        QFETCH(bool, message);
        AppLocalizations texts(u"zh"_s);
        MyApp::Options options;
        options.texts = &texts;
        MyApp app(ScreenServices{}, options);
        app.navigator()->clearAndPush(before.first());
        // The first route became the bottom page above, so opening starts at index 1.
        for (qsizetype i = 1; i < before.size(); ++i)
            app.navigator()->open(before.at(i));
        // Takes effect before it returns, so the comparisons below need no waiting.
        app.endRefusedSession();
        QCOMPARE(app.navigator()->routes(), after);
        QCOMPARE(app.messages()->showing(), message);
        if (message) {
            QCOMPARE(app.messages()->text(), u"登录已失效，请重新登录。"_s);
            QCOMPARE(app.messages()->style(), MessageQueue::Style::error);
        }
    }

    void newRootKeepsTheLanguageOfTheRun()
    {
        AppLocalizations texts(u"zh"_s);
        MyApp::Options options;
        options.texts = &texts;
        {
            // Ends with its block, so the two roots do not exist at the same time.
            MyApp first(ScreenServices{}, options);
            first.setLocale(u"en"_s);
        }
        // Same options as the first root. The choice survives because it is kept in the shared
        // texts object, and Qt's button texts follow it as well.
        MyApp second(ScreenServices{}, options);
        QCOMPARE(second.locale(), u"en"_s);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
    }

    void freedMemoryGoesBackOnceTheStackRests()
    {
        MyApp::Options options;
        options.releaseDelay = 100ms;
        int releases = 0;
        // Takes the place of the real release, so that the calls can be counted.
        options.releaseFreedMemory = [&releases] { ++releases; };
        MyApp app(ScreenServices{}, options);
        app.navigator()->clearAndPush(Route::welcomeScreen);
        app.navigator()->open(Route::loginScreen);
        app.navigator()->pop();
        // Changes in quick succession: one release, once they rest.
        QTest::qWait(50);
        // 50 ms is within the 100 ms delay, so nothing may have been released yet.
        QCOMPARE(releases, 0);
        QTRY_COMPARE(releases, 1);
        // Several times the delay: a timer that kept repeating would raise the count here.
        QTest::qWait(300);
        QCOMPARE(releases, 1);
    }

    void releaseReturnsWhatClosedPagesFreed()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator keeps its own pages; malloc_trim does not reach them");
#endif
        // 40 MiB in small blocks, freed but for the last, which keeps the heap from shrinking
        // at its top by itself: the pages stay resident until they are handed back.
        std::vector<char*> blocks(40 * 1024 * 8);
        for (char*& block : blocks) {
            block = static_cast<char*>(std::malloc(128));
            // Memory becomes resident only once it is written to; untouched blocks would not show
            // up in the measurement.
            std::memset(block, 1, 128);
        }
        // The condition i + 1 < size stops one short and spares the last block.
        for (size_t i = 0; i + 1 < blocks.size(); ++i)
            std::free(blocks[i]);
        // Measured after the blocks were freed, so a drop from here on comes from the root's
        // release and not from free() itself.
        const double before = residentMiB();
        MyApp::Options options;
        options.releaseDelay = 10ms;
        MyApp app(ScreenServices{}, options);
        app.navigator()->clearAndPush(Route::welcomeScreen);
        // Asks for half of the 40 MiB, which leaves room for what the root allocates and for
        // blocks that cannot be handed back. No releaseFreedMemory is set in the options, so the
        // default one is at work.
        QTRY_VERIFY2(residentMiB() < before - 20, qPrintable(u"%1 MiB, then %2"_s.arg(before).arg(residentMiB())));
        std::free(blocks.back());
    }
};

QTEST_GUILESS_MAIN(TestScreenFoundation)
#include "test_screen_foundation.moc"
