/*
 * Starts coroutines with launch(), which does not wait for them, and lets the event loop inside
 * QTRY_VERIFY carry them to their end. A task that throws must leave a log line, and
 * withDeadline() must give the value in time or an empty optional.
 */
#include "support/log_capture.h"
#include "utilities/deadline.h"
#include "utilities/launch.h"

#include <QCoroTimer>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
QCoro::Task<int> failLater()
{
    QTimer timer;
    timer.start(5ms);
    co_await timer;
    throw std::runtime_error("the backend vanished");
}

QCoro::Task<int> answerAfter(std::chrono::milliseconds delay, int value)
{
    QTimer timer;
    timer.start(delay);
    co_await timer;
    co_return value;
}
} // namespace

class TestLaunch : public QObject {
    Q_OBJECT
private slots:
    void exceptionOfLaunchedTaskIsLogged()
    {
        LogCapture log;
        launch(failLater());
        QTRY_VERIFY(log.contains(u"launch: a task ended with an uncaught exception — the backend vanished"_s));
    }

    void deadlineGivesTheValueWhenInTime()
    {
        bool done = false;
        std::optional<int> result;
        // The pointers are parameters because those are copied into the coroutine frame; captures
        // would die with the temporary lambda.
        launch([](bool* finished, std::optional<int>* out) -> QCoro::Task<> {
            *out = co_await withDeadline(answerAfter(5ms, 7), 2s);
            *finished = true;
        }(&done, &result));
        QTRY_VERIFY(done);
        QCOMPARE(result, std::optional<int>(7));
    }

    void deadlineGivesNothingWhenLate()
    {
        bool done = false;
        // Starts filled, so only the coroutine can have emptied it.
        std::optional<int> result = 1;
        launch([](bool* finished, std::optional<int>* out) -> QCoro::Task<> {
            *out = co_await withDeadline(answerAfter(400ms, 7), 20ms);
            *finished = true;
        }(&done, &result));
        // 300 ms lies between the 20 ms deadline and the 400 ms answer, so waiting for the answer
        // fails.
        QTRY_VERIFY_WITH_TIMEOUT(done, 300);
        QVERIFY(!result.has_value());
        QTest::qWait(500); // the late answer must land harmlessly
    }
};

QTEST_GUILESS_MAIN(TestLaunch)
#include "test_launch.moc"
