#include "helper_process.h"

#include "build_settings.h"

#include <QProcess>

QString helperProgram()
{
    return QStringLiteral(TOLVARIN_HELPER_PROGRAM);
}

QString helperRunDirectory(uint uid)
{
    return BuildSettings::runBase() + u'/' + QString::number(uid);
}

QByteArray helperStartInput(const QByteArray& profile, const QByteArray& username, const QByteArray& password)
{
    auto field = [](const char* name, const QByteArray& value) {
        return QByteArray(name) + ' ' + QByteArray::number(value.size()) + '\n' + value + '\n';
    };
    return field("profile", profile) + field("username", username) + field("password", password) + "end\n";
}

HelperRun runHelperProcess(const QStringList& prefix, const QStringList& arguments, const QByteArray& input,
                           const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    const QStringList command = prefix + QStringList{helperProgram()} + arguments;
    process.start(command.first(), command.mid(1));
    HelperRun run;
    if (!process.waitForStarted(10000))
        return run;
    process.write(input);
    process.closeWriteChannel();
    // Start waits up to 5 s for the daemon's PID and stop up to 10 s for it to end.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.errorOutput = process.readAllStandardError();
    if (process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    return run;
}
