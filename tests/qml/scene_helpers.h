/*
 * Walks a QML scene breadth first, through QObject children and visual child items alike, and
 * finds objects in it by type or by name.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QQuickItem>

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
