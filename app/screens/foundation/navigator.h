#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <coroutine>

// The window's one stack of screens. The root's StackView mirrors it through the signals below;
// controllers change it only through these operations, so tests can read it without a scene.
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application root owns the navigator")
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)

public:
    enum class Route {
        splashScreen,
        welcomeScreen,
        loginScreen,
        registerScreen,
        connectScreen,
        subscribeScreen,
        proxySubscriptionScreen,
        settingsScreen,
        consoleShell,
    };
    Q_ENUM(Route)

    explicit Navigator(QObject* parent = nullptr);
    ~Navigator() override;

    QList<Route> routes() const;
    int depth() const { return int(m_entries.size()); }

    // Opens `route` on top. The task completes when that page is closed: popped, replaced,
    // cleared away, or the navigator itself ends. Callers check that they still exist after it.
    QCoro::Task<> push(Route route);
    // Opens `route` on top without waiting for it.
    void open(Route route);
    // Opens `route` on top of `from` only while `from` is the top page: a second tap during the
    // slide does not open a second page.
    void openFrom(Route from, Route route);
    // Closes the top page; the first page is never closed this way.
    Q_INVOKABLE void pop();
    // The top page gives way to `route`, which fades in; the old page cannot be returned to.
    void replace(Route route);
    // Every page gives way to `route`, which is then the only one.
    void clearAndPush(Route route);

    // Starts over at the splash screen (a new root view).
    Q_INVOKABLE void restart();

    // The view file of a route.
    static QUrl pageFor(Route route);

signals:
    void pushed(const QUrl& page);
    void popped();
    void replaced(const QUrl& page);
    void cleared(const QUrl& page);
    void stackChanged();

private:
    struct Entry {
        Route route;
        quint64 id;
    };
    struct ClosedAwaiter {
        Navigator* navigator;
        quint64 id;
        bool await_ready() const { return !navigator->isOpen(id); }
        void await_suspend(std::coroutine_handle<> waiter) { navigator->m_waiters.insert(id, waiter); }
        void await_resume() const {}
    };

    quint64 append(Route route);
    bool isOpen(quint64 id) const;
    // Lets the tasks waiting for these pages go on, after the current operation has finished.
    void release(const QList<Entry>& closed);

    QList<Entry> m_entries;
    QHash<quint64, std::coroutine_handle<>> m_waiters;
    quint64 m_nextId = 1;
};
