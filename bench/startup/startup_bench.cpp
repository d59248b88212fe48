// Starts each program several times and prints, per program, the median time from starting
// the process to its first frame and the resident memory after 5 s idle, then the ratios.
// Needs a display (bench/startup/run.sh provides Xvfb).
#include "process_sample.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
    const int idleMs = 5000;

    struct Result {
        const char* name;
        double firstFrameMs;
        double rssMiB;
    };
    std::vector<Result> results;
    const QString bare = QStringLiteral(BARE_WINDOW_BINARY);
    const struct {
        const char* name;
        QString program;
        QStringList arguments;
    } programs[] = {
        {"tolvarin_vpn", QStringLiteral(TOLVARIN_HOST_BINARY), {}},
        {"bare QGuiApplication", bare, {}},
        {"bare QApplication", bare, {u"--widgets"_s}},
    };
    for (const auto& [name, program, arguments] : programs) {
        std::vector<double> frames, memory;
        for (int run = 0; run < runs; ++run) {
            const std::optional<ProcessSample> sample = sampleProcess(program, arguments, idleMs, 0);
            if (!sample) {
                std::fprintf(stderr, "%s: no first frame within 60 s (is a display available?)\n", name);
                return 1;
            }
            frames.push_back(sample->firstFrameMs);
            memory.push_back(sample->idleRssMiB);
        }
        results.push_back({name, median(frames), median(memory)});
    }

    std::printf("%-22s %18s %22s\n", "program", "first frame (ms)", "RSS after 5 s (MiB)");
    for (const Result& result : results)
        std::printf("%-22s %18.1f %22.1f\n", result.name, result.firstFrameMs, result.rssMiB);
    std::printf("%-22s %18.2f %22.2f\n", "ratio client/bare", results[0].firstFrameMs / results[1].firstFrameMs,
                results[0].rssMiB / results[1].rssMiB);
    // The price of Qt Widgets (QApplication) for the tray, in the same bare window.
    std::printf("%-22s %18.1f %22.1f\n", "QApplication - QGui", results[2].firstFrameMs - results[1].firstFrameMs,
                results[2].rssMiB - results[1].rssMiB);
    std::printf("%-22s %18.2f %22.2f\n", "ratio QApp/QGui", results[2].firstFrameMs / results[1].firstFrameMs,
                results[2].rssMiB / results[1].rssMiB);
    std::printf("(medians of %d runs each)\n", runs);
    return 0;
}
