// The tray: its icon per stage group, its menu per stage, the power button's rules, its texts.
#include "host_test_support.h"
#include "l10n/app_localizations.h"
#include "tray_controller.h"
#include "utilities/selected_server.h"

#include <QAction>
#include <QSignalSpy>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;
using Group = TrayController::StageGroup;

// Each test builds its own service, selection and tray, with the tray declared after the two
// objects it is given pointers to. Locals are destroyed in reverse order, so the tray goes first
// and never outlives them.
class TestTrayController : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this before every test function and data row. The localization instance is shared
    // by the whole process and menuSignalsAndTexts leaves it in Chinese, so without the reset the
    // English labels would depend on test order.
    void init() { AppLocalizations::instance()->setLanguage(u"en"_s); }

    void iconFollowsTheStageGroup_data()
    {
        QTest::addColumn<VPNStage>("stage");
        QTest::addColumn<Group>("group");
        // A reported prepare draws the connecting icon, although menuPerStage expects an enabled
        // Connect at the same stage: icon and menu follow separate rules.
        QTest::newRow("prepare") << VPNStage::prepare << Group::connecting;
        QTest::newRow("authorizing") << VPNStage::authorizing << Group::connecting;
        QTest::newRow("connecting") << VPNStage::connecting << Group::connecting;
        QTest::newRow("authenticating") << VPNStage::authenticating << Group::connecting;
        QTest::newRow("connected") << VPNStage::connected << Group::on;
        QTest::newRow("disconnecting") << VPNStage::disconnecting << Group::connecting;
        QTest::newRow("disconnected") << VPNStage::disconnected << Group::off;
        QTest::newRow("denied") << VPNStage::denied << Group::error;
        QTest::newRow("error") << VPNStage::error << Group::error;
        // unknown falls back to the off icon, whereas denied shares the error icon.
        QTest::newRow("unknown") << VPNStage::unknown << Group::off;
    }

    void iconFollowsTheStageGroup()
    {
        QFETCH(VPNStage, stage);
        QFETCH(Group, group);
        VpnUnderTest vpn;
        SelectedServer selected;
        TrayController tray(vpn.service.get(), &selected, AppLocalizations::instance());
        QCOMPARE(tray.stageGroup(), Group::off); // before any report
        QVERIFY(vpn.initialize());
        // The engine pointer is filled in by the factory, so initialize() has to succeed before
        // this line. The group is compared right after the report with no wait, so the tray must
        // update within the call.
        vpn.engine->report(stage);
        QCOMPARE(tray.stageGroup(), group);
        // Copies of one QIcon share a cache key, while separately built icons get different ones.
        // This passes only if iconFor() hands out the same stored icon that the tray shows.
        QCOMPARE(tray.trayIcon()->icon().cacheKey(), tray.iconFor(group).cacheKey());
    }

    void theFourIconsLookDifferent()
    {
        VpnUnderTest vpn;
        SelectedServer selected;
        TrayController tray(vpn.service.get(), &selected, AppLocalizations::instance());
        QList<QImage> drawn;
        for (const Group group : {Group::off, Group::connecting, Group::on, Group::error}) {
            // Rendered pixels are compared here because cache keys would differ even for two icons
            // that look identical. The null check catches an icon that failed to load before it
            // enters the comparison.
            const QImage image = tray.iconFor(group).pixmap(32, 32).toImage();
            QVERIFY(!image.isNull());
            QVERIFY2(!drawn.contains(image), "two stage groups share an icon");
            drawn.append(image);
        }
    }

    void menuPerStage_data()
    {
        QTest::addColumn<std::optional<VPNStage>>("stage");
        QTest::addColumn<bool>("withServer");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        using S = std::optional<VPNStage>;
        QTest::newRow("idle, server") << S(VPNStage::prepare) << true << u"Connect"_s << true;
        QTest::newRow("idle, no server") << S(VPNStage::prepare) << false << u"Connect"_s << false;
        QTest::newRow("authorizing") << S(VPNStage::authorizing) << true << u"Connect"_s << false;
        QTest::newRow("connecting") << S(VPNStage::connecting) << true << u"Connect"_s << false;
        QTest::newRow("connected") << S(VPNStage::connected) << true << u"Disconnect"_s << true;
        // Disconnecting needs no server, so the action stays enabled without one; the idle row
        // with no server is disabled because connecting does need it.
        QTest::newRow("connected, server cleared") << S(VPNStage::connected) << false << u"Disconnect"_s << true;
        QTest::newRow("disconnecting") << S(VPNStage::disconnecting) << true << u"Connect"_s << false;
        QTest::newRow("disconnected") << S(VPNStage::disconnected) << true << u"Connect"_s << true;
        QTest::newRow("error") << S(VPNStage::error) << true << u"Connect"_s << true;
        // An empty stage makes menuPerStage skip initialize(), so no engine exists. Connect is
        // still enabled because triggering it starts the engine, as
        // connectThenIgnoreTapsUntilTheStageSettles shows.
        QTest::newRow("engine not started") << S() << true << u"Connect"_s << true;
        QTest::newRow("engine not started, no server") << S() << false << u"Connect"_s << false;
    }

    void menuPerStage()
    {
        QFETCH(std::optional<VPNStage>, stage);
        QFETCH(bool, withServer);
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        VpnUnderTest vpn;
        SelectedServer selected;
        TrayController tray(vpn.service.get(), &selected, AppLocalizations::instance());
        // The selection changes after the tray was built, so the menu has to follow the change
        // rather than read the server once at construction.
        if (withServer)
            selected.select(serverNamed(u"jp"_s, u"Japan"_s));
        if (stage) {
            QVERIFY(vpn.initialize());
            vpn.engine->report(*stage);
        }
        QCOMPARE(tray.connectionAction()->text(), label);
        QCOMPARE(tray.connectionAction()->isEnabled(), enabled);
        QCOMPARE(tray.serverAction()->text(), withServer ? u"Japan"_s : u"No server selected"_s);
        // The server entry only displays a name, so it stays disabled in every row, even with a
        // server selected.
        QVERIFY(!tray.serverAction()->isEnabled());
        QVERIFY(tray.showWindowAction()->isEnabled());
        QVERIFY(tray.quitAction()->isEnabled());
    }

    void connectWithoutServerDoesNothing()
    {
        VpnUnderTest vpn;
        SelectedServer selected;
        TrayController tray(vpn.service.get(), &selected, AppLocalizations::instance());
        QVERIFY(vpn.initialize());
        // Called directly because triggering a disabled QAction does nothing; this reaches the
        // method's own check for a missing server.
        tray.toggleConnection();
        // Connecting is asynchronous, so an immediate check could pass while a request was still
        // queued. The wait gives the event loop time to expose one.
        QTest::qWait(50);
        QCOMPARE(vpn.issuer.requests, QStringList());
        QCOMPARE(vpn.service->stage(), std::optional(VPNStage::prepare));
        QVERIFY(!vpn.service->wantConnected());
    }

    void connectThenIgnoreTapsUntilTheStageSettles()
    {
        VpnUnderTest vpn;
        SelectedServer selected;
        selected.select(serverNamed(u"jp"_s, u"Japan"_s));
        TrayController tray(vpn.service.get(), &selected, AppLocalizations::instance());

        // No screen has started the engine: the tray does, then connects.
        tray.connectionAction()->trigger();
        // One trigger has to start the engine and then request a configuration, both asynchronous,
        // hence the retrying compare. Until the engine is built vpn.engine is null, so the lines
        // below rely on this stage having been reached.
        QTRY_COMPARE(vpn.service->stage(), std::optional(VPNStage::authorizing));
        QCOMPARE(vpn.issuer.requests, QStringList{u"jp"_s});
        tray.toggleConnection(); // while connecting: nothing
        QTest::qWait(50);
        QCOMPARE(vpn.issuer.requests, QStringList{u"jp"_s});
        // The second tap must not act as a cancel either: the issuer list keeps its single entry
        // and the engine sees no disconnect.
        QCOMPARE(vpn.engine->disconnectCalls, 0);

        vpn.engine->report(VPNStage::connected);
        QCOMPARE(tray.stageGroup(), Group::on);
        // The same action now disconnects, since what it does depends on the stage at the moment
        // it is triggered.
        tray.connectionAction()->trigger();
        QTRY_COMPARE(vpn.engine->disconnectCalls, 1);
        // Waited for separately, as the engine's disconnect call may be counted before the
        // resulting stage reaches the tray.
        QTRY_COMPARE(tray.stageGroup(), Group::off);
        QCOMPARE(vpn.issuer.requests, QStringList{u"jp"_s});
    }

    void menuSignalsAndTexts()
    {
        VpnUnderTest vpn;
        SelectedServer selected;
        TrayController tray(vpn.service.get(), &selected, AppLocalizations::instance());
        QSignalSpy show(&tray, &TrayController::showWindowRequested);
        QSignalSpy quit(&tray, &TrayController::quitRequested);
        tray.showWindowAction()->trigger();
        tray.quitAction()->trigger();
        QCOMPARE(show.size(), 1);
        QCOMPARE(quit.size(), 1);

        QCOMPARE(tray.showWindowAction()->text(), u"Show window"_s);
        // Switching language while the tray is alive must retranslate the existing actions in
        // place, including the placeholder shown when no server is selected.
        AppLocalizations::instance()->setLanguage(u"zh"_s);
        QCOMPARE(tray.showWindowAction()->text(), u"显示窗口"_s);
        QCOMPARE(tray.quitAction()->text(), u"退出"_s);
        QCOMPARE(tray.connectionAction()->text(), u"连接"_s);
        QCOMPARE(tray.serverAction()->text(), u"未选择服务器"_s);
        // The tooltip is searched rather than matched whole, so it may carry other text around the
        // status.
        QVERIFY(tray.trayIcon()->toolTip().contains(u"未连接"_s) || tray.trayIcon()->toolTip().contains(
                    AppLocalizations::instance()->statusNotConnected()));
    }
};

// QSystemTrayIcon belongs to Qt Widgets and needs a QApplication, so the guiless main would not do
// here.
QTEST_MAIN(TestTrayController)
#include "test_tray_controller.moc"
