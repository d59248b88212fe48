// The client's window with a signed-in user, over fake account services and a scripted engine
// (nothing leaves the machine). As in the program, the window is HostWindow.qml: its first frame
// is the launch screen's, and the root is shown after it, which start-up never does sooner; then
// the splash screen and the connect screen. Prints "first frame" once drawn, and "settled" once
// the connect screen shows and any tour below is done.
//   --minimised  minimises the window once the connect screen shows
//   --tour       visits every screen once (subscribe, proxy, each console section, settings)
//   --soak       the tunnel is the lab's real OpenVPN (root only): 30 connects and disconnects
//                through the screen's button and 10 tours, printing the process's resident
//                memory, file descriptors and threads before, after the first round, after the
//                last tour and at the end, then quits
#include "fake_services.h"
#include "fonts/app_fonts.h"
#include "qprocess_runner.h"
#include "scene_helpers.h"
#include "screens/connect/connect_screen.h"
#include "screens/console/console_shell.h"
#include "screens/foundation/my_app.h"
#include "screens/foundation/scene_renderer.h"
#include "services/desktop_settings.h"
#include "tunnel_lab.h"
#include "utilities/launch.h"
#include "vpn/engine/vpn_engine_linux.h"
#include "vpn/profile_issuer.h"
#include "vpn/vpn_service.h"
#include "vpn_service_fakes.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
using Route = Navigator::Route;

// Long enough for a page's slide and its loads over the fakes.
constexpr auto pageTime = 700ms;

// Opens each screen over the connect screen and closes it again; the console walks every section.
QCoro::Task<> visitEveryScreen(MyApp* root, QQuickWindow* window)
{
    Navigator* navigator = root->navigator();
    for (const Route route : {Route::subscribeScreen, Route::proxySubscriptionScreen, Route::settingsScreen}) {
        navigator->open(route);
        co_await QCoro::sleepFor(pageTime);
        navigator->pop();
        co_await QCoro::sleepFor(pageTime);
    }
    navigator->open(Route::consoleShell);
    co_await QCoro::sleepFor(pageTime);
    if (auto* shell = findUnder<ConsoleShell>(window->contentItem())) {
        for (const ConsoleSection section : ConsoleSections::all) {
            shell->showSection(section);
            co_await QCoro::sleepFor(pageTime);
        }
    } else {
        std::fputs("tour: the console did not open\n", stderr);
    }
    navigator->pop();
    co_await QCoro::sleepFor(pageTime);
}

struct ProcessFigures {
    double residentMiB = 0;
    qsizetype fileDescriptors = 0;
    qsizetype threads = 0;
};

ProcessFigures thisProcess()
{
    ProcessFigures figures;
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                figures.residentMiB = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    figures.fileDescriptors = QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System).size();
    figures.threads = QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    return figures;
}

void print(const char* when, const ProcessFigures& figures)
{
    std::printf("%-28s resident %7.1f MiB, %3lld file descriptors, %3lld threads\n", when, figures.residentMiB,
                static_cast<long long>(figures.fileDescriptors), static_cast<long long>(figures.threads));
    std::fflush(stdout);
}

// Hands out the lab's profile for every server.
class LabIssuer final : public ProfileIssuer {
public:
    explicit LabIssuer(const TunnelLab* lab)
        : m_lab(lab)
    {
    }

    QCoro::Task<IssuedConfig> issue(QString serverId) override
    {
        IssuedConfig config;
        config.serverId = serverId;
        config.serverName = u"Lab "_s + serverId;
        config.configText = m_lab->clientProfile();
        config.username = TunnelLab::username();
        config.password = TunnelLab::password();
        config.certRequired = false;
        co_return config;
    }

    QCoro::Task<> markConnected() override { co_return; }

private:
    const TunnelLab* m_lab;
};

// Waits until `done` holds, checking every 100 ms; false after `limit`.
QCoro::Task<bool> waitUntil(std::function<bool()> done, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count())
            co_return false;
        co_await QCoro::sleepFor(100ms);
    }
    co_return true;
}

// One tap up, one tap down; false when the tunnel did not come up or go down in time.
QCoro::Task<bool> connectAndDisconnect(ConnectScreen* screen)
{
    screen->toggleConnection();
    if (!co_await waitUntil([screen] { return screen->property("isConnected").toBool(); }, 30s))
        co_return false;
    co_await QCoro::sleepFor(500ms);
    screen->toggleConnection();
    co_return co_await waitUntil(
        [screen] {
            return !screen->property("isConnected").toBool() && !screen->property("isConnecting").toBool();
        },
        30s);
}

// Past MyApp's release of freed memory after the last page closed (3 s).
constexpr auto restBeforeFigures = 5s;

QCoro::Task<> soak(MyApp* root, QQuickWindow* window)
{
    print("soak, connect screen shown:", thisProcess());
    auto* screen = findUnder<ConnectScreen>(window->contentItem());
    constexpr int cycles = 30;
    constexpr int tours = 10;
    int failures = 0;
    // The first round loads what every later one reuses; growth is counted from after it.
    for (int round = 0; round < cycles; ++round) {
        if (!screen || !co_await connectAndDisconnect(screen))
            ++failures;
        if (round < tours)
            co_await visitEveryScreen(root, window);
        if (round == 0 || round == tours - 1) {
            co_await QCoro::sleepFor(restBeforeFigures);
            print(round == 0 ? "soak, after the first round:" : "soak, after the last tour:", thisProcess());
        }
    }
    co_await QCoro::sleepFor(restBeforeFigures);
    print("soak, at the end:", thisProcess());
    std::printf("%d connect/disconnect cycles (%d failed), %d tours of every screen\n", cycles, failures, tours);
    std::fflush(stdout);
    QCoreApplication::exit(failures == 0 ? 0 : 1);
}

struct Mode {
    bool tour = false;
    bool minimised = false;
    bool soak = false;
};

// What runs once the connect screen shows.
QCoro::Task<> settle(MyApp* root, QQuickWindow* window, Mode mode)
{
    co_await QCoro::sleepFor(1s);
    if (mode.soak) {
        co_await soak(root, window);
        co_return;
    }
    if (mode.tour)
        co_await visitEveryScreen(root, window);
    if (mode.minimised)
        window->showMinimized();
    std::fputs("connect: settled\n", stderr);
    std::fflush(stderr);
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(u"Basic"_s);
    useRasterSceneGraphUnlessChosen(); // as the program
    installBundledFonts();
    const QStringList arguments = QGuiApplication::arguments();
    const Mode mode{.tour = arguments.contains(u"--tour"_s),
                    .minimised = arguments.contains(u"--minimised"_s),
                    .soak = arguments.contains(u"--soak"_s)};

    FakeAuth auth;
    auth.loggedIn = true;
    auth.userEmail = u"ann@example.com"_s;
    FakeSubscriptions subscriptions;
    subscriptions.subscriptionResult = {{u"subscription"_s, QVariantMap{{u"plan_name"_s, u"Quarterly"_s}}}};
    subscriptions.plans = {planRow(u"m"_s, 30, 30, u"Monthly"_s), planRow(u"q"_s, 80, 90, u"Quarterly"_s)};
    subscriptions.proxyResult = QVariantMap{{u"available"_s, true},
                                            {u"url"_s, u"https://proxy.tolvarin.test/sub/token"_s},
                                            {u"expires_at"_s, u"2099-03-07T10:00:00Z"_s}};
    FakeCatalog catalog;
    catalog.catalog = {{server(u"hk"_s, u"Hong Kong"_s), server(u"jp"_s, u"Japan"_s, true)},
                       ServerCatalogSource::backend,
                       std::nullopt};
    FakeUpdater updater;
    updater.checkResult = {UpdateOutcome::upToDate, {}, {}};
    FakeConsole console;
    console.emailAddress = u"ann@example.com"_s;
    console.devicesResult = {{u"devices"_s, QVariantList{QVariantMap{{u"id"_s, 1}, {u"name"_s, u"Laptop"_s},
                                                                      {u"device_type"_s, u"linux"_s},
                                                                      {u"is_active"_s, true}}}}};
    for (int i = 0; i < 12; ++i)
        console.orderRows.append(
            QVariantMap{{u"status"_s, u"paid"_s}, {u"amount"_s, 30}, {u"payment_method"_s, u"wechat"_s}});
    // Written only when a switch is turned, which no mode does; the window ends by a signal, so
    // nothing it made on disk would be removed.
    DesktopSettings desktop(
        {true, QDir::temp().filePath(u"tolvarin-bench-autostart-never-written"_s), u"/usr/bin/tolvarin_vpn"_s});

    FakeIssuer fakeIssuer;
    std::unique_ptr<QTemporaryDir> labState;
    std::unique_ptr<TunnelLab> lab;
    std::unique_ptr<LabIssuer> labIssuer;
    QProcessRunner runner;
    VpnService::Options vpnOptions{[] { return std::unique_ptr<VpnEngine>(std::make_unique<FakeEngine>()); },
                                   &fakeIssuer,
                                   {}};
    if (mode.soak) {
        const QString unavailable = TunnelLab::unavailableReason();
        if (!unavailable.isEmpty()) {
            std::fprintf(stderr, "soak: the lab cannot run here: %s\n", qPrintable(unavailable));
            return 2;
        }
        labState = std::make_unique<QTemporaryDir>();
        lab = std::make_unique<TunnelLab>(labState->path());
        QString error;
        QString skipReason;
        if (!lab->start(&error, &skipReason) || !QDir().mkpath(lab->dir() + u"/run"_s)) {
            std::fprintf(stderr, "soak: the lab did not start: %s\n",
                         qPrintable(skipReason.isEmpty() ? error : skipReason));
            return 2;
        }
        labIssuer = std::make_unique<LabIssuer>(lab.get());
        vpnOptions.profileIssuer = labIssuer.get();
        vpnOptions.engineFactory = [&lab, &runner]() -> std::unique_ptr<VpnEngine> {
            LinuxVpnEngineOptions engine;
            engine.install.uid = TunnelLab::benchUser;
            engine.helperPath = TunnelLab::builtHelperPath();
            engine.helperLauncher = lab->inClientPath();
            engine.engine.runner = &runner;
            return std::make_unique<LinuxVpnEngine>(engine);
        };
    }
    VpnService vpn(vpnOptions);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral(TOLVARIN_QML_IMPORT_DIR));
    auto* root = new MyApp(ScreenServices{.auth = &auth,
                                          .subscriptions = &subscriptions,
                                          .desktop = &desktop,
                                          .console = &console,
                                          .vpn = &vpn,
                                          .catalog = &catalog,
                                          .updater = &updater},
                           &engine);
    engine.load(QUrl(u"qrc:/Tolvarin/qml/HostWindow.qml"_s));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window) {
        std::fputs("connect: HostWindow.qml did not load\n", stderr);
        return 1;
    }
    QObject::connect(
        window, &QQuickWindow::frameSwapped, root,
        [root] {
            std::fputs("connect: first frame\n", stderr);
            std::fflush(stderr);
            QTimer::singleShot(0, root, &MyApp::showRoot);
        },
        Qt::SingleShotConnection);
    window->show();
    bool settling = false;
    QObject::connect(root->navigator(), &Navigator::stackChanged, window, [window, root, mode, &settling] {
        if (settling || root->navigator()->routes() != QList{Route::connectScreen})
            return;
        settling = true;
        launch(settle(root, window, mode));
    });
    const int status = QGuiApplication::exec();
    if (lab)
        lab->stop();
    return status;
}
