/*
 * Launches a program, watches its output for the first frame, lets it idle, then reads its memory
 * and processor use from Linux's /proc before ending it. One event loop drives the launch and both
 * idle waits, and output handling runs inside it. Any missing reading leaves the result empty
 * instead of partly filled. The helpers at the end condense repeated runs into a median and a
 * range.
 */
#include "process_sample.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// VmRSS is given in kB, so "VmRSS: 51200 kB" becomes 50.0 MiB. Empty when the process is gone or
// the line is absent.
std::optional<double> residentMiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return std::nullopt;
}

// User plus system time of the process so far, in seconds.
std::optional<double> cpuSeconds(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which may hold blanks: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Index 0 is field 3, so utime and stime sit at 11 and 12 and at least 13 entries are needed.
    if (fields.size() < 13)
        return std::nullopt;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

void wait(QEventLoop& loop, int ms)
{
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

std::optional<ProcessSample> sampleProcess(const QString& program, const QStringList& arguments, int idleMs,
                                           int cpuWindowMs, const QByteArray& readyMarker)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    std::optional<double> firstFrame;
    bool ready = false;
    QByteArray output;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyRead, [&] {
        output += process.readAll();
        if (!firstFrame && output.contains("first frame"))
            firstFrame = clock.nsecsElapsed() / 1e6;
        ready = firstFrame && (readyMarker.isEmpty() || output.contains(readyMarker));
        if (ready)
            loop.quit();
    });
    // An exit before readiness ends the wait with `ready` false, so no sample is returned.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    clock.start();
    process.start();
    loop.exec();
    // From here an exit no longer cuts a wait short; the /proc reads fail instead and leave the
    // sample empty.
    QObject::disconnect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    std::optional<ProcessSample> sample;
    if (ready) {
        // The window is the tail of the idle time: 5000 ms idle with a 2000 ms window waits 3000
        // ms here.
        wait(loop, std::max(0, idleMs - cpuWindowMs));
        const std::optional<double> before = cpuSeconds(process.processId());
        QElapsedTimer window;
        window.start();
        wait(loop, cpuWindowMs);
        const std::optional<double> after = cpuSeconds(process.processId());
        const std::optional<double> rss = residentMiB(process.processId());
        if (before && after && rss) {
            // Divides by the measured time, not the requested one: 0.1 s of processor time over 2
            // s is 5 %. A window of 0 ms may measure as zero, hence the guard.
            const double seconds = window.elapsed() / 1000.0;
            sample = ProcessSample{*firstFrame, *rss, seconds > 0 ? 100.0 * (*after - *before) / seconds : 0.0};
        }
    }
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
    return sample;
}

// Needs at least one value. Four values give index 2, the upper middle.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Needs at least one value too; 3, 1 and 2 with one decimal give "2.0 (1.0-3.0)".
QString medianAndSpread(std::vector<double> values, int decimals)
{
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    return u"%1 (%2-%3)"_s.arg(median(values), 0, 'f', decimals)
        .arg(*lowest, 0, 'f', decimals)
        .arg(*highest, 0, 'f', decimals);
}
