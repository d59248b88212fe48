/*
 * Opens a console with fake services over a connect screen for each test and takes it down again
 * afterwards. setUpClock leaves `clock` pointing at a clock handed over to Platform, and
 * openConsole writes through that pointer, so it has to run second. open and loaded then make
 * controllers over `app`.
 */
#pragma once

// What each console test program sets up: the fake services, the English texts, "now" fixed in
// UTC, and the console opened over the connect screen.
#include "fake_services.h"
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "screens/foundation/my_app.h"
#include "support/fake_platform.h"

#include <QTest>
#include <ctime>
#include <memory>

// Device rows as the backend sends them, named "Device 0", "Device 1", …
inline QVariantList devicesNamed(int count)
{
    using namespace Qt::StringLiterals;
    QVariantList devices;
    for (int i = 0; i < count; ++i)
        devices.append(QVariantMap{{u"id"_s, QString::number(i)}, {u"name"_s, u"Device %1"_s.arg(i)}});
    return devices;
}

// The test classes call setUpClock from initTestCase, openConsole from init and closeConsole
// from cleanup.
class ConsoleFixture {
protected:
    FakeAuth* auth = nullptr;
    FakeSubscriptions* subscriptions = nullptr;
    FakeConsole* console = nullptr;
    AppLocalizations* texts = nullptr;
    FakeClock* clock = nullptr;
    MyApp* app = nullptr;

    // A test that has to prepare a controller before it completes passes its own; otherwise a
    // default one is made here.
    template <typename Controller> std::unique_ptr<Controller> open(std::unique_ptr<Controller> controller = {})
    {
        if (!controller)
            controller = std::make_unique<Controller>();
        controller->setApp(app);
        controller->componentComplete();
        return controller;
    }
    template <typename Section> std::unique_ptr<Section> loaded()
    {
        auto section = open<Section>();
        // On a timeout QTRY_VERIFY leaves its function with a bare return, which a function
        // returning a pointer cannot contain, so a void lambda takes it. The section is returned
        // even then.
        [&] { QTRY_VERIFY(!section->loading()); }();
        return section;
    }
    QString shownMessage() const { return app->messages()->showing() ? app->messages()->text() : QString(); }

    void setUpClock()
    {
        qputenv("TZ", "UTC");
        tzset();
        auto fakeClock = std::make_unique<FakeClock>();
        clock = fakeClock.get();
        Platform::registerClock(std::move(fakeClock));
    }

    void openConsole()
    {
        using namespace std::chrono_literals;
        using namespace Qt::StringLiterals;
        auth = new FakeAuth;
        subscriptions = new FakeSubscriptions;
        console = new FakeConsole;
        texts = new AppLocalizations(u"en"_s);
        // The clock outlives a single test, so its time is put back here.
        clock->current = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
        MyApp::Options options;
        options.messages.duration = 10s;
        options.messages.consoleDuration = 10s;
        options.texts = texts;
        app = new MyApp(ScreenServices{.auth = auth, .subscriptions = subscriptions, .console = console}, options);
        app->navigator()->clearAndPush(Navigator::Route::connectScreen);
        app->navigator()->open(Navigator::Route::consoleShell);
    }

    void closeConsole()
    {
        // Calls a test left held are let go while the services they use still exist.
        console->gate.release();
        subscriptions->purchaseGate.release();
        QTest::qWait(5);
        // The app goes first because it was given plain pointers to the rest.
        delete app;
        delete texts;
        delete console;
        delete subscriptions;
        delete auth;
    }
};
