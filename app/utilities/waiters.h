#pragma once

#include <QTimer>
#include <chrono>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

// Coroutines waiting until something happens. A Qt signal awaited through QCoro is delivered
// later through the event queue and may then reach a waiter that has already gone (a second
// emission, or its time-out, came first); here the waiters are resumed at once, in the order
// they began to wait, and nothing is left to arrive afterwards.
class Waiters {
public:
    class Awaiter {
    public:
        Awaiter(Waiters* owner, std::optional<std::chrono::milliseconds> timeout);
        Awaiter(Awaiter&&) = default;
        ~Awaiter();

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle);
        // True when woken, false when the time ran out first.
        bool await_resume() const noexcept { return m_woken; }

    private:
        friend class Waiters;
        Waiters* m_owner;
        std::optional<std::chrono::milliseconds> m_timeout;
        std::coroutine_handle<> m_handle;
        std::unique_ptr<QTimer> m_timer;
        bool m_woken = false;
    };

    Waiters() = default;
    Waiters(const Waiters&) = delete;
    Waiters& operator=(const Waiters&) = delete;
    // Wakes whoever still waits; the owner tells them it is going away.
    ~Waiters() { wakeAll(); }

    Awaiter wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt) { return Awaiter(this, timeout); }
    bool isEmpty() const { return m_waiting.empty(); }
    void wakeOne();
    void wakeAll();

private:
    void wake(Awaiter* awaiter);
    void forget(Awaiter* awaiter);

    std::deque<Awaiter*> m_waiting;
};
