#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One run of a window program that prints "first frame" on its first frame: the time from the
// start of the process to that line, then, after `idleMs` more (counted from the line
// `readyMarker` when given), its resident memory and the share of one core it used during the
// last `cpuWindowMs` of that idle time.
struct ProcessSample {
    double firstFrameMs = 0;
    double idleRssMiB = 0;
    double cpuPercent = 0;
};

std::optional<ProcessSample> sampleProcess(const QString& program, const QStringList& arguments, int idleMs,
                                           int cpuWindowMs, const QByteArray& readyMarker = {});

double median(std::vector<double> values);

// "median (lowest–highest)" of the values, with `decimals` after the point.
QString medianAndSpread(std::vector<double> values, int decimals);
