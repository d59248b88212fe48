#pragma once

// Runs a task to its end and keeps its value or its exception (QCoro::waitFor would never
// return from a task that raises once it has suspended).

#include "utilities/launch.h"

#include <QCoroTask>
#include <QTest>
#include <exception>
#include <memory>
#include <optional>

template <typename T> struct TaskOutcome {
    bool finished = false;
    std::optional<T> value;
    std::exception_ptr error;

    // The exception as E, or none when the task ended otherwise.
    template <typename E> std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

struct Nothing {};

// Starts the task; the outcome fills in when it ends.
template <typename T> std::shared_ptr<TaskOutcome<T>> started(QCoro::Task<T> task)
{
    // Shared, so a task that outlives the test's wait writes into something that still exists.
    const auto outcome = std::make_shared<TaskOutcome<T>>();
    launch([](QCoro::Task<T> running, std::shared_ptr<TaskOutcome<T>> out) -> QCoro::Task<> {
        try {
            out->value = co_await std::move(running);
        } catch (...) {
            out->error = std::current_exception();
        }
        out->finished = true;
    }(std::move(task), outcome));
    return outcome;
}

inline std::shared_ptr<TaskOutcome<Nothing>> started(QCoro::Task<> task)
{
    return started([](QCoro::Task<> running) -> QCoro::Task<Nothing> {
        co_await std::move(running);
        co_return Nothing{};
    }(std::move(task)));
}

// Starts the task and waits for its end (at most `timeoutMs`).
template <typename T> TaskOutcome<T> outcomeOf(QCoro::Task<T> task, int timeoutMs = 15000)
{
    const auto outcome = started(std::move(task));
    // A task still running at the end is seen by the caller as not finished.
    const bool ended = QTest::qWaitFor([&outcome] { return outcome->finished; }, timeoutMs);
    Q_UNUSED(ended)
    return *outcome;
}

inline TaskOutcome<Nothing> outcomeOf(QCoro::Task<> task, int timeoutMs = 15000)
{
    const auto outcome = started(std::move(task));
    // A task still running at the end is seen by the caller as not finished.
    const bool ended = QTest::qWaitFor([&outcome] { return outcome->finished; }, timeoutMs);
    Q_UNUSED(ended)
    return *outcome;
}
