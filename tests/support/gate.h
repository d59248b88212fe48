#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

// Holds the fakes' answers while closed, so a test can act while a call is under way. One class
// for every fake: two of the same name in one test program were two layouts under one symbol.
class Gate : public QObject {
    Q_OBJECT
public:
    void hold() { m_held = true; }
    void release()
    {
        m_held = false;
        emit released();
    }
    // Returns at once while open; while held, once released.
    QCoro::Task<> pass()
    {
        if (m_held)
            co_await qCoro(this, &Gate::released);
    }

signals:
    void released();

private:
    bool m_held = false;
};
