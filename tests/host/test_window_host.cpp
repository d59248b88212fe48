// The window's life: closing quits unless the tray keeps the service, a scene closed into the
// tray is freed and comes back in the same language on the right first screen, the window's
// frame is kept across launches, and quitting with the tunnel up asks first.
#include "fake_services.h"
#include "host_test_support.h"
#include "support/log_capture.h"
#include "l10n/app_localizations.h"
#include "screens/foundation/my_app.h"
#include "platform/platform.h"
#include "screens/settings/desktop_settings.h"
#include "settings_preferences_store.h"
#include "window_host.h"

#include <QQuickStyle>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;
using Choice = WindowHost::QuitChoice;

namespace {
// A host over the real service, as the program builds it, with fakes behind the screens.
struct HostUnderTest {
    VpnUnderTest vpn;
    FakeAuth auth;
    DesktopSettings desktop{{true, QString(), QString()}};
    QList<Choice> answers; // what the user answers, in order
    int asked = 0;
    std::unique_ptr<WindowHost> host;

    // The real preferences file of the run (the test points the configuration folder elsewhere).
    explicit HostUnderTest(bool keepInTray, const QVariant& storedFrame = {})
    {
        Platform::registerPreferencesStore(std::make_unique<SettingsPreferencesStore>());
        if (storedFrame.isValid())
            Platform::preferencesStore()->setValue(WindowHost::geometryKey(), storedFrame);
        desktop.setKeepInTray(keepInTray);
        WindowHost::Options options;
        options.importPaths = {QStringLiteral(TOLVARIN_QML_IMPORT_DIR)};
        options.makeRoot = [this](QQmlApplicationEngine* engine) {
            MyApp::Options appOptions;
            appOptions.splashWait = 10ms;
            auto* root = new MyApp(ScreenServices{&auth, nullptr, &desktop}, appOptions, engine);
            root->showRoot();
            return root;
        };
        options.askQuitChoice = [this] {
            ++asked;
            return answers.isEmpty() ? Choice::cancel : answers.takeFirst();
        };
        options.disconnectWait = 2s;
        host = std::make_unique<WindowHost>(vpn.service.get(), &desktop, options);
    }

    MyApp* root() const { return host->engine() ? host->engine()->findChild<MyApp*>() : nullptr; }
};
} // namespace

class TestWindowHost : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        QQuickStyle::setStyle(u"Basic"_s);
    }

    void init()
    {
        AppLocalizations::instance()->setLanguage(u"zh"_s);
        QFile::remove(QSettings(QSettings::NativeFormat, QSettings::UserScope, u"tolvarin"_s, u"tolvarin-vpn"_s).fileName());
    }

    void cleanup() { Platform::reset(); }

    void closingQuitsWhenTheTraySettingIsOff()
    {
        HostUnderTest t(false);
        QSignalSpy quit(t.host.get(), &WindowHost::readyToQuit);
        t.host->showWindow();
        QVERIFY(t.host->window());
        QVERIFY(QTest::qWaitForWindowExposed(t.host->window()));
        t.host->window()->close();
        QCOMPARE(quit.size(), 1);
        QCOMPARE(t.asked, 0); // no tunnel, nothing to ask
    }

    void closingIntoTheTrayFreesTheSceneAndKeepsTheTunnel()
    {
        HostUnderTest t(true);
        t.auth.loggedIn = true;
        QVERIFY(t.vpn.initialize());
        QVERIFY(t.vpn.connectTo(serverNamed(u"jp"_s, u"Japan"_s)));
        QSignalSpy quit(t.host.get(), &WindowHost::readyToQuit);
        QSignalSpy closed(t.host.get(), &WindowHost::sceneClosed);

        t.host->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(t.host->window()));
        QTRY_COMPARE(t.root()->navigator()->routes(), QList<Route>{Route::connectScreen});
        t.root()->setLocale(u"en"_s);
        QPointer<QQmlApplicationEngine> engine = t.host->engine();
        QPointer<QQuickWindow> window = t.host->window();
        QPointer<MyApp> root = t.root();

        window->close();
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(!engine);
        QVERIFY(!window);
        QVERIFY(!root);
        QCOMPARE(quit.size(), 0);
        QCOMPARE(t.asked, 0);
        QCOMPARE(t.vpn.service->stage(), std::optional(VPNStage::connected));
        QCOMPARE(t.vpn.engine->disconnectCalls, 0);

        // Show window from the tray: a new scene, in the language left behind, on the first
        // screen the stored session calls for.
        t.host->showWindow();
        QVERIFY(t.host->window());
        QVERIFY(t.host->engine() != nullptr);
        QCOMPARE(t.root()->locale(), u"en"_s);
        QTRY_COMPARE(t.root()->navigator()->routes(), QList<Route>{Route::connectScreen});
    }

    void aSceneLoadedAgainWithoutASessionOpensWelcome()
    {
        HostUnderTest t(true);
        t.host->showWindow();
        QTRY_COMPARE(t.root()->navigator()->routes(), QList<Route>{Route::welcomeScreen});
        t.host->window()->close();
        QTRY_VERIFY(!t.host->engine());
        t.host->showWindow();
        QTRY_COMPARE(t.root()->navigator()->routes(), QList<Route>{Route::welcomeScreen});
        QCOMPARE(t.root()->locale(), u"zh"_s);
    }

    void quitWhileConnectedAsks_data()
    {
        QTest::addColumn<Choice>("answer");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<int>("disconnects");
        QTest::newRow("leave the tunnel up") << Choice::leaveConnected << true << 0;
        QTest::newRow("take it down first") << Choice::disconnectFirst << true << 1;
        QTest::newRow("cancel") << Choice::cancel << false << 0;
    }

    void quitWhileConnectedAsks()
    {
        QFETCH(Choice, answer);
        QFETCH(bool, quits);
        QFETCH(int, disconnects);
        HostUnderTest t(false);
        t.answers = {answer};
        QVERIFY(t.vpn.initialize());
        QVERIFY(t.vpn.connectTo(serverNamed(u"jp"_s, u"Japan"_s)));
        QSignalSpy quit(t.host.get(), &WindowHost::readyToQuit);
        t.host->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(t.host->window()));

        t.host->window()->close(); // the tray setting is off: closing means quitting
        QCOMPARE(t.asked, 1);
        QTRY_COMPARE(quit.size(), quits ? 1 : 0);
        QCOMPARE(t.vpn.engine->disconnectCalls, disconnects);
        if (disconnects)
            QCOMPARE(t.vpn.service->stage(), std::optional(VPNStage::disconnected));
        if (!quits) {
            QVERIFY(t.host->window()->isVisible());
            QTest::qWait(100);
            QCOMPARE(quit.size(), 0);
        }
    }

    void quitWhileTheTunnelComesUpAsksToo()
    {
        HostUnderTest t(true);
        t.answers = {Choice::cancel};
        QVERIFY(t.vpn.initialize());
        launch(t.vpn.service->connect(serverNamed(u"jp"_s, u"Japan"_s)));
        QTRY_COMPARE(t.vpn.service->stage(), std::optional(VPNStage::authorizing));
        QSignalSpy quit(t.host.get(), &WindowHost::readyToQuit);
        t.host->requestQuit(); // the tray's Quit
        QCOMPARE(t.asked, 1);
        QTest::qWait(50);
        QCOMPARE(quit.size(), 0);
    }

    // The session ends (SIGTERM): no question, the tunnel stays for the next start to pick up.
    void sessionEndQuitsWithoutAskingAndLeavesTheTunnel()
    {
        HostUnderTest t(false);
        QVERIFY(t.vpn.initialize());
        QVERIFY(t.vpn.connectTo(serverNamed(u"jp"_s, u"Japan"_s)));
        t.host->showWindow();
        QSignalSpy quit(t.host.get(), &WindowHost::readyToQuit);
        LogCapture log;
        t.host->quitForSessionEnd();
        QCOMPARE(quit.size(), 1);
        QCOMPARE(t.asked, 0);
        QCOMPARE(t.vpn.engine->disconnectCalls, 0);
        QVERIFY(log.contains(u"host: the session is ending: quitting with the tunnel up; the next start picks it up"_s));
        t.host->quitForSessionEnd(); // once only
        QCOMPARE(quit.size(), 1);
    }

    void theWindowKeepsItsFrameAcrossLaunches()
    {
        QRect frame;
        {
            HostUnderTest t(false);
            t.host->showWindow();
            QVERIFY(QTest::qWaitForWindowExposed(t.host->window()));
            t.host->window()->setGeometry(QRect(30, 20, 420, 700));
            QTRY_COMPARE(t.host->window()->geometry().size(), QSize(420, 700));
            frame = t.host->window()->geometry();
            t.host->window()->close();
            QCOMPARE(Platform::preferencesStore()->value(WindowHost::geometryKey()).toRect(), frame);
            Platform::reset();
        }
        HostUnderTest next(false); // a new run, reading the same file
        QCOMPARE(Platform::preferencesStore()->value(WindowHost::geometryKey()).toRect(), frame);
        next.host->showWindow();
        QCOMPARE(next.host->window()->geometry(), frame);
    }

    void aFrameThatCannotBeShownIsIgnored_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("off every screen") << QVariant(QRect(20000, 20000, 420, 700));
        QTest::newRow("not a frame") << QVariant(u"garbage"_s);
        QTest::newRow("empty") << QVariant(QRect());
    }

    void aFrameThatCannotBeShownIsIgnored()
    {
        QFETCH(QVariant, stored);
        HostUnderTest t(false, stored);
        t.host->showWindow();
        QVERIFY(t.host->window());
        QCOMPARE(t.host->window()->size(), QSize(460, 860));
    }
};

QTEST_MAIN(TestWindowHost)
#include "test_window_host.moc"
