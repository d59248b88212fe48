// The connect screen's cost against the bare Qt Quick window, in one run with the programs
// starting in turn: the time from the start of the process to its first frame, resident memory
// with the connect screen shown and after every screen was visited once, and CPU over 10 s with
// the window visible and minimised. Prints median and spread (lowest-highest) of each, then the
// ratios; needs a display (bench/connect/run.sh provides Xvfb). BENCH_RUNS sets the starts per
// program (10).
#include "process_sample.h"

#include <QCoreApplication>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 10;
    const int cpuWindowMs = 10000;
    // Counted from "settled" (the connect screen's fade-in over, any tour done) or from the
    // bare window's first frame.
    const int idleMs = cpuWindowMs + 3000;

    struct Program {
        const char* name;
        QString path;
        QStringList arguments;
        QByteArray readyMarker;
    };
    const QString connect = QStringLiteral(CONNECT_WINDOW_BINARY);
    const QString bare = QStringLiteral(BARE_WINDOW_BINARY);
    const QByteArray settled = "settled";
    const std::vector<Program> programs = {
        {"connect screen", connect, {}, settled},
        {"connect, every screen", connect, {u"--tour"_s}, settled},
        {"connect, minimised", connect, {u"--minimised"_s}, settled},
        {"bare window", bare, {}, {}},
        {"bare, Chinese text", bare, {u"--text"_s, u"chinese"_s}, {}},
        {"bare, ring per frame", bare, {u"--ring"_s, u"turning"_s}, {}},
        {"bare, ring 20 steps/s", bare, {u"--ring"_s, u"stepped"_s}, {}},
        {"bare, raster renderer", bare, {u"--raster"_s}, {}},
        {"bare raster, ring 20/s", bare, {u"--raster"_s, u"--ring"_s, u"stepped"_s}, {}},
    };
    enum { shown, toured, minimised, plain, chinese, turning, stepped, raster, rasterStepped };
    // Runs take turns, so a slow spell of the shared machine falls on every program alike.
    struct Samples {
        std::vector<double> frames, memory, cpu;
    };
    std::vector<Samples> samples(programs.size());
    for (int run = 0; run < runs; ++run) {
        for (size_t i = 0; i < programs.size(); ++i) {
            const Program& program = programs[i];
            const std::optional<ProcessSample> sample =
                sampleProcess(program.path, program.arguments, idleMs, cpuWindowMs, program.readyMarker);
            if (!sample) {
                std::fprintf(stderr, "%s: not drawn and settled within 60 s (is a display available?)\n", program.name);
                return 1;
            }
            samples[i].frames.push_back(sample->firstFrameMs);
            samples[i].memory.push_back(sample->idleRssMiB);
            samples[i].cpu.push_back(sample->cpuPercent);
        }
    }

    std::printf("%-24s %24s %22s %22s\n", "program", "first frame ms", "RSS MiB", "CPU % of a core");
    for (size_t i = 0; i < programs.size(); ++i)
        std::printf("%-24s %24s %22s %22s\n", programs[i].name,
                    qPrintable(medianAndSpread(samples[i].frames, 1)), qPrintable(medianAndSpread(samples[i].memory, 1)),
                    qPrintable(medianAndSpread(samples[i].cpu, 2)));
    const auto frame = [&](int i) { return median(samples[i].frames); };
    const auto memory = [&](int i) { return median(samples[i].memory); };
    const auto cpu = [&](int i) { return median(samples[i].cpu); };
    std::printf("\nratios of medians against the bare window\n");
    std::printf("first frame, connect / bare:                     %.2f (goal <= 1.05)\n", frame(shown) / frame(plain));
    std::printf("memory, connect / bare:                          %.2f (goal <= 1.15)\n", memory(shown) / memory(plain));
    std::printf("memory, every screen visited / bare:             %.2f (goal <= 1.3)\n", memory(toured) / memory(plain));
    std::printf("  (bare with Chinese text / bare:                %.2f first frame, %.2f memory)\n",
                frame(chinese) / frame(plain), memory(chinese) / memory(plain));
    std::printf("CPU visible, connect / bare ring 20 steps/s:     %.2f (goal <= 1.0)\n", cpu(shown) / cpu(stepped));
    std::printf("CPU visible, connect / bare ring per frame:      %.3f\n", cpu(shown) / cpu(turning));
    std::printf("CPU minimised:                                   %.2f %% (goal 0)\n", cpu(minimised));
    std::printf("against the bare window with the client's renderer (raster):\n");
    std::printf("  first frame %.2f, memory %.2f, every screen %.2f, CPU against its ring 20 steps/s %.2f\n",
                frame(shown) / frame(raster), memory(shown) / memory(raster), memory(toured) / memory(raster),
                cpu(shown) / cpu(rasterStepped));
    std::printf("(%d starts each, CPU over the last %d s)\n", runs, cpuWindowMs / 1000);
    return 0;
}
