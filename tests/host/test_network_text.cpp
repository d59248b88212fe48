// Names from the network are shown as the text they are, never read as markup. The control plane
// serves a server and a plan whose names hold an <img> pointing at a loopback listener of the
// test; the client, started as the host starts it, draws the connect screen (the server chip and
// the server sheet), the subscribe screen's plans and the console's, and the tray names the
// server. Every text reads the raw name, and nothing ever asks the listener for the image.
#include "l10n/app_localizations.h"
#include "scene_helpers.h"
#include "screens/connect/connect_screen.h"
#include "screens/console/console_shell.h"
#include "screens/foundation/my_app.h"
#include "screens/subscribe/subscribe_screen.h"
#include "service_test_support.h"
#include "services/auth_service.h"
#include "services/backend/backend_client.h"
#include "services/console_service.h"
#include "services/desktop_settings.h"
#include "startup.h"
#include "support/fixed_identity.h"
#include "tray_controller.h"
#include "vpn_service_fakes.h"
#include "window_host.h"

#include <QAction>
#include <QQuickStyle>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextDocument>

using namespace service_test;
using namespace Qt::StringLiterals;
using Route = Navigator::Route;

namespace {
// The server sheet's row of the server named `name`, or -1.
int rowNamed(const ConnectScreen& screen, const QString& name)
{
    const QVariantList rows = screen.picker()->serverRows();
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row).toMap().value(u"country"_s).toString() == name)
            return int(row);
    }
    return -1;
}

// Every text item under `root` (shown or not) that holds `fragment`.
QList<QQuickItem*> textItemsWith(QObject* root, const QString& fragment)
{
    QList<QQuickItem*> found;
    for (QObject* object : objectsUnder(root)) {
        if ((object->inherits("QQuickText") || object->inherits("QQuickTextEdit")) &&
            object->property("text").toString().contains(fragment))
            found.append(qobject_cast<QQuickItem*>(object));
    }
    return found;
}

// How many of the shown text items read exactly `text`.
qsizetype shownTexts(QObject* root, const QString& text)
{
    const QList<QQuickItem*> items = textItemsWith(root, text);
    return std::count_if(items.cbegin(), items.cend(), [&](const QQuickItem* item) {
        return item->isVisible() && item->property("text").toString() == text;
    });
}

// The text items holding `fragment` that would read it as markup, each with its text.
QStringList readAsMarkup(QObject* root, const QString& fragment)
{
    QStringList found;
    for (const QQuickItem* item : textItemsWith(root, fragment)) {
        if (item->property("textFormat").toInt() != int(Qt::PlainText))
            found.append(QString::fromLatin1(item->metaObject()->className()) + u": "_s +
                         item->property("text").toString());
    }
    return found;
}
} // namespace

class TestNetworkText : public QObject {
    Q_OBJECT

    std::unique_ptr<ControlPlaneProcess> m_server;
    QTcpServer m_listener;
    QStringList m_requested; // the first line of each request the listener heard
    QString m_serverName;
    QString m_planName;
    QString m_planDescription;
    FixedIdentity m_identity{u"markup-device"_s};

    // Draws the window and gives any image it asked for the time to arrive.
    bool drawnWithoutFetching(QQuickWindow* window)
    {
        window->grabWindow();
        QTest::qWait(700);
        window->grabWindow();
        return m_requested.isEmpty();
    }

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(u"Basic"_s);
        QVERIFY(m_listener.listen(QHostAddress::LocalHost, 0));
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
                m_requested.append(u"(connected)"_s);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_requested.last() = QString::fromLatin1(socket->readLine().trimmed());
                    socket->disconnectFromHost();
                });
            }
        });
        const QString image = u"<img src=\"http://127.0.0.1:%1/%2.png\">"_s.arg(m_listener.serverPort());
        m_serverName = u"Tokyo "_s + image.arg(u"server"_s);
        m_planName = u"Quarterly "_s + image.arg(u"plan"_s);
        m_planDescription = u"Three months "_s + image.arg(u"feature"_s) + u" & more"_s;

        m_server = std::make_unique<ControlPlaneProcess>();
        QVERIFY(started(m_server));
        // A free server, and the demo account's own plan renamed.
        m_server->test("POST", u"/__test/servers"_s,
                       QJsonObject{{u"id"_s, u"markup-1"_s},
                                   {u"name"_s, m_serverName},
                                   {u"country"_s, m_serverName},
                                   {u"protocol"_s, u"openvpn"_s},
                                   {u"status"_s, u"online"_s},
                                   {u"is_premium"_s, false}});
        const QJsonValue plan = m_server->test("POST", u"/__test/plans"_s,
                                               QJsonObject{{u"id"_s, 3},
                                                           {u"name"_s, m_planName},
                                                           {u"description"_s, m_planDescription},
                                                           {u"price"_s, 68.0},
                                                           {u"duration_days"_s, 90},
                                                           {u"max_devices"_s, 5}});
        QCOMPARE(plan.toObject().value(u"id"_s).toInt(), 3);
    }

    void cleanupTestCase() { m_server.reset(); }

    void namesShowAsTextInTheWindowAndTheTray()
    {
        FakeMachine machine;
        AppLocalizations::instance()->setLanguage(u"en"_s);
        StartupOptions options;
        options.resolver.downloadOrigin = m_server->origin();
        options.resolver.fallbackOrigin = m_server->origin();
        options.publicApiKey = m_server->publicKey();
        options.initializeNotifications = []() -> QCoro::Task<> { co_return; };
        options.identityResolver = &m_identity;
        options.vpnEngineFactory = [] { return std::make_unique<FakeEngine>(); };
        Startup startup(options);
        await(startup.run());
        QVERIFY(signIn(*startup.backendClient(), demoEmail, demoPassword));

        DesktopSettings desktop({true, QString(), QString()});
        WindowHost::Options hostOptions;
        hostOptions.importPaths = {QStringLiteral(TOLVARIN_QML_IMPORT_DIR)};
        hostOptions.makeRoot = [&startup, &desktop](QQmlApplicationEngine* engine) {
            MyApp::Options appOptions;
            appOptions.splashWait = 10ms;
            auto* root = new MyApp(startup.screenServices(&desktop), appOptions, engine);
            root->showRoot();
            return root;
        };
        WindowHost host(startup.vpnService(), &desktop, hostOptions);
        TrayController tray(startup.connection(), AppLocalizations::instance());
        host.showWindow();
        QQuickWindow* window = host.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        MyApp* app = host.engine()->findChild<MyApp*>();
        QTRY_COMPARE_WITH_TIMEOUT(app->navigator()->routes(), QList<Route>{Route::connectScreen}, 10000);

        // The connect screen: the server sheet lists the server, and once chosen the chip names it.
        auto* connect = findUnder<ConnectScreen>(window->contentItem());
        QVERIFY(connect);
        QTRY_VERIFY_WITH_TIMEOUT(rowNamed(*connect, m_serverName) >= 0, 10000);
        connect->picker()->showServerPicker();
        QTRY_VERIFY(findNamed(window->contentItem(), u"serverSheet"_s)->property("opened").toBool());
        QTRY_COMPARE(shownTexts(window->contentItem(), m_serverName), 1);
        QVERIFY2(drawnWithoutFetching(window), qPrintable(m_requested.join(u", "_s)));
        connect->picker()->selectServer(rowNamed(*connect, m_serverName));
        QTRY_VERIFY(!findNamed(window->contentItem(), u"serverSheet"_s)->property("visible").toBool());
        QCOMPARE(connect->picker()->serverCountry(), m_serverName);
        QCOMPARE(shownTexts(window->contentItem(), m_serverName), 1);
        QVERIFY2(drawnWithoutFetching(window), qPrintable(m_requested.join(u", "_s)));
        QCOMPARE(readAsMarkup(window->contentItem(), u"<img"_s), QStringList());

        // The tray: the menu names the server as it is; the tooltip, which desktops render as
        // rich text, carries it escaped, so that rendering shows the raw name.
        QCOMPARE(tray.serverAction()->text(), m_serverName);
        const QString lead = u"澜栖VPN — Not Connected · "_s;
        QCOMPARE(tray.trayIcon()->toolTip(), lead + m_serverName.toHtmlEscaped());
        QTextDocument tooltip;
        tooltip.setHtml(tray.trayIcon()->toolTip());
        QCOMPARE(tooltip.toPlainText(), lead + m_serverName);

        // The subscribe screen's cards: the plan's name and its feature line.
        app->navigator()->open(Route::subscribeScreen);
        SubscribeScreen* subscribe = nullptr;
        QTRY_VERIFY((subscribe = findUnder<SubscribeScreen>(window->contentItem())));
        QTRY_VERIFY_WITH_TIMEOUT(!subscribe->loading(), 10000);
        QTRY_VERIFY(shownTexts(window->contentItem(), m_planName) >= 1);
        QTRY_VERIFY(shownTexts(window->contentItem(), m_planDescription) >= 1);
        QVERIFY2(drawnWithoutFetching(window), qPrintable(m_requested.join(u", "_s)));
        QCOMPARE(readAsMarkup(window->contentItem(), u"<img"_s), QStringList());
        app->navigator()->pop();

        // The console's plans.
        app->navigator()->open(Route::consoleShell);
        ConsoleShell* console = nullptr;
        QTRY_VERIFY((console = findUnder<ConsoleShell>(window->contentItem())));
        console->showSection(ConsoleSection::plans);
        QTRY_VERIFY_WITH_TIMEOUT(shownTexts(window->contentItem(), m_planName) >= 1, 10000);
        QVERIFY2(drawnWithoutFetching(window), qPrintable(m_requested.join(u", "_s)));
        QCOMPARE(readAsMarkup(window->contentItem(), u"<img"_s), QStringList());
    }
};

QTEST_MAIN(TestNetworkText)
#include "test_network_text.moc"
