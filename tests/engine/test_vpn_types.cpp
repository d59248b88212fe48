#include "vpn/engine/vpn_engine.h"
#include "vpn/engine/vpn_engine_dispatch.h"
#include "vpn/engine/vpn_types.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(VPNStage)

class TestVpnTypes : public QObject {
    Q_OBJECT
private slots:
    void stagesKeepTheirOrderAndNames()
    {
        const QStringList names = {u"prepare"_s,   u"authorizing"_s,   u"connecting"_s,   u"authenticating"_s,
                                   u"connected"_s, u"disconnecting"_s, u"disconnected"_s, u"denied"_s,
                                   u"error"_s,     u"unknown"_s,       u"reconnecting"_s};
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(toString(static_cast<VPNStage>(i)), names.at(i));
    }

    void groups_data()
    {
        QTest::addColumn<VPNStage>("stage");
        QTest::addColumn<bool>("inProgress");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("drop");
        QTest::newRow("prepare") << VPNStage::prepare << false << true << false;
        QTest::newRow("authorizing") << VPNStage::authorizing << true << true << false;
        QTest::newRow("connecting") << VPNStage::connecting << true << true << false;
        QTest::newRow("authenticating") << VPNStage::authenticating << true << true << false;
        QTest::newRow("connected") << VPNStage::connected << false << true << false;
        QTest::newRow("disconnecting") << VPNStage::disconnecting << true << false << false;
        QTest::newRow("disconnected") << VPNStage::disconnected << false << false << true;
        QTest::newRow("denied") << VPNStage::denied << false << false << false;
        QTest::newRow("error") << VPNStage::error << false << false << true;
        QTest::newRow("unknown") << VPNStage::unknown << false << false << false;
        // Not in progress, so a tap stops it; a drop from it counts.
        QTest::newRow("reconnecting") << VPNStage::reconnecting << false << true << false;
    }

    void groups()
    {
        QFETCH(VPNStage, stage);
        QFETCH(bool, inProgress);
        QFETCH(bool, active);
        QFETCH(bool, drop);
        QCOMPARE(isConnecting(stage), inProgress);
        QCOMPARE(isNotInProgress(stage), !inProgress);
        QCOMPARE(wasActive(stage), active);
        QCOMPARE(isDropStage(stage), drop);
    }

    void noStageYetIsNotInProgress()
    {
        // An empty optional gets the same answers as a settled stage, so callers need not unwrap
        // it first.
        QVERIFY(!isConnecting(std::nullopt));
        QVERIFY(isNotInProgress(std::nullopt));
    }

    void unsupportedProfileNamesEngineAndKind()
    {
        const UnsupportedProfileException e(u"MacOsVpnEngine"_s, u"WireGuardProfile"_s);
        QCOMPARE(e.text(), u"MacOsVpnEngine cannot connect a WireGuardProfile. Check which engine "
                           "this build selected."_s);
        QCOMPARE(QString::fromUtf8(e.what()), e.text());
    }

    void dispatchPicksThisPlatformsEngine()
    {
        const std::unique_ptr<VpnEngine> engine = createVpnEngine();
        QVERIFY(engine);
        // Only the Linux engine's daemon keeps a status file with byte counters.
#if defined(Q_OS_MACOS)
        QCOMPARE(engine->description(), u"MacOsVpnEngine"_s);
        QVERIFY(!engine->reportsTraffic());
#else
        QCOMPARE(engine->description(), u"LinuxVpnEngine"_s);
        QVERIFY(engine->reportsTraffic());
#endif
    }
};

QTEST_GUILESS_MAIN(TestVpnTypes)
#include "test_vpn_types.moc"
