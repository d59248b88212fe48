// The smallest Qt Quick window program: the baseline the client's start-up is compared with.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/BenchBareWindow/BareWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            std::fputs("bare: first frame\n", stderr);
            std::fflush(stderr);
        },
        Qt::SingleShotConnection);
    return QGuiApplication::exec();
}
