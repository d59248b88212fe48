/*
 * Runs tcpdump as a child process in a namespace and reads its capture file back with a second,
 * short-lived tcpdump. The long-lived process object is the shared state: start() launches it and
 * waits for its listening line, and stop() interrupts it and waits for its end. packets() touches
 * only the file.
 */
#include "link_capture.h"

#include <QElapsedTimer>
#include <csignal>

using namespace Qt::StringLiterals;

LinkCapture::LinkCapture(QString netns, QString interfaceName, QString file)
    : m_netns(std::move(netns))
    , m_interface(std::move(interfaceName))
    , m_file(std::move(file))
{
}

LinkCapture::~LinkCapture()
{
    stop();
}

bool LinkCapture::start(int seconds, QString* why)
{
    // -U writes each packet as it comes, so what was seen before stop() is all in the file.
    m_tcpdump.start(u"/usr/bin/timeout"_s, {QString::number(seconds), u"/usr/sbin/ip"_s, u"netns"_s, u"exec"_s, m_netns,
                                            u"/usr/bin/tcpdump"_s, u"-i"_s, m_interface, u"-n"_s, u"-U"_s, u"-Z"_s,
                                            u"root"_s, u"-w"_s, m_file});
    if (!m_tcpdump.waitForStarted(5000)) {
        *why = u"tcpdump did not start: "_s + m_tcpdump.errorString();
        return false;
    }
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    // The listening line may arrive in pieces, so standard error is gathered until it holds the
    // words. The loop also ends when the process does, so an interface that does not exist fails
    // at once.
    while (!said.contains("listening on") && waited.elapsed() < 5000 && m_tcpdump.state() == QProcess::Running) {
        m_tcpdump.waitForReadyRead(100);
        said += m_tcpdump.readAllStandardError();
    }
    if (!said.contains("listening on")) {
        *why = u"tcpdump did not listen on "_s + m_interface + u": "_s + QString::fromUtf8(said);
        stop();
        return false;
    }
    return true;
}

void LinkCapture::stop()
{
    if (m_tcpdump.state() == QProcess::NotRunning)
        return;
    // timeout passes the signal on to tcpdump, which then writes what it holds and ends.
    ::kill(pid_t(m_tcpdump.processId()), SIGINT);
    if (!m_tcpdump.waitForFinished(5000)) {
        m_tcpdump.kill();
        m_tcpdump.waitForFinished(2000);
    }
}

QStringList LinkCapture::packets(const QString& filter) const
{
    QProcess reader;
    reader.start(u"/usr/bin/tcpdump"_s, {u"-r"_s, m_file, u"-n"_s, filter});
    // A reader that cannot finish gives one line of explanation in place of packets.
    if (!reader.waitForFinished(10000))
        return {u"tcpdump could not read "_s + m_file};
    return QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}
