/*
 * Gives the backend tests a client with short waits, the JSON fixtures from disk and a comparison
 * that names the first difference. A test passes fastOptions() to initializedClient(), makes its
 * calls, and hands an answer with the fixture's body to differenceTo(), which returns an empty
 * string when they agree.
 */
#pragma once

#include "control_plane_process.h"
#include "services/backend/backend_client.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <memory>

namespace backend_test {

using namespace std::chrono_literals;

inline const QString demoEmail = QStringLiteral("demo@tolvarin.test");
inline const QString demoPassword = QStringLiteral("demo-pass-2026");
inline const QString freeEmail = QStringLiteral("free@tolvarin.test");
inline const QString freePassword = QStringLiteral("free-pass-2026");

// The real algorithms with millisecond waits.
inline BackendOptions fastOptions(const QString& fallbackDirectory)
{
    // The three retry delays add up to 10 + 20 + 40 = 70 ms, long enough to be measured by a test.
    BackendOptions options;
    options.retryDelays = {10ms, 20ms, 40ms};
    options.defaultDeadline = 5s;
    options.signOutDeadline = 2s;
    options.refreshRetryDelay = 150ms;
    options.fallbackDirectory = fallbackDirectory;
    options.recoveryRedirect = QStringLiteral("http://127.0.0.1:8787/auth");
    return options;
}

inline std::unique_ptr<BackendClient> initializedClient(const BackendOptions& options, const QString& baseUrl,
                                                        const QString& publicKey)
{
    auto client = std::make_unique<BackendClient>(options);
    // waitFor runs a nested event loop, so initialize() has ended by the time the client is
    // returned.
    QCoro::waitFor(client->initialize(baseUrl, publicKey));
    return client;
}

inline QJsonObject fixture(const QString& name)
{
    QFile file(QStringLiteral(TOLVARIN_FIXTURES_DIR "/") + name);
    // An unreadable file gives an empty object, as does one whose top level is no JSON object;
    // callers use isEmpty() to notice a missing fixture.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The comparison of the fixtures: keys named in `ignore` (at any depth) must be present with a
// value of the same JSON type (null matches anything); everything else must be equal,
// including the keys of every object. Answers where they differ, or nothing.
inline QString differenceTo(const QJsonValue& actual, const QJsonValue& expected, const QSet<QString>& ignore,
                            const QString& where = QStringLiteral("$"))
{
    if (expected.isObject()) {
        if (!actual.isObject())
            return where + QStringLiteral(": not an object");
        const QJsonObject a = actual.toObject();
        const QJsonObject e = expected.toObject();
        const QStringList actualKeys = a.keys();
        const QStringList expectedKeys = e.keys();
        // Comparing the whole key lists catches extra keys as well as missing ones, and lets the
        // loop below read each key from both objects.
        if (actualKeys != expectedKeys) // both sorted
            return where + QStringLiteral(": keys ") + actualKeys.join(u',') + QStringLiteral(" instead of ") +
                   expectedKeys.join(u',');
        for (const QString& key : e.keys()) {
            const QString at = where + u'.' + key;
            if (ignore.contains(key)) {
                // With `id` ignored, "a" against "b" passes, "a" against 7 fails, and null on
                // either side passes. What lies below an ignored key is not visited.
                if (!e.value(key).isNull() && !a.value(key).isNull() && a.value(key).type() != e.value(key).type())
                    return at + QStringLiteral(": another JSON type");
                continue;
            }
            // The path travels with the recursion, so a wrong price in the second element of a
            // list is reported at "$[1].price".
            const QString difference = differenceTo(a.value(key), e.value(key), ignore, at);
            if (!difference.isEmpty())
                return difference;
        }
        return {};
    }
    if (expected.isArray()) {
        // The length is checked first so that at(i) stays in range for both arrays; elements are
        // compared index by index, so their order counts.
        if (!actual.isArray() || actual.toArray().size() != expected.toArray().size())
            return where + QStringLiteral(": not an array of %1").arg(expected.toArray().size());
        for (qsizetype i = 0; i < expected.toArray().size(); ++i) {
            const QString difference = differenceTo(actual.toArray().at(i), expected.toArray().at(i), ignore,
                                                    where + QStringLiteral("[%1]").arg(i));
            if (!difference.isEmpty())
                return difference;
        }
        return {};
    }
    // Each value is wrapped in an array because a QJsonDocument holds only an array or an object.
    // A 3 where 4 was expected therefore reads "$.n: [3] instead of [4]".
    if (actual != expected)
        return where + QStringLiteral(": ") +
               QString::fromUtf8(QJsonDocument(QJsonArray{actual}).toJson(QJsonDocument::Compact)) +
               QStringLiteral(" instead of ") +
               QString::fromUtf8(QJsonDocument(QJsonArray{expected}).toJson(QJsonDocument::Compact));
    return {};
}

} // namespace backend_test
