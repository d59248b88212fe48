#pragma once

#include "platform/process_runner.h"

// Runs programs with QProcess, asynchronously, without a shell and without PATH lookup.
class QProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, QByteArray standardInput = {}) override;
};
