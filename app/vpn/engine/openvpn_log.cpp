/*
 * Turns the text OpenVPN logs into a tunnel stage, and finds a tunnel that is already up by
 * looking through a folder of logs. A line loses its timestamp, is compared with the marker table
 * and then with two signal patterns, and the stages of successive lines are folded into one
 * result. The folder search builds on this: it goes through the logs newest first, passes over
 * names that are not ours, and stops at the first whose tail ends up connected. No state is kept
 * between calls.
 */
#include "vpn/engine/openvpn_log.h"

#include "vpn/engine/openvpn_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
// A marker counts only where OpenVPN itself writes it: at the start of the message, after the
// timestamp. Anywhere else it may be text a peer chose (a certificate's subject is logged before
// it is verified), and must not decide the tunnel's state.
struct Marker {
    QLatin1StringView text;
    bool wholeMessage; // else: the message begins with it
    OpenVpnStage stage;
};
const std::array<Marker, 8> markers = {{
    {QLatin1StringView("Initialization Sequence Completed"), true, OpenVpnStage::connected},
    {QLatin1StringView("Initialization Sequence Completed With Errors"), true, OpenVpnStage::connected},
    {QLatin1StringView("AUTH: Received control message: AUTH_FAILED"), false, OpenVpnStage::authFailed},
    {QLatin1StringView("VERIFY ERROR:"), false, OpenVpnStage::authFailed},
    {QLatin1StringView("Use --help for more information."), false, OpenVpnStage::failed},
    {QLatin1StringView("Options error:"), false, OpenVpnStage::failed},
    {QLatin1StringView("Exiting due to fatal error"), false, OpenVpnStage::failed},
    {QLatin1StringView("Restart pause"), false, OpenVpnStage::restarting},
}};

// OpenVPN's signal lines: "SIGTERM[hard,] received, process exiting", and the restarts it does
// by itself, "SIGUSR1[soft,ping-restart] received, process restarting".
const QRegularExpression exiting(u"^SIG[A-Z0-9]+\\[[^\\]]*\\] received, process exiting$"_s);
// Only the soft form counts as a restart: "SIGUSR1[hard,] received, process restarting" matches
// neither pattern and leaves the stage as it was.
const QRegularExpression restarting(u"^SIG[A-Z0-9]+\\[soft,[^\\]]*\\] received, process restarting$"_s);

// The timestamp OpenVPN puts before every message: "2026-12-15 22:21:00 " (2.6), or
// "Tue Dec 15 22:21:00 2026 " (earlier versions).
const QRegularExpression
    timestamp(u"^(?:\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}|[A-Z][a-z]{2} [A-Z][a-z]{2} [ \\d]\\d "
              "\\d{2}:\\d{2}:\\d{2} \\d{4}) "_s);

const QString ourPrefix = u"tolvarin-"_s;
constexpr qint64 firstTailChunk = 64 * 1024;
} // namespace

QString toString(OpenVpnStage stage)
{
    switch (stage) {
    case OpenVpnStage::starting:
        return u"starting"_s;
    case OpenVpnStage::connected:
        return u"connected"_s;
    case OpenVpnStage::authFailed:
        return u"authFailed"_s;
    case OpenVpnStage::failed:
        return u"failed"_s;
    case OpenVpnStage::stopped:
        return u"stopped"_s;
    case OpenVpnStage::restarting:
        return u"restarting"_s;
    case OpenVpnStage::unknown:
        return u"unknown"_s;
    }
    return u"unknown"_s;
}

// The result is a view into `line`, so that string must outlive it. The match includes the space
// after the timestamp: "2026-12-15 22:21:00 " is 20 characters, and the message starts at index
// 20. A line without a timestamp is returned whole.
QStringView OpenVpnLog::messageOf(const QString& line)
{
    const QRegularExpressionMatch match = timestamp.match(line);
    return QStringView(line).mid(match.hasMatch() ? match.capturedLength() : 0);
}

OpenVpnStage OpenVpnLog::stageOfLine(const QString& line)
{
    const QStringView message = messageOf(line);
    for (const Marker& marker : markers) {
        if (marker.wholeMessage ? message == marker.text : message.startsWith(marker.text))
            return marker.stage;
    }
    if (exiting.match(message).hasMatch())
        return OpenVpnStage::stopped;
    if (restarting.match(message).hasMatch())
        return OpenVpnStage::restarting;
    return OpenVpnStage::unknown;
}

OpenVpnStage OpenVpnLog::readLines(const QStringList& lines)
{
    // An empty log, or one with no marker yet, therefore reads as starting and not as unknown.
    OpenVpnStage result = OpenVpnStage::starting;
    for (const QString& line : lines) {
        const OpenVpnStage stage = stageOfLine(line);
        if (stage == OpenVpnStage::unknown)
            continue;
        // OpenVPN 2.6 writes "SIGTERM[soft,auth-failure] received, process exiting" (or restarts)
        // right after AUTH_FAILED; that stop or restart is the failure's consequence, not news.
        const bool afterFailure = result == OpenVpnStage::authFailed || result == OpenVpnStage::failed;
        // Any other marker still replaces a failure: AUTH_FAILED, an exiting SIGTERM, then a
        // completed initialization give authFailed, authFailed, connected.
        if (afterFailure && (stage == OpenVpnStage::stopped || stage == OpenVpnStage::restarting))
            continue;
        result = stage;
    }
    return result;
}

QStringList OpenVpnLog::splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(text.mid(start, i - start));
        // Takes "\r\n" as one break, so "a\r\n\r\nb" gives "a", "" and "b"; without the skip each
        // pair would add an empty line.
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

std::optional<QStringList> OpenVpnLog::_listLogsNewestFirst(const QString& dir)
{
    const QDir directory(dir);
    if (!directory.exists())
        return std::nullopt;
    QFileInfoList entries = directory.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    entries.removeIf([](const QFileInfo& info) { return !info.filePath().toLower().endsWith(u".log"_s); });
    // The entries arrive sorted by name, and a stable sort keeps that order among equal
    // modification times, so ties are settled the same way on every call.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    QStringList paths;
    for (const QFileInfo& info : std::as_const(entries))
        paths.append(info.filePath());
    return paths;
}

std::optional<QString> OpenVpnLog::_configNameFromLogPath(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString last = path.mid(cut + 1);
    if (!last.toLower().endsWith(u".log"_s))
        return std::nullopt;
    const QString stem = last.chopped(4);
    // Logs of other OpenVPN set-ups are turned away here, which keeps findConnectedTunnel from
    // reporting their tunnels. The comparison is case-sensitive, unlike that of the extension:
    // "/x/tolvarin-7.LOG" gives "tolvarin-7".
    if (stem != helperTunnelName && !stem.startsWith(ourPrefix))
        return std::nullopt;
    return stem;
}

std::optional<QStringList> OpenVpnLog::_readLogLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even after an error, so only this check tells a failed read from
    // a short or empty log.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return splitLines(QString::fromUtf8(bytes));
}

std::optional<QDateTime> OpenVpnLog::timestampOf(const QString& line)
{
    const QRegularExpressionMatch match = timestamp.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    // Older timestamps pad a one-digit day with a space; simplified() makes "Dec  5" into "Dec 5",
    // as the single d in the second format expects, and drops the trailing space.
    const QString text = match.captured(0).simplified();
    QDateTime time = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
    if (!time.isValid())
        time = QDateTime::fromString(text, u"ddd MMM d HH:mm:ss yyyy"_s);
    // Digits in the right places may still be no date, such as month 13.
    return time.isValid() ? std::optional(time) : std::nullopt;
}

std::optional<FoundTunnel> OpenVpnLog::findConnectedTunnel(std::optional<QString> logDir, int tailLines)
{
    if (!logDir || logDir->isEmpty())
        return std::nullopt;
    const std::optional<QStringList> logs = _listLogsNewestFirst(*logDir);
    if (!logs)
        return std::nullopt;
    for (const QString& path : *logs) {
        const std::optional<QString> name = _configNameFromLogPath(path);
        if (!name)
            continue;
        const LogTail tail = readTail(path, tailLines);
        // An unreadable log does not end the search; an older one may still show a tunnel up.
        if (!tail.ok)
            continue;
        if (readLines(tail.lines) != OpenVpnStage::connected)
            continue;
        FoundTunnel found{*name, std::nullopt};
        // Searching from the end finds the latest completion, so after a restart the time is that
        // of the reconnection. upSince stays empty when that line has no timestamp.
        for (auto line = tail.lines.crbegin(); line != tail.lines.crend(); ++line) {
            if (stageOfLine(*line) == OpenVpnStage::connected) {
                found.upSince = timestampOf(*line);
                break;
            }
        }
        return found;
    }
    return std::nullopt;
}

LogTail OpenVpnLog::readTail(const QString& path, int maxLines)
{
    LogTail tail;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        tail.error = file.errorString();
        return tail;
    }
    const qint64 size = file.size();
    qint64 from = size;
    qint64 chunk = firstTailChunk;
    QByteArray bytes;
    // Read backwards, doubling the step, until the text holds more line breaks than lines
    // wanted (the first piece may be a partial line) or the start of the file is reached.
    while (from > 0) {
        const qint64 step = std::min(chunk, from);
        from -= step;
        if (!file.seek(from)) {
            tail.error = file.errorString();
            return tail;
        }
        const QByteArray piece = file.read(step);
        // Pieces are joined end to end, so a short one would leave a gap before the bytes already
        // held.
        if (piece.size() != step) {
            tail.error =
                file.error() != QFileDevice::NoError ? file.errorString() : u"the log shrank while being read"_s;
            return tail;
        }
        bytes.prepend(piece);
        // A "\r\n" pair is in both counts, so it is subtracted once to count as one break, as in
        // splitLines. For 5000 lines the loop goes on until at least 5002 breaks are held or the
        // file is used up, with 64 KiB read at first, then 192 and 448 KiB in total.
        const qsizetype breaks = bytes.count('\n') + bytes.count('\r') - bytes.count(QByteArrayView("\r\n"));
        if (breaks > maxLines + 1)
            break;
        chunk *= 2;
    }
    QStringList lines = splitLines(QString::fromUtf8(bytes));
    // Reading began at an arbitrary byte, so the first line may lack its beginning or start inside
    // a UTF-8 character. When the start of the file was reached, it is whole and stays.
    if (from > 0 && !lines.isEmpty())
        lines.removeFirst();
    if (lines.size() > maxLines)
        lines = lines.mid(lines.size() - maxLines);
    tail.ok = true;
    tail.lines = std::move(lines);
    return tail;
}
