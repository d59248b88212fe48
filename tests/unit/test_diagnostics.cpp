// The log as the client writes it: every line led by the local time, to the millisecond.
#include "utilities/diagnostics.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestDiagnostics : public QObject {
    Q_OBJECT
private slots:
    void everyLineStartsWithTheLocalTime()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        QDateTime before;
        QDateTime after;
        {
            // Empties what is still buffered for the real stderr, or it would land in the file
            // once the descriptor is switched.
            std::fflush(stderr);
            const int savedStderr = ::dup(STDERR_FILENO);
            QVERIFY(savedStderr >= 0);
            QVERIFY(::dup2(file.handle(), STDERR_FILENO) >= 0);
            // Null puts Qt's default handler in place of the one QTest installed, so the lines go
            // to stderr; the replaced one is kept for the guard.
            const QtMessageHandler previous = qInstallMessageHandler(nullptr);
            // Runs at the end of this block: the flush comes before dup2(), so the last buffered
            // lines still reach the file, which is read only afterwards.
            const auto restore = qScopeGuard([&] {
                qInstallMessageHandler(previous);
                std::fflush(stderr);
                ::dup2(savedStderr, STDERR_FILENO);
                ::close(savedStderr);
            });
            // As the program sets it.
            qSetMessagePattern(u"%{message}"_s);

            before = QDateTime::currentDateTime();
            installTimestampedLog();
            logLine(u"VpnService"_s, u"handing the profile to the engine"_s);
            logLine(u"main"_s, u"control plane at http://127.0.0.1:8787"_s, u"from the build"_s);
            // One message of two lines must come out as two stamped lines, which makes four with
            // the two above.
            qWarning("two\nlines");
            after = QDateTime::currentDateTime();
        }

        // The duplicated descriptor shares its offset with the file, and the log has moved it to
        // the end.
        file.seek(0);
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        const QStringList messages{u"VpnService: handing the profile to the engine"_s,
                                   u"main: control plane at http://127.0.0.1:8787 — from the build"_s, u"two"_s,
                                   u"lines"_s};
        QCOMPARE(lines.size(), messages.size());
        // Group 1 is the time with its milliseconds and offset, group 2 the bare message.
        const QRegularExpression stamped(uR"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(?:Z|[+-]\d\d:\d\d)) (.*)$)"_s);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = stamped.match(lines[i]);
            QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
            QCOMPARE(match.captured(2), messages[i]);
            const QDateTime time = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
            QVERIFY2(time.isValid(), qPrintable(match.captured(1)));
            // The local time, to the millisecond.
            QVERIFY(time.toMSecsSinceEpoch() >= before.toMSecsSinceEpoch());
            QVERIFY(time.toMSecsSinceEpoch() <= after.toMSecsSinceEpoch());
            // Comparing instants alone would accept the same moment written in UTC; the offset
            // shows that it is local time.
            QCOMPARE(time.offsetFromUtc(), before.offsetFromUtc());
        }
    }
};

QTEST_GUILESS_MAIN(TestDiagnostics)
#include "test_diagnostics.moc"
