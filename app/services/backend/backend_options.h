#pragma once

#include <QList>
#include <QString>
#include <chrono>

// Durations and places of the backend client; tests shorten the durations to milliseconds.
struct BackendOptions {
    // Whole-call deadline of every call whose caller names none.
    std::chrono::milliseconds defaultDeadline{15000};
    std::chrono::milliseconds signOutDeadline{5000};
    // Waits before the retries of GET and HEAD; one retry per entry.
    QList<std::chrono::milliseconds> retryDelays{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
                                                 std::chrono::milliseconds(4000)};
    // A session whose access token has less than this left is refreshed before use.
    std::chrono::milliseconds refreshMargin{60000};
    // After a refresh that failed for lack of network, a time-out, 429 or 5xx.
    std::chrono::milliseconds refreshRetryDelay{30000};
    // A refresh whose answer never arrived is sent once more at once while the service still
    // accepts the spent token (its reuse interval); each attempt gets half of it as deadline.
    std::chrono::milliseconds refreshReuseInterval{10000};
    // Answers larger than this are aborted unread.
    qint64 maxAnswerBytes = 8 * 1024 * 1024;
    // Where the session is kept when the secure store does not answer; empty means the
    // application's data directory.
    QString fallbackDirectory;
    // The page a recovery mail leads to; empty means the download site's "/auth" page.
    QString recoveryRedirect;
};
