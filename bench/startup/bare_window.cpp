// The smallest Qt Quick window program: the baseline the client's start-up is compared with.
// "--ring turning" or "--ring stepped" adds a turning ring (see BareWindow.qml).
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    const QStringList arguments = QGuiApplication::arguments();
    const qsizetype ringAt = arguments.indexOf(QStringLiteral("--ring"));
    if (ringAt > 0 && ringAt + 1 < arguments.size())
        engine.setInitialProperties({{QStringLiteral("ring"), arguments.at(ringAt + 1)}});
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
