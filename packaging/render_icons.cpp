// Renders the application's SVG icon into the PNG sizes of the hicolor theme.
// Usage: tolvarin_render_icons <icon.svg> <hicolor folder> <name> <size>...
#include <QDir>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    // Painting paths into an image needs no display.
    QCoreApplication application(argc, argv);
    if (argc < 5) {
        std::fputs("usage: tolvarin_render_icons <icon.svg> <hicolor folder> <name> <size>...\n", stderr);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "tolvarin_render_icons: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0)
            return 2;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString dir = u"%1/%2x%2/apps"_s.arg(folder).arg(size);
        QDir().mkpath(dir);
        if (!image.save(u"%1/%2.png"_s.arg(dir, name))) {
            std::fprintf(stderr, "tolvarin_render_icons: cannot write into %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
