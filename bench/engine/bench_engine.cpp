// Prints figures, asserts nothing:
//  1. the cost of one poll tick against logs of 1 MB and 100 MB (the tail read that holds the last
//     200 lines, then classification), beside reading the whole log;
//  2. the time from the marker line being written to the `connected` report, with the log watch
//     and with 700 ms ticks alone (stand-in daemon, no privileges needed);
//  3. on the lab server, across the lab's router (root only): the raw openvpn command's own time
//     to "Initialization Sequence Completed" beside the engine's connect-to-connected time.

#include "qprocess_runner.h"
#include "tunnel_lab.h"
#include "vpn/engine/openvpn_config.h"
#include "vpn/engine/openvpn_log.h"
#include "vpn/engine/vpn_engine_linux.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;

namespace {

// Waits inside a nested event loop instead of sleeping, so timers, file watches and process
// signals on this thread keep being served meanwhile.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Carries no unit of its own: the caller converts its samples and names the unit to `print`. The
// zeros are what an empty sample set yields.
struct Figures {
    double median = 0;
    double mean = 0;
    double max = 0;
};

// Takes the samples by value because it sorts them; the caller's vector keeps its order.
Figures figuresOf(std::vector<double> samples)
{
    Figures f;
    if (samples.empty())
        return f;
    std::sort(samples.begin(), samples.end());
    // The upper middle for an even count, with no averaging: 10 samples give index 5, the sixth
    // smallest, and 300 give index 150.
    f.median = samples[samples.size() / 2];
    f.max = samples.back();
    for (const double s : samples)
        f.mean += s;
    f.mean /= double(samples.size());
    return f;
}

void print(const char* what, const Figures& f, const char* unit, int runs)
{
    std::printf("  %-52s median %9.3f %s  mean %9.3f %s  max %9.3f %s  (%d runs)\n", what, f.median, unit, f.mean, unit,
                f.max, unit, runs);
    // Each section can run for a while, so every row is pushed out at once even when stdout is a
    // pipe or a file.
    std::fflush(stdout);
}

// Fills the file with whole padding lines up to `bytes`, then adds the marker line on top, so the
// result can end slightly above `bytes`.
void writeLog(const QString& path, qint64 bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QByteArray line = "2026-12-15 10:00:00 TCP/UDP: Preserving recently used remote address: "
                            "[AF_INET]127.0.0.1:1194 (padding)\n";
    QByteArray block;
    // The block stops at the first whole line past 1 MiB: 10083 lines of 104 bytes, 1048632 bytes.
    // A 1 MB log therefore takes no block at all and is written by the line loop (10082 lines); a
    // 100 MB log takes 99 blocks and 10029 single lines.
    while (block.size() < 1024 * 1024)
        block += line;
    qint64 written = 0;
    while (written + block.size() <= bytes)
        written += file.write(block);
    while (written + line.size() <= bytes)
        written += file.write(line);
    // The marker has to come last: it must fall within the 200 lines that the tail read returns
    // for the stage to come out as connected.
    file.write("2026-12-15 10:00:01 Initialization Sequence Completed\n");
}

// Measures the same file three ways, so the rows for one size can be compared directly: the tail
// read on this thread, the tail read on a worker, and the whole file.
void tickCost(const QString& dir)
{
    std::printf("1. One poll tick against a big log\n");
    for (const qint64 megabytes : {1, 100}) {
        const QString path = dir + u"/tolvarin-bench-%1.log"_s.arg(megabytes);
        writeLog(path, megabytes * 1024 * 1024);
        const QByteArray label = QByteArray::number(megabytes) + " MB";

        std::vector<double> tail;
        for (int i = 0; i < 300; ++i) {
            QElapsedTimer timer;
            timer.start();
            const LogTail read = OpenVpnLog::readTail(path, 200);
            const OpenVpnStage stage = OpenVpnLog::readLines(read.lines);
            // Nanoseconds become microseconds here. The sample is stored before the stage is
            // checked, so a printed mismatch never counts as reading time.
            tail.push_back(double(timer.nsecsElapsed()) / 1000.0);
            if (stage != OpenVpnStage::connected)
                std::printf("  unexpected stage %s\n", qPrintable(toString(stage)));
        }
        print(("tail of " + label + ", classified").constData(), figuresOf(tail), "µs", 300);

        std::vector<double> background;
        for (int i = 0; i < 100; ++i) {
            QElapsedTimer timer;
            timer.start();
            // `waitFor` blocks until the background read has finished, so this figure also holds
            // the hand-over to the worker and back, which the direct read above doesn't have.
            const LogTail read = QCoro::waitFor(readLogTailInBackground(path, 200));
            OpenVpnLog::readLines(read.lines);
            background.push_back(double(timer.nsecsElapsed()) / 1000.0);
        }
        print(("tail of " + label + " on a worker thread, as a tick does").constData(), figuresOf(background), "µs",
              100);

        std::vector<double> whole;
        // Whole reads grow with the file, so the 100 MB log gets 5 runs and the 1 MB log 30.
        const int wholeRuns = megabytes > 10 ? 5 : 30;
        for (int i = 0; i < wholeRuns; ++i) {
            QElapsedTimer timer;
            timer.start();
            const std::optional<QStringList> lines = OpenVpnLog::_readLogLines(path);
            // Keeps the last 200 entries: 1000 lines start at 800, while 150 lines would give -50,
            // which `max` raises to 0.
            OpenVpnLog::readLines(lines->mid(std::max<qsizetype>(0, lines->size() - 200)));
            whole.push_back(double(timer.nsecsElapsed()) / 1000.0);
        }
        print(("whole " + label + " read, last 200 classified (for contrast)").constData(), figuresOf(whole), "µs",
              wholeRuns);
        // Removed at once, so the 100 MB file doesn't occupy the disk during the later sections.
        QFile::remove(path);
    }
}

// A stand-in root helper whose start leaves an idle daemon, an empty log and its PID file in
// `runDir`; the bench writes the marker itself.
void writeIdleHelper(const QString& path, const QString& runDir)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // `start` first drains its standard input, then empties the log, so a marker from the previous
    // run can't be reported again. The daemon's streams are redirected so that it doesn't hold the
    // caller's pipes open. It quits by itself after about 120 one-second sleeps if `stop` never
    // comes; `stop` leaves the log in place.
    file.write("#!/bin/sh\nd='" + runDir.toUtf8() +
               "'\n"
               "case \"$1\" in\n"
               "--idle) n=0; while [ $n -lt 120 ]; do sleep 1 & wait $!; n=$((n+1)); done ;;\n"
               "start) cat >/dev/null; mkdir -p \"$d\"; : > \"$d/tunnel.log\"; : > \"$d/tunnel.ovpn\"\n"
               "  \"$0\" --idle </dev/null >/dev/null 2>&1 & echo $! > \"$d/tunnel.pid\" ;;\n"
               "stop) p=$(cat \"$d/tunnel.pid\" 2>/dev/null) && kill \"$p\" 2>/dev/null\n"
               "  rm -f \"$d/tunnel.pid\" \"$d/tunnel.ovpn\" ;;\n"
               "esac\n");
    // Closing flushes the script, and Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Returns an engine that has finished initializing. Its callback keeps only the latest stage in
// `last`, so that variable must outlive the engine; callers declare it first, which destroys it
// last. `options` is a copy, so the caller's settings stay unchanged.
std::unique_ptr<LinuxVpnEngine> benchEngine(LinuxVpnEngineOptions options, bool watchLog, ProcessRunner* runner,
                                            std::optional<VPNStage>* last)
{
    options.runsAsRoot = true; // the helper is run directly, without pkexec
    options.engine.watchLogFile = watchLog;
    options.engine.runner = runner;
    auto engine = std::make_unique<LinuxVpnEngine>(options);
    QCoro::waitFor(engine->initialize([last](VPNStage stage, QString) { *last = stage; }));
    return engine;
}

// Uses one helper script for all runs but a new engine for each, with only the `watchLog` flag
// differing between the two rows.
void markerToReport(const QString& dir, ProcessRunner* runner)
{
    std::printf("2. Marker line written -> connected report (stand-in helper and daemon, 700 ms ticks)\n");
    // Named so that `ps` takes its idle daemon for OpenVPN.
    const QString helper = dir + u"/bin/openvpn-helper"_s;
    QDir().mkpath(dir + u"/bin"_s);
    // Root's directory stands inside the bench's own folder, owned by whoever runs it.
    LinuxVpnEngineOptions options;
    options.install.searchList = {helper}; // any file: the stand-in helper runs no OpenVPN
    options.install.runBase = dir + u"/run"_s;
    options.install.uid = 1000;
    options.helperPath = helper;
    // The last path part repeats `options.install.uid`, so the two must be changed together.
    const QString runDir = options.install.runBase + u"/1000"_s;
    writeIdleHelper(helper, runDir);
    const QString logPath = runDir + u"/tunnel.log"_s;
    const auto profile = std::make_shared<OpenVpnProfile>(u"bench"_s, u"client\n"_s, u"u"_s, u"p"_s);
    for (const bool watchLog : {true, false}) {
        std::vector<double> samples;
        const int runs = 10;
        for (int i = 0; i < runs; ++i) {
            std::optional<VPNStage> last;
            auto engine = benchEngine(options, watchLog, runner, &last);
            // The connect must finish before the marker is written, because the helper's `start`
            // empties the log.
            QCoro::waitFor(engine->connect(profile));
            // Let the poll run a little, at a different phase each time.
            pause(50 + 67 * i);
            // The pauses above go from 50 ms (i = 0) to 653 ms (i = 9), which spreads the writes
            // over nearly a whole 700 ms tick.
            QElapsedTimer timer;
            {
                QFile log(logPath);
                log.open(QIODevice::Append);
                // QFile buffers the write, so the line reaches the log when `log` closes at the
                // end of this scope; the timing includes that.
                timer.start();
                log.write("2026-12-15 10:00:01 Initialization Sequence Completed\n");
            }
            // The stage callback needs this thread's events processed to update `last`. A run with
            // no report stops after 5 s and enters the figures as about 5000 ms.
            while (last != VPNStage::connected && timer.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            samples.push_back(double(timer.nsecsElapsed()) / 1e6);
            QCoro::waitFor(engine->disconnect());
        }
        print(watchLog ? "with the log watch" : "ticks alone", figuresOf(samples), "ms", runs);
    }
}

// Times both sides from launch to connected, against the same lab and client profile. A lab that
// can't be used prints its reason and ends only this section.
void labComparison(ProcessRunner* runner)
{
    std::printf("3. Lab server across the lab's router: time to \"Initialization Sequence Completed\"\n");
    const QString reason = TunnelLab::unavailableReason();
    if (!reason.isEmpty()) {
        std::printf("  skipped: %s\n", qPrintable(reason));
        return;
    }
    QTemporaryDir state;
    TunnelLab lab(state.path());
    QString error;
    QString skipReason;
    if (!lab.start(&error, &skipReason)) {
        std::printf("  skipped: %s\n", qPrintable(skipReason.isEmpty() ? error : skipReason));
        return;
    }
    const int runs = 5;

    // The raw command, in the foreground, reading its standard output.
    const QString authPath = lab.dir() + u"/raw.auth"_s;
    const QString configPath = lab.dir() + u"/raw.ovpn"_s;
    {
        // The inner scope closes both files, so their contents are flushed before openvpn reads
        // them. The mode given to `open` creates the password file readable by its owner only.
        QFile auth(authPath);
        auth.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        auth.write(buildAuthFile(TunnelLab::username(), TunnelLab::password()).toUtf8());
        QFile config(configPath);
        config.open(QIODevice::WriteOnly);
        config.write(buildConfigFile(authPath, lab.clientProfile()).toUtf8());
    }
    std::vector<double> raw;
    for (int i = 0; i < runs; ++i) {
        QProcess openvpn;
        openvpn.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        openvpn.start(lab.wrapperPath(), {u"--config"_s, configPath});
        QByteArray seen;
        // Searches all output gathered so far, since the marker may arrive split over two reads.
        // The loop also ends after 30 s or when the process exits.
        while (!seen.contains("Initialization Sequence Completed") && timer.elapsed() < 30000 &&
               openvpn.state() != QProcess::NotRunning) {
            openvpn.waitForReadyRead(100);
            seen += openvpn.readAll();
        }
        raw.push_back(double(timer.nsecsElapsed()) / 1e6);
        openvpn.terminate();
        // Gives the process up to 10 s to end, so that its tunnel doesn't overlap the next run.
        openvpn.waitForFinished(10000);
    }
    print("raw openvpn --config (foreground)", figuresOf(raw), "ms", runs);

    const auto profile = std::make_shared<OpenVpnProfile>(u"bench-lab"_s, lab.clientProfile(), TunnelLab::username(),
                                                          TunnelLab::password());
    for (const bool watchLog : {true, false}) {
        std::vector<double> samples;
        for (int i = 0; i < runs; ++i) {
            std::optional<VPNStage> last;
            LinuxVpnEngineOptions options;
            options.install.uid = TunnelLab::benchUser;
            options.helperPath = TunnelLab::builtHelperPath();
            options.helperLauncher = lab.inClientPath();
            // Initialization is done before the timer starts and isn't part of the figure.
            auto engine = benchEngine(options, watchLog, runner, &last);
            QElapsedTimer timer;
            timer.start();
            QCoro::waitFor(engine->connect(profile));
            // An error stage ends the wait early; that run's time is still added to the samples.
            while (last != VPNStage::connected && last != VPNStage::error && timer.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            samples.push_back(double(timer.nsecsElapsed()) / 1e6);
            QCoro::waitFor(engine->disconnect());
            pause(300);
        }
        print(watchLog ? "engine connect -> connected, with the log watch" : "engine connect -> connected, ticks alone",
              figuresOf(samples), "ms", runs);
    }
    lab.stop();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QProcessRunner runner;
    QTemporaryDir dir;
    std::printf("bench_engine: OpenVPN engine figures\n");
    tickCost(dir.path());
    markerToReport(dir.path(), &runner);
    labComparison(&runner);
    return 0;
}
