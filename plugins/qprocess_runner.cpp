#include "qprocess_runner.h"

#include <QCoroSignal>
#include <QDir>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {
// Fires once when the process is over: it finished, or it never started. A program that
// cannot start emits no finished() at all, and QCoro's start() would wait 30 s for it.
class ProcessEnd : public QObject {
    Q_OBJECT
public:
    void settle()
    {
        // A second call is ignored, so settled() is emitted at most once per object.
        if (over)
            return;
        over = true;
        emit settled();
    }
    bool over = false;

signals:
    void settled();
};
} // namespace

QCoro::Task<ProcessResult> QProcessRunner::run(QString program, QStringList arguments, QByteArray standardInput)
{
    ProcessResult result;
    if (!QDir::isAbsolutePath(program)) {
        result.error = u"refusing to run %1: not an absolute path"_s.arg(program);
        co_return result;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (standardInput.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());
    ProcessEnd end;
    QObject::connect(&process, &QProcess::finished, &end, [&end] { end.settle(); });
    QObject::connect(&process, &QProcess::errorOccurred, &end, [&end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end.settle();
    });
    process.start();
    if (!standardInput.isEmpty() && !end.over) {
        // Buffered by QProcess and written as the program reads; closed once all is written.
        process.write(standardInput);
        process.closeWriteChannel();
    }
    if (!end.over)
        co_await qCoro(&end, &ProcessEnd::settled);
    if (process.error() == QProcess::FailedToStart) {
        result.error = process.errorString();
        co_return result;
    }
    result.started = true;
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    if (result.crashed)
        result.error = process.errorString();
    co_return result;
}

#include "qprocess_runner.moc"
