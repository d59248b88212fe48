#pragma once

#include <QObject>

// Return and Enter press the focused button as Space does. The toolkit's buttons answer only
// Space on this desktop, yet people press Enter on a focused button and expect it to act.
// Text fields, lists and other controls keep their own Return.
class KeyboardActivation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
