#pragma once

#include "scene_helpers.h"

#include <QAccessible>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>

// What a screen reader is given of a window, checked the way a person using one meets it:
// every node it reads has a role and a name; every control a person can use, with the pointer
// or the keyboard, is in the tree and takes the focus from Tab; decorations stay out.
namespace accessibility {

inline QString describe(const QObject* object)
{
    const QString name = object->objectName();
    return QString::fromLatin1(object->metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" ") + name);
}

// Roles that only hold others; a screen reader does not read them out.
inline bool isContainer(QAccessible::Role role)
{
    return role == QAccessible::Window || role == QAccessible::Client;
}

inline void walk(QAccessibleInterface* node, QSet<const QObject*>& seen, QStringList& faults)
{
    if (!node || !node->isValid())
        return;
    if (const QObject* object = node->object()) {
        seen.insert(object);
        const QAccessible::Role role = node->role();
        if (role == QAccessible::NoRole)
            faults.append(describe(object) + QStringLiteral(": no role"));
        else if (!isContainer(role) && node->text(QAccessible::Name).trimmed().isEmpty())
            faults.append(describe(object) + QStringLiteral(": no name (role %1)").arg(int(role)));
    }
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), seen, faults);
}

inline bool effectivelyVisible(const QQuickItem* item)
{
    return item->isVisible() && item->opacity() > 0;
}

// A control a person acts on: the toolkit's buttons, fields and pickers, or any item that
// handles the pointer itself. Scroll bars are left out: the keys scroll their view.
inline bool isInteractive(const QObject* object)
{
    static const char* const controls[] = {"QQuickAbstractButton", "QQuickTextField", "QQuickTextArea",
                                           "QQuickComboBox",       "QQuickSlider",    "QQuickSpinBox"};
    for (const char* type : controls)
        if (object->inherits(type))
            return true;
    if (object->inherits("QQuickMouseArea"))
        return true;
    for (const QObject* child : object->children())
        if (child->inherits("QQuickPointerHandler"))
            return true;
    return false;
}

// The item that stands for an interactive object: a pointer handler's or a mouse area's parent
// when that is a control, else the object itself.
inline QQuickItem* standIn(QObject* object)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item && item->inherits("QQuickMouseArea") && item->parentItem() &&
        item->parentItem()->inherits("QQuickControl"))
        return item->parentItem();
    return item;
}

// A modal popup's dismiss area: a mouse area marked `dismissArea: true` that closes the popup on
// a press beside its visible part (a sheet narrower than its drawer). It is no control of its
// own, and is excused only inside a modal popup that closes on Escape, its keyboard twin.
inline bool isDismissArea(const QQuickItem* item, const QList<QObject*>& objects)
{
    if (!item->inherits("QQuickMouseArea") || !item->property("dismissArea").toBool())
        return false;
    for (const QObject* object : objects) {
        if (!object->inherits("QQuickPopup"))
            continue;
        const auto* content = object->property("contentItem").value<QQuickItem*>();
        if (!content || !content->isAncestorOf(item))
            continue;
        const QMetaObject* meta = object->metaObject();
        const QMetaProperty closePolicy = meta->property(meta->indexOfProperty("closePolicy"));
        const int onEscape = closePolicy.enumerator().keyToValue("CloseOnEscape");
        return object->property("modal").toBool() && (closePolicy.read(object).toInt() & onEscape) != 0;
    }
    return false;
}

inline bool takesTabFocus(const QQuickItem* item)
{
    const QVariant policy = item->property("focusPolicy");
    if (policy.isValid())
        return (policy.toInt() & Qt::TabFocus) == Qt::TabFocus;
    return item->activeFocusOnTab();
}

// Everything wrong with `window`'s tree; empty when a screen reader and the keyboard reach all
// of `root` (an item of the window, its popups included).
inline QStringList faults(QQuickWindow* window, QObject* root)
{
    QStringList found;
    QSet<const QObject*> inTree;
    walk(QAccessible::queryAccessibleInterface(window), inTree, found);
    const QList<QObject*> objects = objectsUnder(root);
    for (QObject* object : objects) {
        if (!isInteractive(object))
            continue;
        QQuickItem* item = standIn(object);
        if (!item || !effectivelyVisible(item) || isDismissArea(item, objects))
            continue;
        if (!inTree.contains(item))
            found.append(describe(item) + QStringLiteral(": not in the accessibility tree"));
        if (!takesTabFocus(item))
            found.append(describe(item) + QStringLiteral(": Tab does not reach it"));
    }
    found.removeDuplicates();
    return found;
}

} // namespace accessibility
