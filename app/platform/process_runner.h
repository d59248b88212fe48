#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

struct ProcessResult {
    bool started = false; // false: the program could not be started; see error
    bool crashed = false; // the program ended by a signal
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString error;
};

// Runs a program given by absolute path, never looked up on PATH. The program reads
// `standardInput` and then the end of its input (nothing at all when it is empty).
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments, QByteArray standardInput = {}) = 0;
};
