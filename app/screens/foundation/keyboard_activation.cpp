#include "screens/foundation/keyboard_activation.h"

#include <QCoreApplication>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

bool KeyboardActivation::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        !watched->inherits("QQuickAbstractButton"))
        return false;
    // Space with the same modifiers and repeat, so the button's own rules (pressed look,
    // auto-repeat, a click on release) apply unchanged.
    QKeyEvent space(type, Qt::Key_Space, key->modifiers() & ~Qt::KeypadModifier, u" "_s, key->isAutoRepeat(),
                    ushort(key->count()));
    QCoreApplication::sendEvent(watched, &space);
    event->setAccepted(space.isAccepted());
    return space.isAccepted();
}
