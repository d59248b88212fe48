// The tray beside the window: both show the run's one connection, so every state reads the same
// in the window's status line and the tray's tooltip, with the icon and the menu that go with it.
#include "host_test_support.h"
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "screens/connect/connect_screen.h"
#include "support/fake_platform.h"
#include "tray_controller.h"
#include "vpn/config_failure.h"

#include <QAction>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Group = TrayController::StageGroup;
using State = VpnConnection::State;

namespace {
const VpnServerModel japan = [] {
    VpnServerModel server = serverNamed(u"jp"_s, u"Japan"_s);
    server.countryKey = u"countryJapan"_s;
    return server;
}();

// Brings the connection into `state` through the real service and the scripted engine.
bool driveTo(VpnUnderTest& vpn, State state)
{
    if (!vpn.initialize())
        return false;
    vpn.selection.setCatalogue({japan});
    switch (state) {
    case State::idle:
        break;
    case State::connecting:
        vpn.issuer.hold = true; // the profile request stays under way
        vpn.connection->toggle();
        break;
    case State::authorizing:
        vpn.connection->toggle();
        break;
    case State::connected:
        return vpn.connectTo(japan);
    case State::reconnecting:
        // A drop: the policy plans an attempt a while later.
        if (!vpn.connectTo(japan))
            return false;
        vpn.engine->report(VPNStage::error, u"OpenVPN 启动失败，请查看日志。"_s);
        break;
    case State::disconnecting:
        vpn.engine->reportsDisconnected = false; // the stop stays under way
        if (!vpn.connectTo(japan))
            return false;
        vpn.connection->toggle();
        break;
    case State::denied:
        vpn.engine->report(VPNStage::denied);
        break;
    case State::failed:
        vpn.issuer.answers.push_back(ConfigFailure(ConfigFailureKind::noSubscription, u"no plan"_s));
        vpn.connection->toggle();
        break;
    }
    return QTest::qWaitFor([&] { return vpn.connection->state() == state; }, 2000);
}
} // namespace

class TestTrayController : public QObject {
    Q_OBJECT

private slots:
    void init() { AppLocalizations::instance()->setLanguage(u"en"_s); }
    void cleanup() { Platform::reset(); }

    // One table for the window and the tray: the same status text in both, the tray's icon and
    // its menu entry, and the power button's look.
    // The tooltip carries the rates while the tunnel is up and the engine reports traffic.
    void tooltipShowsTheRates()
    {
        auto clockOwned = std::make_unique<FakeClock>();
        FakeClock* clock = clockOwned.get();
        Platform::registerClock(std::move(clockOwned));
        VpnUnderTest vpn;
        TrayController tray(vpn.connection.get(), AppLocalizations::instance());
        QVERIFY(driveTo(vpn, State::connected));
        vpn.engine->reportTraffic(0, 0);
        clock->current = clock->current.addSecs(1);
        vpn.engine->reportTraffic(1'200'000, 400'000);
        QCOMPARE(tray.trayIcon()->toolTip(), u"澜栖VPN — Connected · Japan"_s);

        vpn.engine->reportsTrafficFigures = true;
        clock->current = clock->current.addSecs(1);
        vpn.engine->reportTraffic(2'400'000, 800'000);
        QCOMPARE(tray.trayIcon()->toolTip(), u"澜栖VPN — Connected · Japan · Down 1.2 MB/s · Up 0.4 MB/s"_s);
        AppLocalizations::instance()->setLanguage(u"zh"_s);
        QCOMPARE(tray.trayIcon()->toolTip(), u"澜栖VPN — 已连接 · 日本 · 下载 1.2 MB/s · 上传 0.4 MB/s"_s);

        vpn.connection->toggle();
        QTRY_COMPARE(vpn.connection->state(), State::idle);
        QCOMPARE(tray.trayIcon()->toolTip(), u"澜栖VPN — 未连接 · 日本"_s);
    }

    void windowAndTrayShowTheSameState_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("status");
        QTest::addColumn<Group>("group");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("entryEnabled");
        QTest::addColumn<bool>("buttonConnected");
        QTest::addColumn<bool>("buttonBusy");
        QTest::newRow("idle") << State::idle << u"Not Connected"_s << Group::off << u"Connect"_s << true << false
                              << false;
        QTest::newRow("connecting") << State::connecting << u"Connecting..."_s << Group::connecting << u"Connect"_s
                                    << false << false << true;
        QTest::newRow("authorizing") << State::authorizing << u"Waiting for authorisation..."_s << Group::connecting
                                     << u"Connect"_s << false << false << true;
        QTest::newRow("connected") << State::connected << u"Connected"_s << Group::on << u"Disconnect"_s << true << true
                                   << false;
        QTest::newRow("reconnecting") << State::reconnecting << u"Reconnecting..."_s << Group::connecting
                                      << u"Disconnect"_s << true << false << true;
        QTest::newRow("disconnecting") << State::disconnecting << u"Disconnecting..."_s << Group::connecting
                                       << u"Connect"_s << false << true << true;
        QTest::newRow("denied") << State::denied << u"Permission Denied"_s << Group::error << u"Connect"_s << true
                                << false << false;
        QTest::newRow("failed") << State::failed << u"Error"_s << Group::error << u"Connect"_s << true << false
                                << false;
    }
    void windowAndTrayShowTheSameState()
    {
        QFETCH(State, state);
        QFETCH(QString, status);
        QFETCH(Group, group);
        QFETCH(QString, entry);
        QFETCH(bool, entryEnabled);
        QFETCH(bool, buttonConnected);
        QFETCH(bool, buttonBusy);
        VpnUnderTest vpn;
        TrayController tray(vpn.connection.get(), AppLocalizations::instance());
        MyApp app(ScreenServices{.vpn = vpn.service.get(), .connection = vpn.connection.get()});
        ConnectScreen screen;
        screen.setApp(&app);
        screen.componentComplete();

        QVERIFY(driveTo(vpn, state));
        QCOMPARE(screen.statusText(), status);
        QCOMPARE(tray.trayIcon()->toolTip(), u"澜栖VPN — "_s + status + u" · Japan"_s);
        QCOMPARE(tray.stageGroup(), group);
        QCOMPARE(tray.trayIcon()->icon().cacheKey(), tray.iconFor(group).cacheKey());
        QCOMPARE(tray.connectionAction()->text(), entry);
        QCOMPARE(tray.connectionAction()->isEnabled(), entryEnabled);
        QCOMPARE(screen.isConnected(), buttonConnected);
        QCOMPARE(screen.isConnecting(), buttonBusy);

        // The other language, in both places at once.
        AppLocalizations::instance()->setLanguage(u"zh"_s);
        const QString chinese = VpnConnection::statusText(state, *AppLocalizations::instance());
        QVERIFY(chinese != status);
        QCOMPARE(screen.statusText(), chinese);
        QCOMPARE(tray.trayIcon()->toolTip(), u"澜栖VPN — "_s + chinese + u" · 日本"_s);
        QCOMPARE(tray.serverAction()->text(), u"日本"_s);
        vpn.issuer.release();
    }

    void theFourIconsLookDifferent()
    {
        VpnUnderTest vpn;
        TrayController tray(vpn.connection.get(), AppLocalizations::instance());
        QList<QImage> drawn;
        for (const Group group : {Group::off, Group::connecting, Group::on, Group::error}) {
            const QImage image = tray.iconFor(group).pixmap(32, 32).toImage();
            QVERIFY(!image.isNull());
            QVERIFY2(!drawn.contains(image), "two stage groups share an icon");
            drawn.append(image);
        }
    }

    // The server's name came from the network: the menu shows it as it is, the tooltip (rich text
    // on the desktop) carries it escaped, so that it too shows the name as it is.
    // The menu entry shows the name as it is: a lone "&" would mark a shortcut key there.
    void serverNameIsEscapedInTheTooltipAndTheMenu()
    {
        VpnUnderTest vpn;
        QVERIFY(vpn.initialize());
        TrayController tray(vpn.connection.get(), AppLocalizations::instance());
        vpn.selection.select(serverNamed(u"lab"_s, u"R&D <b>Lab</b> \"2\""_s));
        QCOMPARE(tray.serverAction()->text(), u"R&&D <b>Lab</b> \"2\""_s);
        QCOMPARE(tray.trayIcon()->toolTip(),
                 u"澜栖VPN — Not Connected · R&amp;D &lt;b&gt;Lab&lt;/b&gt; &quot;2&quot;"_s);
        QTextDocument shown;
        shown.setHtml(tray.trayIcon()->toolTip());
        QCOMPARE(shown.toPlainText(), u"澜栖VPN — Not Connected · R&D <b>Lab</b> \"2\""_s);
    }

    // Before any engine and without a server there is nothing to connect to.
    void noServerNoConnect()
    {
        VpnUnderTest vpn;
        TrayController tray(vpn.connection.get(), AppLocalizations::instance());
        QCOMPARE(tray.stageGroup(), Group::off);
        QCOMPARE(tray.serverAction()->text(), u"No server selected"_s);
        QVERIFY(!tray.connectionAction()->isEnabled());
        QCOMPARE(tray.trayIcon()->toolTip(), u"澜栖VPN — Not Connected"_s);
        tray.toggleConnection();
        QTest::qWait(50);
        QCOMPARE(vpn.issuer.requests, QStringList());
        QVERIFY(!vpn.service->wantConnected());
    }

    void connectThenIgnoreTapsUntilTheStageSettles()
    {
        VpnUnderTest vpn;
        vpn.selection.setCatalogue({japan});
        TrayController tray(vpn.connection.get(), AppLocalizations::instance());

        // No screen has started the engine: the tray does, then connects.
        tray.connectionAction()->trigger();
        QTRY_COMPARE(vpn.service->stage(), std::optional(VPNStage::authorizing));
        QCOMPARE(vpn.issuer.requests, QStringList{u"jp"_s});
        tray.toggleConnection(); // while connecting: nothing
        QTest::qWait(50);
        QCOMPARE(vpn.issuer.requests, QStringList{u"jp"_s});
        QCOMPARE(vpn.engine->disconnectCalls, 0);

        vpn.engine->report(VPNStage::connected);
        QCOMPARE(tray.stageGroup(), Group::on);
        tray.connectionAction()->trigger();
        QTRY_COMPARE(vpn.engine->disconnectCalls, 1);
        QTRY_COMPARE(tray.stageGroup(), Group::off);
        QCOMPARE(vpn.issuer.requests, QStringList{u"jp"_s});
    }

    void menuSignalsAndTexts()
    {
        VpnUnderTest vpn;
        TrayController tray(vpn.connection.get(), AppLocalizations::instance());
        QSignalSpy show(&tray, &TrayController::showWindowRequested);
        QSignalSpy quit(&tray, &TrayController::quitRequested);
        tray.showWindowAction()->trigger();
        tray.quitAction()->trigger();
        QCOMPARE(show.size(), 1);
        QCOMPARE(quit.size(), 1);

        QCOMPARE(tray.showWindowAction()->text(), u"Show window"_s);
        AppLocalizations::instance()->setLanguage(u"zh"_s);
        QCOMPARE(tray.showWindowAction()->text(), u"显示窗口"_s);
        QCOMPARE(tray.quitAction()->text(), u"退出"_s);
        QCOMPARE(tray.connectionAction()->text(), u"连接"_s);
        QCOMPARE(tray.serverAction()->text(), u"未选择服务器"_s);
        QCOMPARE(tray.trayIcon()->toolTip(), u"澜栖VPN — 未连接"_s);
    }
};

// QSystemTrayIcon belongs to Qt Widgets and needs a QApplication, so the guiless main would not do
// here.
QTEST_MAIN(TestTrayController)
#include "test_tray_controller.moc"
