#pragma once

#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>
#include <algorithm>

// Every object under `root`: its items and their QObject children (controllers are not items).
inline QList<QObject*> objectsUnder(QObject* root)
{
    QList<QObject*> found;
    QList<QObject*> pending{root};
    while (!pending.isEmpty()) {
        QObject* object = pending.takeFirst();
        // An item can be both a QObject child and a visual child and so be queued twice; it is
        // kept once. This also drops a null root.
        if (!object || found.contains(object))
            continue;
        found.append(object);
        pending.append(object->children());
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            for (QQuickItem* child : item->childItems())
                pending.append(child);
        }
    }
    return found;
}

// Gives the match nearest the root, or null when there is none.
template <typename T> T* findUnder(QObject* root)
{
    for (QObject* object : objectsUnder(root))
        if (auto* typed = qobject_cast<T*>(object))
            return typed;
    return nullptr;
}

inline QObject* findNamed(QObject* root, const QString& name)
{
    for (QObject* object : objectsUnder(root))
        if (object->objectName() == name)
            return object;
    return nullptr;
}

namespace reach {
// `inner` lies within `outer`, give or take half a unit of rounding.
inline bool within(const QRectF& inner, const QRectF& outer)
{
    return outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inner);
}

// Why the part `rect` of `item` cannot be brought into its window; empty when it can. Inside a
// Flickable it must lie within the content, and the Flickable must be able to scroll it into
// view (and be reachable in turn); elsewhere within the window.
inline QString outOfReach(const QQuickItem* item, const QRectF& rect)
{
    const QQuickItem* flickable = item->parentItem();
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    if (!flickable) {
        const QRectF shown = item->mapRectToScene(rect);
        const QRectF window(0, 0, item->window()->width(), item->window()->height());
        if (within(shown, window))
            return {};
        return QStringLiteral("at (%1, %2, %3 × %4) in a %5 × %6 window")
            .arg(shown.x())
            .arg(shown.y())
            .arg(shown.width())
            .arg(shown.height())
            .arg(window.width())
            .arg(window.height());
    }
    const auto* content = flickable->property("contentItem").value<QQuickItem*>();
    const QRectF placed = item->mapRectToItem(content, rect);
    const qreal contentWidth = flickable->property("contentWidth").toReal();
    const qreal contentHeight = flickable->property("contentHeight").toReal();
    // An unset content size is the Flickable's own.
    const QRectF scrollable(flickable->property("originX").toReal(), flickable->property("originY").toReal(),
                            std::max(contentWidth, flickable->width()), std::max(contentHeight, flickable->height()));
    if (!within(placed, scrollable))
        return QStringLiteral("at (%1, %2, %3 × %4), outside the %5 × %6 content of the Flickable %7")
            .arg(placed.x())
            .arg(placed.y())
            .arg(placed.width())
            .arg(placed.height())
            .arg(scrollable.width())
            .arg(scrollable.height())
            .arg(flickable->objectName());
    const QRectF viewport(flickable->property("contentX").toReal(), flickable->property("contentY").toReal(),
                          flickable->width(), flickable->height());
    if (!within(placed, viewport) && !flickable->property("interactive").toBool())
        return QStringLiteral("out of view in a Flickable that does not scroll");
    const QString flickableOut = outOfReach(flickable, QRectF(0, 0, flickable->width(), flickable->height()));
    return flickableOut.isEmpty() ? QString() : QStringLiteral("in a Flickable ") + flickableOut;
}
} // namespace reach

// The controls under `root` that a person could use (shown and enabled buttons, text fields,
// mouse areas and items with a tap handler) but cannot reach in the window, each with where it
// is. Reachable: within the window, or where a Flickable can scroll it into view.
inline QStringList unreachableControls(QObject* root)
{
    QStringList unreachable;
    for (QObject* object : objectsUnder(root)) {
        QQuickItem* item = nullptr;
        if (object->inherits("QQuickAbstractButton") || object->inherits("QQuickTextField") ||
            object->inherits("QQuickMouseArea"))
            item = qobject_cast<QQuickItem*>(object);
        else if (object->inherits("QQuickTapHandler") && object->property("enabled").toBool())
            item = qobject_cast<QQuickItem*>(object->parent());
        if (!item || !item->window() || !item->isVisible() || !item->isEnabled() || item->width() <= 0 ||
            item->height() <= 0)
            continue;
        const QString why = reach::outOfReach(item, QRectF(0, 0, item->width(), item->height()));
        if (!why.isEmpty()) {
            const QString name = object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                                                : object->objectName();
            unreachable.append(name + u' ' + why);
        }
    }
    return unreachable;
}
