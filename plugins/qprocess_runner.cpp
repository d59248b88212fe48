#include "qprocess_runner.h"

#include <QCoroProcess>
#include <QDir>
#include <QProcess>

QCoro::Task<ProcessResult> QProcessRunner::run(QString program, QStringList arguments)
{
    ProcessResult result;
    if (!QDir::isAbsolutePath(program)) {
        result.error = QStringLiteral("refusing to run %1: not an absolute path").arg(program);
        co_return result;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    const bool started = co_await qCoro(process).start();
    if (!started) {
        result.error = process.errorString();
        co_return result;
    }
    result.started = true;
    co_await qCoro(process).waitForFinished(-1);
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    if (result.crashed)
        result.error = process.errorString();
    co_return result;
}
