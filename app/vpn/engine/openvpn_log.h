#pragma once

#include "vpn/engine/vpn_types.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// What a run of OpenVPN log lines says about the daemon. `restarting`: OpenVPN restarts by
// itself (a ping timeout, a soft reset), so the tunnel is down until it completes again.
enum class OpenVpnStage { starting, connected, authFailed, failed, stopped, restarting, unknown };

QString toString(OpenVpnStage stage);

// The end of a log file: its last lines, or why it could not be read.
struct LogTail {
    bool ok = false;
    QStringList lines;
    QString error;
};

// Reads OpenVPN's logs: the only report of a detached root daemon.
class OpenVpnLog {
public:
    // The line without the timestamp OpenVPN writes before the message.
    static QStringView messageOf(const QString& line);
    // The stage of the marker the message begins with (or, for the connected marker, is), in
    // the table's order; unknown without one.
    static OpenVpnStage stageOfLine(const QString& line);
    // The last line with a marker decides, except that a stop or a restart right after a
    // failure does not hide the failure.
    static OpenVpnStage readLines(const QStringList& lines);
    // The newest log of this system whose tail shows a tunnel up: its configuration's name and
    // the time of its last "Initialization Sequence Completed". Only the tail is read: a
    // tunnel's log grows for as long as it runs.
    static std::optional<FoundTunnel> findConnectedTunnel(std::optional<QString> logDir,
                                                          int tailLines = adoptionTailLines);
    // The local time OpenVPN wrote at the start of a line ("2026-03-01 12:00:05 …"), if any.
    static std::optional<QDateTime> timestampOf(const QString& line);
    // Enough lines for weeks of a quiet tunnel's log after its "Initialization Sequence Completed".
    static constexpr int adoptionTailLines = 5000;

    // The last `maxLines` lines of a file, reading only as much of its end as they need.
    static LogTail readTail(const QString& path, int maxLines);

    // Helpers, public for the engine and for tests.
    static std::optional<QStringList> _listLogsNewestFirst(const QString& dir);
    static std::optional<QString> _configNameFromLogPath(const QString& path);
    static std::optional<QStringList> _readLogLines(const QString& path);
    // Splits at "\n", "\r\n" or "\r"; a final line break starts no further line.
    static QStringList splitLines(const QString& text);
};
