#pragma once

#include <QQuickWindow>
#include <chrono>
#include <functional>

// Calls `then` once, on the window's thread, after the window's first frame is on screen, or
// after `unlessDrawnWithin` if it is not drawn by then (a display that shows nothing), so that
// what the first frame does not need never delays it and still runs when nothing is drawn. It
// waits as a child of `owner`, so it still runs if the window goes before it is drawn.
void afterFirstFrame(QQuickWindow* window, QObject* owner, std::function<void()> then,
                     std::chrono::milliseconds unlessDrawnWithin);
