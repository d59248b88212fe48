// The reconnect policy: plans after drops and network restores, and the delays.
#include "vpn/vpn_reconnect_policy.h"

#include <QTest>
#include <climits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The policy only answers with plans and starts no timer, so the tests call it directly, compare
// delays as values and need no waiting.
class TestVpnReconnectPolicy : public QObject {
    Q_OBJECT
private slots:
    // Steps: connect, disconnect, drop (network up, disconnected), dropError, dropOffline,
    // dropConnected (a drop into a stage that is not a drop stage), restored, stayedUp (connected
    // for freshCountAfter). Each step that
    // plans gives one line; the last line is the state left behind.
    void plans_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");

        // Until a connect is requested the policy is inactive, so a drop and a restored network
        // both give up and nothing is counted.
        QTest::newRow("fresh policy gives up")
            << QStringList{u"drop"_s, u"restored"_s}
            << QStringList{u"ReconnectPlan(giveUp, delay=0s, attempt=0)"_s,
                           u"ReconnectPlan(giveUp, delay=0s, attempt=0)"_s, u"attempts=0 active=false"_s};
        // The delay doubles from 1 s to 16 s over five retries, and a drop into the error stage
        // counts like any other. The sixth drop reports exhausted once and makes the policy
        // inactive, so whatever follows gives up. The count stays at 5.
        QTest::newRow("five retries, exhausted, then giveUp")
            << QStringList{u"connect"_s, u"drop"_s, u"dropError"_s, u"drop"_s,    u"drop"_s,
                           u"drop"_s,    u"drop"_s, u"drop"_s,      u"restored"_s}
            << QStringList{u"ReconnectPlan(retry, delay=1s, attempt=1)"_s,
                           u"ReconnectPlan(retry, delay=2s, attempt=2)"_s,
                           u"ReconnectPlan(retry, delay=4s, attempt=3)"_s,
                           u"ReconnectPlan(retry, delay=8s, attempt=4)"_s,
                           u"ReconnectPlan(retry, delay=16s, attempt=5)"_s,
                           u"ReconnectPlan(exhausted, delay=0s, attempt=0)"_s,
                           u"ReconnectPlan(giveUp, delay=0s, attempt=0)"_s,
                           u"ReconnectPlan(giveUp, delay=0s, attempt=0)"_s,
                           u"attempts=5 active=false"_s};
        // Waiting names the attempt to come without using it up, so two offline drops in a row
        // both say 1. The restored network then counts that attempt and retries with no delay.
        QTest::newRow("offline drop waits, restore retries at once")
            << QStringList{u"connect"_s, u"dropOffline"_s, u"dropOffline"_s, u"restored"_s}
            << QStringList{u"ReconnectPlan(waitForNetwork, delay=0s, attempt=1)"_s,
                           u"ReconnectPlan(waitForNetwork, delay=0s, attempt=1)"_s,
                           u"ReconnectPlan(retry, delay=0s, attempt=1)"_s, u"attempts=1 active=true"_s};
        // Two retries are counted, so the wait names attempt 3 while the state left behind still
        // says 2.
        QTest::newRow("offline drop after two retries names attempt 3")
            << QStringList{u"connect"_s, u"drop"_s, u"drop"_s, u"dropOffline"_s}
            << QStringList{u"ReconnectPlan(retry, delay=1s, attempt=1)"_s,
                           u"ReconnectPlan(retry, delay=2s, attempt=2)"_s,
                           u"ReconnectPlan(waitForNetwork, delay=0s, attempt=3)"_s, u"attempts=2 active=true"_s};
        // A restored network uses up an attempt even with no drop before it. Its retries have no
        // delay, but the sixth one is exhausted just as a sixth drop would be.
        QTest::newRow("restores count toward the limit")
            << QStringList{u"connect"_s,  u"restored"_s, u"restored"_s, u"restored"_s,
                           u"restored"_s, u"restored"_s, u"restored"_s, u"drop"_s}
            << QStringList{
                   u"ReconnectPlan(retry, delay=0s, attempt=1)"_s,  u"ReconnectPlan(retry, delay=0s, attempt=2)"_s,
                   u"ReconnectPlan(retry, delay=0s, attempt=3)"_s,  u"ReconnectPlan(retry, delay=0s, attempt=4)"_s,
                   u"ReconnectPlan(retry, delay=0s, attempt=5)"_s,  u"ReconnectPlan(exhausted, delay=0s, attempt=0)"_s,
                   u"ReconnectPlan(giveUp, delay=0s, attempt=0)"_s, u"attempts=5 active=false"_s};
        // A drop reported with the connected stage gives up and makes the policy inactive. The
        // genuine drop after it therefore gives up too, and the count stays at 1.
        QTest::newRow("a drop into connected deactivates")
            << QStringList{u"connect"_s, u"drop"_s, u"dropConnected"_s, u"drop"_s}
            << QStringList{u"ReconnectPlan(retry, delay=1s, attempt=1)"_s,
                           u"ReconnectPlan(giveUp, delay=0s, attempt=0)"_s,
                           u"ReconnectPlan(giveUp, delay=0s, attempt=0)"_s, u"attempts=1 active=false"_s};
        // All five retries are used, so another drop would be exhausted. Staying up sets the count
        // back while the policy is still active, and the next drop is attempt 1 with 1 s again.
        QTest::newRow("staying up starts a fresh count")
            << QStringList{u"connect"_s, u"drop"_s,     u"drop"_s, u"drop"_s, u"drop"_s,
                           u"drop"_s,    u"stayedUp"_s, u"drop"_s, u"drop"_s}
            << QStringList{
                   u"ReconnectPlan(retry, delay=1s, attempt=1)"_s,  u"ReconnectPlan(retry, delay=2s, attempt=2)"_s,
                   u"ReconnectPlan(retry, delay=4s, attempt=3)"_s,  u"ReconnectPlan(retry, delay=8s, attempt=4)"_s,
                   u"ReconnectPlan(retry, delay=16s, attempt=5)"_s, u"ReconnectPlan(retry, delay=1s, attempt=1)"_s,
                   u"ReconnectPlan(retry, delay=2s, attempt=2)"_s,  u"attempts=2 active=true"_s};
        // Staying up clears the count, hence attempts=0 and not 5, but it must not make an
        // exhausted policy active again. Only then does the last drop still give up.
        QTest::newRow("staying up after giving up starts nothing")
            << QStringList{u"connect"_s,  u"restored"_s, u"restored"_s, u"restored"_s, u"restored"_s,
                           u"restored"_s, u"drop"_s,     u"stayedUp"_s, u"drop"_s}
            << QStringList{
                   u"ReconnectPlan(retry, delay=0s, attempt=1)"_s,  u"ReconnectPlan(retry, delay=0s, attempt=2)"_s,
                   u"ReconnectPlan(retry, delay=0s, attempt=3)"_s,  u"ReconnectPlan(retry, delay=0s, attempt=4)"_s,
                   u"ReconnectPlan(retry, delay=0s, attempt=5)"_s,  u"ReconnectPlan(exhausted, delay=0s, attempt=0)"_s,
                   u"ReconnectPlan(giveUp, delay=0s, attempt=0)"_s, u"attempts=0 active=false"_s};
        // After the user's disconnect a drop must not bring the tunnel back. The connect that
        // follows makes the policy active, and the next drop is attempt 1 again and not attempt 3.
        QTest::newRow("disconnect resets, connect starts over")
            << QStringList{u"connect"_s, u"drop"_s, u"drop"_s, u"disconnect"_s, u"drop"_s, u"connect"_s, u"drop"_s}
            << QStringList{u"ReconnectPlan(retry, delay=1s, attempt=1)"_s,
                           u"ReconnectPlan(retry, delay=2s, attempt=2)"_s,
                           u"ReconnectPlan(giveUp, delay=0s, attempt=0)"_s,
                           u"ReconnectPlan(retry, delay=1s, attempt=1)"_s, u"attempts=1 active=true"_s};
    }
    void plans()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        // One policy lives through all the steps of a row, since each plan depends on the count
        // and the active flag left by the steps before it.
        VpnReconnectPolicy policy;
        QStringList seen;
        for (const QString& step : steps) {
            // Connect, disconnect and stayedUp return no plan and add nothing to seen. A step name
            // that is not known fails the row, so a typing mistake cannot pass as a step without a
            // plan.
            if (step == u"connect")
                policy.onConnectRequested();
            else if (step == u"disconnect")
                policy.onUserDisconnect();
            else if (step == u"drop")
                seen << policy.planAfterDrop(true, VPNStage::disconnected).toString();
            else if (step == u"dropError")
                seen << policy.planAfterDrop(true, VPNStage::error).toString();
            else if (step == u"dropOffline")
                seen << policy.planAfterDrop(false, VPNStage::disconnected).toString();
            else if (step == u"dropConnected")
                seen << policy.planAfterDrop(true, VPNStage::connected).toString();
            else if (step == u"stayedUp")
                policy.onStayedConnected();
            else if (step == u"restored")
                seen << policy.planAfterNetworkRestored().toString();
            else
                QFAIL(qPrintable(u"unknown step "_s + step));
        }
        // The plans do not show this state: giveUp and exhausted carry attempt=0 even when five
        // attempts are still counted.
        seen << u"attempts=%1 active=%2"_s.arg(policy.attempts()).arg(policy.active() ? u"true"_s : u"false"_s);
        QCOMPARE(seen, expected);
    }

    // From attempt 1 the delay is one second doubled for each further attempt, up to a bound of 30
    // s.
    void delays_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<qint64>("milliseconds");
        // Zero and negative attempts mean no delay and must not reach the doubling.
        QTest::newRow("below 1") << -3 << qint64(0);
        QTest::newRow("0") << 0 << qint64(0);
        QTest::newRow("1") << 1 << qint64(1000);
        QTest::newRow("2") << 2 << qint64(2000);
        QTest::newRow("3") << 3 << qint64(4000);
        QTest::newRow("4") << 4 << qint64(8000);
        QTest::newRow("5") << 5 << qint64(16000);
        // Five doublings would give 32 s, so this is the first attempt that the bound cuts.
        QTest::newRow("6 reaches the bound") << 6 << qint64(30000);
        QTest::newRow("7") << 7 << qint64(30000);
        // 63 doublings of 1000 ms do not fit in 64 bits. The bound has to hold before the
        // arithmetic overflows.
        QTest::newRow("64 does not overflow") << 64 << qint64(30000);
        QTest::newRow("INT_MAX") << INT_MAX << qint64(30000);
    }
    void delays()
    {
        QFETCH(int, attempt);
        QFETCH(qint64, milliseconds);
        // delayFor() depends on its argument and not on the state, so a new policy without a
        // connect will do. count() gives a bare number, which matches the table only while the
        // delay is in milliseconds.
        QCOMPARE(VpnReconnectPolicy().delayFor(attempt).count(), milliseconds);
    }

    void injectedDelaysKeepTheirShape()
    {
        // The values are the number of retries, the first delay and the longest delay.
        VpnReconnectPolicy policy({3, 10ms, 25ms});
        QCOMPARE(policy.delayFor(1), 10ms);
        QCOMPARE(policy.delayFor(2), 20ms);
        // Doubling 20 ms gives 40 ms, which the injected bound cuts to 25 ms.
        QCOMPARE(policy.delayFor(3), 25ms);
        // The calls to delayFor() use up no attempts, but without this connect the first drop
        // would give up.
        policy.onConnectRequested();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(toString(policy.planAfterDrop(true, VPNStage::error).decision), u"retry"_s);
        // The fourth drop is exhausted, so the injected limit of 3 is in force and not the default
        // of 5.
        QCOMPARE(toString(policy.planAfterDrop(true, VPNStage::error).decision), u"exhausted"_s);
    }
};

QTEST_GUILESS_MAIN(TestVpnReconnectPolicy)
#include "test_vpn_reconnect_policy.moc"
