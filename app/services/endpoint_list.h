#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The published list of control-plane candidates ("/endpoints.json"), read without any I/O so
// it can be tested and fuzzed on its own.
struct PublishedList {
    QStringList candidates;
    QString failure; // set when the body is not JSON at all (worth a log line)
};

// Candidates in order: elements that are objects with a string "url", trimmed, one trailing
// "/" removed. A candidate must be https, or http to a loopback host (the local demo);
// anything else is skipped like a malformed element.
PublishedList parsePublishedList(const QByteArray& body);

// https with a host, or http to 127.0.0.0/8, ::1 or localhost.
bool isAcceptableEndpoint(const QString& url);
