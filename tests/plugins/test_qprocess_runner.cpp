#include "qprocess_runner.h"

#include <QTest>

class TestQProcessRunner : public QObject {
    Q_OBJECT
private slots:
    void reportsExitStatusAndBothStreams()
    {
        QProcessRunner runner;
        const ProcessResult result = QCoro::waitFor(
            runner.run(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("printf 'out %s' \"$1\"; printf err >&2; exit 3"),
                        QStringLiteral("sh"), QStringLiteral("a b")}));
        QVERIFY(result.started);
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, 3);
        // Arguments reach the program unchanged, without a shell in between.
        QCOMPARE(result.standardOutput, QByteArray("out a b"));
        QCOMPARE(result.standardError, QByteArray("err"));
    }

    void standardInputIsEmpty()
    {
        QProcessRunner runner;
        const ProcessResult result = QCoro::waitFor(runner.run(QStringLiteral("/bin/cat"), {}));
        QVERIFY(result.started);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.standardOutput, QByteArray());
    }

    // More than a pipe holds, so the runner must keep writing while the program reads; the end
    // of input follows the last byte (cat ends only then).
    void standardInputReachesTheProgramWhole_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("a line") << QByteArray("profile 3\nabc\nend\n");
        QByteArray large(3 * 1024 * 1024, 'x');
        for (qsizetype i = 0; i < large.size(); i += 4099)
            large[i] = char('a' + i % 26);
        QTest::newRow("three MiB") << large;
    }

    void standardInputReachesTheProgramWhole()
    {
        QFETCH(QByteArray, input);
        QProcessRunner runner;
        const ProcessResult result = QCoro::waitFor(runner.run(QStringLiteral("/bin/cat"), {}, input));
        QVERIFY(result.started);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.standardOutput == input);
    }

    // A program that exits without reading what it was given is not a failure of the runner.
    void programThatIgnoresItsInput()
    {
        QProcessRunner runner;
        const ProcessResult result = QCoro::waitFor(runner.run(
            QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 5")}, QByteArray(1024 * 1024, 'x')));
        QVERIFY(result.started);
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, 5);
    }

    void programKilledBySignalIsACrash()
    {
        QProcessRunner runner;
        const ProcessResult result = QCoro::waitFor(
            runner.run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -KILL $$")}));
        QVERIFY(result.started);
        QVERIFY(result.crashed);
        QVERIFY(!result.error.isEmpty());
    }

    void programThatCannotStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/tolvarin-no-such-program") << QString();
        QTest::newRow("relative path") << QStringLiteral("sh") << QStringLiteral("not an absolute path");
        QTest::newRow("relative with directory") << QStringLiteral("bin/sh") << QStringLiteral("not an absolute path");
    }

    void programThatCannotStart()
    {
        QFETCH(QString, program);
        QFETCH(QString, errorPart);
        QProcessRunner runner;
        const ProcessResult result =
            QCoro::waitFor(runner.run(program, {QStringLiteral("-c"), QStringLiteral("true")}));
        QVERIFY(!result.started);
        QVERIFY(!result.error.isEmpty());
        QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
    }
};

QTEST_GUILESS_MAIN(TestQProcessRunner)
#include "test_qprocess_runner.moc"
