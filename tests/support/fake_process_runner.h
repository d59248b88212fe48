#pragma once

#include "gate.h"
#include "platform/process_runner.h"

#include <QCoreApplication>
#include <QList>
#include <functional>

// Runs nothing: records every run (program, arguments, what it was given on standard input) and
// answers it through `answer` (by default a program that exited 0 and printed nothing). While
// `gate` is held, a run waits until it is released (or the runner ends), as a prompt nobody answers.
class FakeProcessRunner final : public ProcessRunner {
public:
    struct Run {
        QString program;
        QStringList arguments;
        QByteArray standardInput;
    };

    ~FakeProcessRunner() override { release(); }

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, QByteArray standardInput) override
    {
        const Run made{std::move(program), std::move(arguments), std::move(standardInput)};
        runs.append(made);
        co_await gate.pass();
        co_return answer ? answer(made) : exited(0);
    }

    void release()
    {
        gate.release();
        QCoreApplication::sendPostedEvents(&gate);
    }

    static ProcessResult exited(int status, QByteArray standardError = {}, QByteArray standardOutput = {})
    {
        ProcessResult result;
        result.started = true;
        result.exitCode = status;
        result.standardOutput = std::move(standardOutput);
        result.standardError = std::move(standardError);
        return result;
    }

    std::function<ProcessResult(const Run&)> answer;
    QList<Run> runs;
    Gate gate;
};
