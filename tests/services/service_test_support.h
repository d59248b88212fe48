#pragma once

// What the service tests share: a control plane per test program, a fresh platform and an
// initialised backend client per test, and waiting for a task's result.

#include "backend_test_support.h"
#include "control_plane_process.h"
#include "platform/platform.h"
#include "support/fake_platform.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace service_test {

using namespace backend_test;
using namespace std::chrono_literals;

template <typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

// A platform of fakes; the secure store and preferences the backend client keeps its session in.
struct FakeMachine {
    FakeSecureStore* secure = nullptr;
    FakeClock* clock = nullptr; // only with a fake clock

    explicit FakeMachine(bool fakeClock = false)
    {
        Platform::reset();
        Platform::setSecureStoreDeadline(500ms);
        auto store = std::make_unique<FakeSecureStore>();
        secure = store.get();
        Platform::registerSecureStore(std::move(store));
        Platform::registerPreferencesStore(std::make_unique<FakePreferencesStore>());
        if (fakeClock) {
            auto fake = std::make_unique<FakeClock>();
            // Whole seconds, as the service's texts give them.
            fake->current = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
            clock = fake.get();
            Platform::registerClock(std::move(fake));
        }
    }
    ~FakeMachine() { Platform::reset(); }
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;
};

// The body the control plane recorded for the last request to `route`.
inline QJsonObject lastBodyTo(ControlPlaneProcess& server, const QString& route)
{
    const QJsonArray requests = server.requestsTo(route);
    return requests.isEmpty() ? QJsonObject() : requests.last().toObject().value(QStringLiteral("body")).toObject();
}

// The decoded query of the last request to `route` ("select" -> "*", "user_id" -> "eq.…"),
// of any method or of `method` only.
inline QMap<QString, QString> lastQueryTo(ControlPlaneProcess& server, const QString& route, const QString& method = {})
{
    QJsonArray requests;
    for (const QJsonValue& request : server.requestsTo(route)) {
        if (method.isEmpty() || request.toObject().value(QStringLiteral("method")).toString() == method)
            requests.append(request);
    }
    QMap<QString, QString> parameters;
    if (requests.isEmpty())
        return parameters;
    const QString query = requests.last().toObject().value(QStringLiteral("query")).toString();
    for (const QString& pair : query.split(u'&', Qt::SkipEmptyParts))
        parameters.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    return parameters;
}

// Starts the control plane once for the test program; fails the test when it does not start.
inline bool started(const std::unique_ptr<ControlPlaneProcess>& server)
{
    if (server->origin().isEmpty()) {
        qWarning("the control plane did not start: %s", qPrintable(server->failure()));
        return false;
    }
    return !server->publicKey().isEmpty();
}

inline bool signIn(BackendClient& client, const QString& email, const QString& password)
{
    return await(client.signInWithPassword(email, password)).ok();
}

} // namespace service_test
