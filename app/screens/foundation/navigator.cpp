/*
 * Keeps the stack of open screens as a list of route and id pairs and announces each change by
 * signals. An operation changes m_entries first, then emits its own signal and stackChanged; those
 * that close pages end by handing the closed entries to release(). A task in push() waits with its
 * coroutine handle stored in m_waiters under the id of its page. release() takes the handle out by
 * that id and queues its resumption on the event loop, while the destructor resumes what is left
 * directly.
 */
#include "screens/foundation/navigator.h"

#include <QCoreApplication>
#include <QMetaObject>

using namespace Qt::StringLiterals;

Navigator::Navigator(QObject* parent)
    : QObject(parent)
{
}

Navigator::~Navigator()
{
    // Nobody is left to close these pages: their waiters go on now, and find their screens gone.
    const auto waiters = std::exchange(m_waiters, {});
    m_entries.clear();
    for (const auto& waiter : waiters)
        waiter.resume();
}

QList<Navigator::Route> Navigator::routes() const
{
    QList<Route> result;
    for (const Entry& entry : m_entries)
        result.append(entry.route);
    return result;
}

QCoro::Task<> Navigator::push(Route route)
{
    // The id is taken before the signals go out: if a slot closes the page at once, ClosedAwaiter
    // finds the id gone and the task goes on without suspending.
    const quint64 id = append(route);
    emit pushed(pageFor(route));
    emit stackChanged();
    co_await ClosedAwaiter{this, id};
}

void Navigator::open(Route route)
{
    append(route);
    emit pushed(pageFor(route));
    emit stackChanged();
}

void Navigator::openFrom(Route from, Route route)
{
    if (!m_entries.isEmpty() && m_entries.constLast().route == from)
        open(route);
}

void Navigator::pop()
{
    // With two pages one is closed and the first remains; with one or none nothing changes and no
    // signal is sent.
    if (m_entries.size() < 2)
        return;
    const Entry closed = m_entries.takeLast();
    emit popped();
    emit stackChanged();
    release({closed});
}

void Navigator::replace(Route route)
{
    // On an empty stack this list stays empty, and `route` simply becomes the first page.
    QList<Entry> closed;
    if (!m_entries.isEmpty())
        closed.append(m_entries.takeLast());
    append(route);
    emit replaced(pageFor(route));
    emit stackChanged();
    release(closed);
}

void Navigator::clearAndPush(Route route)
{
    const QList<Entry> closed = std::exchange(m_entries, {});
    append(route);
    emit cleared(pageFor(route));
    emit stackChanged();
    release(closed);
}

void Navigator::restart()
{
    clearAndPush(Route::splashScreen);
}

QUrl Navigator::pageFor(Route route)
{
    switch (route) {
    case Route::splashScreen:
        return QUrl(u"qrc:/Tolvarin/screens/splash/SplashScreen.qml"_s);
    case Route::welcomeScreen:
        return QUrl(u"qrc:/Tolvarin/screens/welcome/WelcomeScreen.qml"_s);
    case Route::loginScreen:
        return QUrl(u"qrc:/Tolvarin/screens/login/LoginScreen.qml"_s);
    case Route::registerScreen:
        return QUrl(u"qrc:/Tolvarin/screens/register/RegisterScreen.qml"_s);
    case Route::connectScreen:
        return QUrl(u"qrc:/Tolvarin/screens/connect/ConnectScreen.qml"_s);
    case Route::subscribeScreen:
        return QUrl(u"qrc:/Tolvarin/screens/subscribe/SubscribeScreen.qml"_s);
    case Route::proxySubscriptionScreen:
        return QUrl(u"qrc:/Tolvarin/screens/proxy/ProxySubscriptionScreen.qml"_s);
    case Route::settingsScreen:
        return QUrl(u"qrc:/Tolvarin/screens/settings/SettingsScreen.qml"_s);
    case Route::consoleShell:
        return QUrl(u"qrc:/Tolvarin/screens/console/ConsoleShell.qml"_s);
    }
    return {};
}

quint64 Navigator::append(Route route)
{
    // Ids count up from 1 and are not handed out twice, so waiters stay distinct even when the
    // same route is on the stack more than once.
    const quint64 id = m_nextId++;
    m_entries.append({route, id});
    return id;
}

bool Navigator::isOpen(quint64 id) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [id](const Entry& entry) { return entry.id == id; });
}

void Navigator::release(const QList<Entry>& closed)
{
    for (const Entry& entry : closed) {
        // take() removes the handle as it reads it, so a waiter is resumed only once. Pages opened
        // through open() have none and yield a null handle.
        const auto waiter = m_waiters.take(entry.id);
        if (!waiter)
            continue;
        // Not from inside the operation that closed the page: the stack is settled first.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}
