#pragma once

#include "launch.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

namespace deadline_detail {
class Settled : public QObject {
    Q_OBJECT
signals:
    void settled();
};
} // namespace deadline_detail

// Waits for a task at most `deadline`; nothing when it did not finish in time. The task
// itself runs on to its end (its result is then dropped), since QCoro cannot cancel it.
template <typename T>
QCoro::Task<std::optional<T>> withDeadline(QCoro::Task<T> task, std::chrono::milliseconds deadline)
{
    struct State {
        deadline_detail::Settled signal;
        std::optional<T> value;
    };
    auto state = std::make_shared<State>();
    launch([](QCoro::Task<T> running, std::shared_ptr<State> shared) -> QCoro::Task<> {
        shared->value = co_await std::move(running);
        emit shared->signal.settled();
    }(std::move(task), state));
    if (!state->value)
        co_await qCoro(&state->signal, &deadline_detail::Settled::settled, deadline);
    co_return state->value;
}
