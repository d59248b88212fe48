/*
 * Runs real programs from /bin through QProcessRunner and checks the ProcessResult that comes
 * back: whether the program started, how it ended, and what it wrote. Each test makes its own
 * runner and blocks in QCoro::waitFor() until the run is over, so the tests share no state and can
 * run in any order. Failures arrive as fields of the result, with `started` telling a program that
 * never ran from one that ended badly.
 */
#include "qprocess_runner.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestQProcessRunner : public QObject {
    Q_OBJECT
private slots:
    void reportsExitStatusAndBothStreams()
    {
        QProcessRunner runner;
        // After `-c` and the script, sh takes the next word as $0 and the one after as $1. The
        // blank in "a b" survives only if it is passed as one argument.
        const ProcessResult result = QCoro::waitFor(runner.run(
            u"/bin/sh"_s, {u"-c"_s, u"printf 'out %s' \"$1\"; printf err >&2; exit 3"_s, u"sh"_s, u"a b"_s}));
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
        // cat ends only at the end of its input, so with an input left open this run would not
        // finish.
        const ProcessResult result = QCoro::waitFor(runner.run(u"/bin/cat"_s, {}));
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
        // Marks every 4099th byte with a letter that depends on its position, such as 'r' at 4099
        // (4099 % 26 = 17). The odd step does not line up with power-of-two buffers, so lost or
        // swapped blocks show up.
        for (qsizetype i = 0; i < large.size(); i += 4099)
            large[i] = char('a' + i % 26);
        QTest::newRow("three MiB") << large;
    }

    void standardInputReachesTheProgramWhole()
    {
        QFETCH(QByteArray, input);
        QProcessRunner runner;
        const ProcessResult result = QCoro::waitFor(runner.run(u"/bin/cat"_s, {}, input));
        QVERIFY(result.started);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.standardOutput == input);
    }

    // A program that exits without reading what it was given is not a failure of the runner.
    void programThatIgnoresItsInput()
    {
        QProcessRunner runner;
        // 1 MiB is more than a pipe holds by default, so the shell exits while input is still
        // waiting to be written. The exit code must come through all the same.
        const ProcessResult result =
            QCoro::waitFor(runner.run(u"/bin/sh"_s, {u"-c"_s, u"exit 5"_s}, QByteArray(1024 * 1024, 'x')));
        QVERIFY(result.started);
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, 5);
    }

    void programKilledBySignalIsACrash()
    {
        QProcessRunner runner;
        // `$$` is the shell's own process id, and SIGKILL cannot be caught, so the shell surely
        // dies by the signal after a normal start.
        const ProcessResult result = QCoro::waitFor(runner.run(u"/bin/sh"_s, {u"-c"_s, u"kill -KILL $$"_s}));
        QVERIFY(result.started);
        QVERIFY(result.crashed);
        QVERIFY(!result.error.isEmpty());
    }

    void programThatCannotStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("missing") << u"/nonexistent/tolvarin-no-such-program"_s << QString();
        // A search through PATH would find "sh", so this row shows that the path is refused and
        // not looked up.
        QTest::newRow("relative path") << u"sh"_s << u"not an absolute path"_s;
        QTest::newRow("relative with directory") << u"bin/sh"_s << u"not an absolute path"_s;
    }

    void programThatCannotStart()
    {
        QFETCH(QString, program);
        QFETCH(QString, errorPart);
        QProcessRunner runner;
        const ProcessResult result = QCoro::waitFor(runner.run(program, {u"-c"_s, u"true"_s}));
        QVERIFY(!result.started);
        QVERIFY(!result.error.isEmpty());
        QVERIFY2(result.error.contains(errorPart), qPrintable(result.error));
    }
};

QTEST_GUILESS_MAIN(TestQProcessRunner)
#include "test_qprocess_runner.moc"
