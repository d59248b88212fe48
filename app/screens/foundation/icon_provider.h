#pragma once

#include <QQuickImageProvider>

// The vendored Material icons in any colour: "image://icon/<name>/<rrggbb or aarrggbb>".
class IconProvider : public QQuickImageProvider {
public:
    IconProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // Registers the provider with `engine` unless it has one.
    static void installOn(class QQmlEngine* engine);
};
