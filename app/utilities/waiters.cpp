#include "utilities/waiters.h"

#include <algorithm>

Waiters::Awaiter::Awaiter(Waiters* owner, std::optional<std::chrono::milliseconds> timeout)
    : m_owner(owner)
    , m_timeout(timeout)
{
}

Waiters::Awaiter::~Awaiter()
{
    // The timer may be the one whose timeout resumed us: it goes once its signal is done.
    if (m_timer) {
        m_timer->stop();
        m_timer.release()->deleteLater();
    }
}

void Waiters::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_handle = handle;
    m_owner->m_waiting.push_back(this);
    if (!m_timeout)
        return;
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        m_owner->forget(this);
        m_handle.resume();
    });
    m_timer->start(*m_timeout);
}

void Waiters::wake(Awaiter* awaiter)
{
    awaiter->m_woken = true;
    if (awaiter->m_timer)
        awaiter->m_timer->stop();
    awaiter->m_handle.resume();
}

void Waiters::forget(Awaiter* awaiter)
{
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), awaiter), m_waiting.end());
}

void Waiters::wakeOne()
{
    if (m_waiting.empty())
        return;
    Awaiter* first = m_waiting.front();
    m_waiting.pop_front();
    wake(first);
}

void Waiters::wakeAll()
{
    std::deque<Awaiter*> waiting;
    waiting.swap(m_waiting);
    for (Awaiter* awaiter : waiting)
        wake(awaiter);
}
