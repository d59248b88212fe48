#pragma once

#include "utilities/launch.h"

#include <QCoroTask>
#include <optional>

// Starts a task and stores its result when it ends; tests then wait with QTRY_*.
template <typename T> void collectInto(QCoro::Task<T> task, std::optional<T>* result)
{
    launch([](QCoro::Task<T> running, std::optional<T>* out) -> QCoro::Task<> {
        *out = co_await std::move(running);
    }(std::move(task), result));
}

// Starts a task without a result and raises `*done` when it ends.
inline void collectInto(QCoro::Task<> task, bool* done)
{
    launch([](QCoro::Task<> running, bool* finished) -> QCoro::Task<> {
        co_await std::move(running);
        *finished = true;
    }(std::move(task), done));
}
