#pragma once

#include <QObject>
#include <QStringList>

// Reports network changes as lists of transport kinds: "wifi", "cellular", "ethernet",
// "vpn", "bluetooth", "satellite", "other"; an empty list means no usable network.
class ReachabilityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False when the machine offers no reachability information; then no change is ever reported.
    virtual bool isAvailable() const = 0;

signals:
    void transportsChanged(const QStringList& transports);
};
