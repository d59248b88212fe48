// The connect screen's idle cost against the bare Qt Quick window, in one run: CPU over 20 s with
// the window visible and minimised, resident memory with the screen shown, and the time from the
// start of the process to its first frame. Prints medians and ratios; needs a display
// (bench/connect/run.sh provides Xvfb).
#include "process_sample.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
    const int cpuWindowMs = 20000;
    // Splash, sign-in check and the connect screen's fade-in are over well before the window.
    const int idleMs = cpuWindowMs + 4000;

    struct Program {
        const char* name;
        QString path;
        QStringList arguments;
    };
    const QString connect = QStringLiteral(CONNECT_WINDOW_BINARY);
    const QString bare = QStringLiteral(BARE_WINDOW_BINARY);
    const std::vector<Program> programs = {
        {"connect screen", connect, {}},
        {"connect, minimised", connect, {QStringLiteral("--minimised")}},
        {"bare window", bare, {}},
        {"bare, Chinese text", bare, {QStringLiteral("--text"), QStringLiteral("chinese")}},
        {"bare, ring per frame", bare, {QStringLiteral("--ring"), QStringLiteral("turning")}},
        {"bare, ring 20 steps/s", bare, {QStringLiteral("--ring"), QStringLiteral("stepped")}},
    };
    struct Result {
        double firstFrameMs;
        double rssMiB;
        double cpuPercent;
    };
    // Runs take turns, so a slow spell of the shared machine falls on every program alike.
    struct Samples {
        std::vector<double> frames, memory, cpu;
    };
    std::vector<Samples> samples(programs.size());
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < programs.size(); ++i) {
            const std::optional<ProcessSample> sample =
                sampleProcess(programs[i].path, programs[i].arguments, idleMs, cpuWindowMs);
            if (!sample) {
                std::fprintf(stderr, "%s: no first frame within 30 s (is a display available?)\n", programs[i].name);
                return 1;
            }
            samples[i].frames.push_back(sample->firstFrameMs);
            samples[i].memory.push_back(sample->idleRssMiB);
            samples[i].cpu.push_back(sample->cpuPercent);
        }
    }
    std::vector<Result> results;
    for (const Samples& program : samples)
        results.push_back({median(program.frames), median(program.memory), median(program.cpu)});

    std::printf("%-24s %16s %10s %16s\n", "program", "first frame ms", "RSS MiB", "CPU % of a core");
    for (size_t i = 0; i < programs.size(); ++i)
        std::printf("%-24s %16.1f %10.1f %16.2f\n", programs[i].name, results[i].firstFrameMs, results[i].rssMiB,
                    results[i].cpuPercent);
    const Result& shown = results[0];
    const Result& minimised = results[1];
    const Result& plain = results[2];
    const Result& chinese = results[3];
    const Result& turning = results[4];
    std::printf("\nfirst frame, connect / bare window:        %.2f (goal <= 1.2)\n",
                shown.firstFrameMs / plain.firstFrameMs);
    std::printf("memory, connect / bare window:             %.2f (goal <= 1.3)\n", shown.rssMiB / plain.rssMiB);
    std::printf("  (bare with Chinese text / bare window:   %.2f first frame, %.2f memory)\n",
                chinese.firstFrameMs / plain.firstFrameMs, chinese.rssMiB / plain.rssMiB);
    std::printf("CPU visible, connect / bare ring per frame: %.2f (goal <= 0.4)\n",
                shown.cpuPercent / turning.cpuPercent);
    std::printf("CPU minimised:                             %.2f %% (goal 0)\n", minimised.cpuPercent);
    std::printf("(medians of %d runs each, CPU over the last %d s)\n", runs, cpuWindowMs / 1000);
    return 0;
}
