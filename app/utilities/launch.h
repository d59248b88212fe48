#pragma once

#include <QCoroTask>
#include <exception>

namespace launch_detail {
void logUncaught(const char* what);
}

// Runs a task to its end without an awaiter. A discarded QCoro task swallows its exception,
// so every fire-and-forget task goes through here and an uncaught exception is logged.
template <typename T> void launch(QCoro::Task<T> task)
{
    [](QCoro::Task<T> running) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (const std::exception& e) {
            launch_detail::logUncaught(e.what());
        } catch (...) {
            launch_detail::logUncaught("an exception that is not a std::exception");
        }
    }(std::move(task));
}
