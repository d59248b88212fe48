/*
 * Draws the SVG icons from the application's resources in the size and colour that a QML image
 * source asks for. The id carries the name and the colour, parted by a slash, and an engine gets
 * the provider once through installOn.
 */
#include "screens/foundation/icon_provider.h"

#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace {
const QString providerId = u"icon"_s;
constexpr int defaultSize = 48;
} // namespace

IconProvider::IconProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage IconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QString name = id.section(u'/', 0, 0);
    // For "name/ff0000" this reads "#ff0000". Without a second part only "#" is left, which is no
    // valid colour, and the icon keeps its own.
    const QColor color = QColor::fromString(u"#"_s + id.section(u'/', 1, 1));
    QImageReader reader(u":/Tolvarin/icons/"_s + name + u".svg"_s);
    // Set before reading, so the SVG is rendered at this size instead of being enlarged from a
    // smaller bitmap.
    reader.setScaledSize(requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize
                                                                             : QSize(defaultSize, defaultSize));
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull() && color.isValid()) {
        // The icons are drawn in one colour: keep their shape, paint it over.
        QPainter painter(&image);
        // SourceIn keeps the alpha already in the image and replaces only the colour, so smooth
        // edges survive.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    if (size)
        *size = image.size();
    return image;
}

void IconProvider::installOn(QQmlEngine* engine)
{
    // The engine takes ownership of the provider.
    if (engine && !engine->imageProvider(providerId))
        engine->addImageProvider(providerId, new IconProvider);
}
