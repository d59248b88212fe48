// The desktop program: the window, the tray, the platform plug-ins and start-up. No client logic.
#include "startup.h"

#include "first_frame.h"
#include "fonts/app_fonts.h"
#include "l10n/app_localizations.h"
#include "platform/platform.h"
#include "register_plugins.h"
#include "screens/foundation/my_app.h"
#include "screens/foundation/scene_renderer.h"
#include "services/auth_service.h"
#include "services/console_service.h"
#include "services/desktop_settings.h"
#include "tray_controller.h"
#include "utilities/diagnostics.h"
#include "utilities/launch.h"
#include "window_host.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QUrl>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
int terminationPipe[2] = {-1, -1};

// SIGTERM is how a desktop session ends its programs: the handler only wakes the event loop.
void onTermination(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[0], &byte, 1);
}

// Calls `quit` on the event loop when the process is asked to terminate.
void quitOnTermination(QObject* owner, std::function<void()> quit)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationPipe[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier, quit = std::move(quit)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(terminationPipe[1], &byte, 1);
        notifier->setEnabled(false);
        quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

// The installed module beside the program (bin/../lib/tolvarin/qml), else the build tree's.
QString qmlImportDir()
{
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + u"/"_s + QStringLiteral(TOLVARIN_INSTALLED_QML_DIR));
    if (QFileInfo::exists(installed + u"/Tolvarin/qmldir"_s))
        return installed;
    return QStringLiteral(TOLVARIN_QML_IMPORT_DIR);
}
} // namespace

int main(int argc, char* argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();

    qSetMessagePattern(u"%{message}"_s);
    installTimestampedLog();
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"tolvarin-vpn"_s);
    QApplication::setOrganizationName(u"tolvarin"_s);
    QApplication::setApplicationDisplayName(u"澜栖VPN"_s);
    QApplication::setDesktopFileName(u"tolvarin-vpn"_s);
    // The window host decides what closing the window means.
    QApplication::setQuitOnLastWindowClosed(false);
    QQuickStyle::setStyle(u"Basic"_s);
    if (!useRasterSceneGraphUnlessChosen())
        logLine(u"host"_s, u"drawing with the renderer the environment names"_s);
    installBundledFonts();

    registerLocalPlatformPlugins();

    Startup startup;
    DesktopSettings desktop(DesktopSettings::forThisDesktop(QSystemTrayIcon::isSystemTrayAvailable()));
    // The kill switch as set, letting through the control plane start-up chose.
    const auto applyKillSwitch = [&startup, &desktop] {
        KillSwitchSetting setting = desktop.killSwitch();
        setting.controlPlaneHost = QUrl(startup.endpoint().url).host();
        startup.vpnService()->setKillSwitch(setting);
    };
    QObject::connect(&desktop, &DesktopSettings::changed, &startup, applyKillSwitch);
    QObject::connect(&startup, &Startup::showRoot, &startup, applyKillSwitch);
    applyKillSwitch();

    WindowHost::Options options;
    options.importPaths = {qmlImportDir()};
    options.makeRoot = [&startup, &desktop](QQmlApplicationEngine* engine) {
        auto* root = new MyApp(startup.screenServices(&desktop), engine);
        root->followSession(startup.backendClient());
        // A scene loaded again after start-up shows its first screen at once.
        if (startup.rootShown())
            root->showRoot();
        else
            QObject::connect(&startup, &Startup::showRoot, root, &MyApp::showRoot);
        return root;
    };
    WindowHost host(startup.vpnService(), &desktop, options);
    // exit(), not quit(): quit() first offers every window a close, which the host answers by asking.
    QObject::connect(
        &host, &WindowHost::readyToQuit, &application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    quitOnTermination(&host, [&host] { host.quitForSessionEnd(); });
    QObject::connect(
        &host, &WindowHost::sceneLoaded, &host,
        [&sinceStart](QQuickWindow* window) {
            QObject::connect(
                window, &QQuickWindow::frameSwapped, window,
                [&sinceStart] { logLine(u"host"_s, u"first frame after %1 ms"_s.arg(sinceStart.elapsed())); },
                Qt::SingleShotConnection);
        },
        Qt::SingleShotConnection);

    host.showWindow();
    if (!host.window())
        return 1;

    // The first frame is the launch screen's and needs none of this: the bus plug-ins, then
    // the tray, which registers its icon over D-Bus, and start-up (the bus plug-ins' first user).
    std::unique_ptr<TrayController> tray;
    afterFirstFrame(
        host.window(),
        &host,
        [&startup, &desktop, &host, &tray] {
            registerBusPlatformPlugins();
            if (desktop.trayAvailable()) {
                tray = std::make_unique<TrayController>(startup.connection(), AppLocalizations::instance());
                QObject::connect(tray.get(), &TrayController::showWindowRequested, &host, &WindowHost::showWindow);
                QObject::connect(tray.get(), &TrayController::quitRequested, &host, &WindowHost::requestQuit);
                tray->trayIcon()->show();
            }
            launch(startup.run());
        },
        std::chrono::seconds(2));

    const int status = QApplication::exec();
    tray.reset();
    Platform::reset();
    return status;
}
