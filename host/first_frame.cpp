#include "first_frame.h"

#include <QTimer>
#include <memory>

void afterFirstFrame(QQuickWindow* window, QObject* owner, std::function<void()> then,
                     std::chrono::milliseconds unlessDrawnWithin)
{
    auto* fallback = new QTimer(owner);
    fallback->setSingleShot(true);
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    // Whichever comes first; the timer's deletion drops the other's connection.
    auto runOnce = [fallback, pending] {
        if (!*pending)
            return;
        const std::function<void()> work = std::exchange(*pending, {});
        fallback->deleteLater();
        work();
    };
    // Emitted on the render thread; the timer's thread runs the work.
    QObject::connect(window, &QQuickWindow::frameSwapped, fallback, runOnce, Qt::QueuedConnection);
    QObject::connect(fallback, &QTimer::timeout, fallback, runOnce);
    fallback->start(unlessDrawnWithin);
}
