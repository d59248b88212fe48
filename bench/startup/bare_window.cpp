// The smallest Qt Quick window program: the baseline the client's start-up is compared with.
// With --widgets it runs under QApplication (Qt Widgets), as the client does for its tray, so
// the two runs price that choice.
// "--ring turning" or "--ring stepped" adds a turning ring, "--text chinese" draws Chinese text
// (see BareWindow.qml). "--raster" draws with the scene graph's raster renderer, as the client
// does, instead of Qt's default (OpenGL here).
#include <QApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    const bool widgets = argc > 1 && std::strcmp(argv[1], "--widgets") == 0;
    const std::unique_ptr<QGuiApplication> application =
        widgets ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QGuiApplication>(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.contains(u"--raster"_s))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQmlApplicationEngine engine;
    QVariantMap properties;
    for (const QString& property : {u"ring"_s, u"text"_s}) {
        const qsizetype at = arguments.indexOf(u"--"_s + property);
        if (at > 0 && at + 1 < arguments.size())
            properties.insert(property, arguments.at(at + 1));
    }
    engine.setInitialProperties(properties);
    engine.load(QUrl(u"qrc:/BenchBareWindow/BareWindow.qml"_s));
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
