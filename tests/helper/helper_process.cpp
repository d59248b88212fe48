#include "helper_process.h"

#include "build_settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

QString helperProgram()
{
    return QStringLiteral(TOLVARIN_HELPER_PROGRAM);
}

QString dnsHookProgram()
{
    return QStringLiteral(TOLVARIN_DNS_HOOK_PROGRAM);
}

QString helperRunDirectory(uint uid)
{
    return BuildSettings::runBase() + u'/' + QString::number(uid);
}

QString helperRunDirectoryState(uint uid)
{
    QString state;
    const QString dir = helperRunDirectory(uid);
    for (const QString& name :
         QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        struct stat status {};
        const QString path = dir + u'/' + name;
        lstat(path.toUtf8().constData(), &status);
        state += u"%1 inode %2 mode %3 owner %4:%5"_s.arg(name)
                     .arg(status.st_ino)
                     .arg(status.st_mode, 0, 8)
                     .arg(status.st_uid)
                     .arg(status.st_gid);
        if (name != u"tunnel.log"_s && name != u"tunnel.status"_s) {
            QFile file(path);
            state += u" contents "_s +
                     QString::fromLatin1(file.open(QIODevice::ReadOnly) ? file.readAll().toHex() : QByteArray());
        }
        state += u'\n';
    }
    return state;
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
