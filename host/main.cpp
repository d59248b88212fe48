// The desktop program: the window, the platform plug-ins and start-up. No client logic.
#include "main.h"

#include "platform/platform.h"
#include "register_plugins.h"
#include "screens/foundation/my_app.h"
#include "services/auth_service.h"
#include "services/console_service.h"
#include "utilities/diagnostics.h"
#include "utilities/launch.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

int main(int argc, char* argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();

    qSetMessagePattern(QStringLiteral("%{message}"));
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tolvarin-vpn"));
    QGuiApplication::setOrganizationName(QStringLiteral("tolvarin"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("澜栖VPN"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvarin-vpn"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    registerPlatformPlugins();

    Startup startup;
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral(TOLVARIN_QML_IMPORT_DIR));
    // The root of this scene; the window shows it once start-up reaches its last step.
    ScreenServices services{startup.authService(), startup.subscriptionService()};
    services.console = startup.consoleService();
    services.vpn = startup.vpnService();
    auto* root = new MyApp(services, &engine);
    QObject::connect(&startup, &Startup::showRoot, root, &MyApp::showRoot);
    engine.load(QUrl(QStringLiteral("qrc:/Tolvarin/qml/HostWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&sinceStart] {
            logLine(QStringLiteral("host"), QStringLiteral("first frame after %1 ms").arg(sinceStart.elapsed()));
        },
        Qt::SingleShotConnection);

    launch(startup.run());

    const int status = QGuiApplication::exec();
    Platform::reset();
    return status;
}
