// Starts each program several times and prints, per program, the median time from starting
// the process to its first frame and the resident memory after 5 s idle, then the ratios.
// Needs a display (bench/startup/run.sh provides Xvfb).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {
struct Sample {
    double firstFrameMs = 0;
    double idleRssMiB = 0;
};

std::optional<double> residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return std::nullopt;
}

std::optional<Sample> measure(const QString& program, const QStringList& arguments, int idleMs)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    std::optional<double> firstFrame;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyRead, [&] {
        const QByteArray output = process.readAll();
        if (!firstFrame && output.contains("first frame")) {
            firstFrame = clock.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    clock.start();
    process.start();
    loop.exec();
    if (!firstFrame) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    QTimer::singleShot(idleMs, &loop, &QEventLoop::quit);
    loop.exec();
    const std::optional<double> rss = residentMiB(process.processId());
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
    if (!rss)
        return std::nullopt;
    return Sample{*firstFrame, *rss};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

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
        {"bare QApplication", bare, {QStringLiteral("--widgets")}},
    };
    for (const auto& [name, program, arguments] : programs) {
        std::vector<double> frames, memory;
        for (int run = 0; run < runs; ++run) {
            const std::optional<Sample> sample = measure(program, arguments, idleMs);
            if (!sample) {
                std::fprintf(stderr, "%s: no first frame within 30 s (is a display available?)\n", name);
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
