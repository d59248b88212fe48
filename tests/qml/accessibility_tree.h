#pragma once

#include "scene_helpers.h"

#include <QAccessible>
#include <QHash>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

// What a screen reader is given of a window, checked the way a person using one meets it:
// every node it reads has a role and a name; every control a person can use, with the pointer
// or the keyboard, is in the tree and takes the focus from Tab; decorations stay out; every text
// a person sees is read too.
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

// What a screen reader meets of one object: its role, and the name and description it reads out.
struct Read {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
};

inline void walk(QAccessibleInterface* node, QHash<const QObject*, Read>& seen, QStringList& faults)
{
    if (!node || !node->isValid())
        return;
    if (const QObject* object = node->object()) {
        const QAccessible::Role role = node->role();
        seen.insert(object, Read{role, node->text(QAccessible::Name), node->text(QAccessible::Description)});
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
    QHash<const QObject*, Read> inTree;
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

// Whether `item` declares `Accessible.ignored: true` (the attached object is its child).
inline bool declaredIgnored(const QQuickItem* item)
{
    for (const QObject* child : item->children())
        if (child->inherits("QQuickAccessibleAttached"))
            return child->property("ignored").toBool();
    return false;
}

// Shown to the eye in `window`: in its scene (a replaced default of a control is not), visible,
// and neither it nor an item around it fully transparent.
inline bool shown(const QQuickItem* item, const QQuickWindow* window)
{
    if (item->window() != window || !item->isVisible())
        return false;
    for (const QQuickItem* outer = item; outer; outer = outer->parentItem())
        if (outer->opacity() <= 0)
            return false;
    return true;
}

// The texts under `root` a person sees but a screen reader never reads: a shown text is read
// when it is in the tree itself, or is part of the name or description of an item around it
// that is (a button's label, a menu entry's subtitle); a decoration says so with
// Accessible.ignored. Each with what it shows.
inline QStringList unreadTexts(QQuickWindow* window, QObject* root)
{
    QHash<const QObject*, Read> inTree;
    QStringList treeFaults;
    walk(QAccessible::queryAccessibleInterface(window), inTree, treeFaults);
    QStringList unread;
    for (QObject* object : objectsUnder(root)) {
        auto* text = object->inherits("QQuickText") ? qobject_cast<QQuickItem*>(object) : nullptr;
        if (!text)
            continue;
        const QString shownText = text->property("text").toString().trimmed();
        if (shownText.isEmpty() || !shown(text, window) || inTree.contains(text) || declaredIgnored(text))
            continue;
        bool readWithAnother = false;
        for (const QQuickItem* outer = text->parentItem(); outer && !readWithAnother; outer = outer->parentItem()) {
            const auto read = inTree.constFind(outer);
            readWithAnother = read != inTree.cend() && !isContainer(read->role) &&
                              (read->name.contains(shownText) || read->description.contains(shownText));
        }
        if (!readWithAnother)
            unread.append(describe(text) + QStringLiteral(" \"%1\": not read").arg(shownText.simplified()));
    }
    unread.removeDuplicates();
    return unread;
}

} // namespace accessibility
