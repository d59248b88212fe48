#pragma once

// tcpdump on one interface of a lab namespace, writing to a file, bounded in time twice over:
// `timeout` ends it after `seconds` whatever happens, and stop() ends it sooner by its PID.
// What it saw is then read back with a tcpdump filter, one line a packet.

#include <QProcess>
#include <QString>
#include <QStringList>

class LinkCapture {
public:
    LinkCapture(QString netns, QString interfaceName, QString file);
    ~LinkCapture();
    LinkCapture(const LinkCapture&) = delete;
    LinkCapture& operator=(const LinkCapture&) = delete;

    // Returns once tcpdump listens; false with why when it does not within a few seconds.
    bool start(int seconds, QString* why);
    void stop();
    // The captured packets `filter` matches (tcpdump's expression language), as tcpdump -n prints them.
    QStringList packets(const QString& filter) const;

private:
    QString m_netns;
    QString m_interface;
    QString m_file;
    QProcess m_tcpdump;
};
