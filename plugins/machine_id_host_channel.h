#pragma once

#include "platform/host_channel.h"

#include <QByteArray>
#include <QString>

// The Linux host's channel: answers the device identity's "getDeviceId" from the machine id,
// so that the device keeps one id across runs without a keyring. The raw machine id never
// leaves the machine: the answer is a keyed hash of it under this application's own key.
// Every other call, and a machine without a usable machine id, ends with a missing handler.
class MachineIdHostChannel final : public HostChannel {
public:
    struct Options {
        QString machineIdPath = QStringLiteral("/etc/machine-id");
    };

    MachineIdHostChannel() = default;
    explicit MachineIdHostChannel(Options options)
        : m_options(std::move(options))
    {
    }

    QCoro::Task<HostChannelResult> invoke(QString channel, QString method, QVariant arguments) override;

    // The first 32 hex digits of HMAC-SHA256 of the machine id under the application key;
    // empty unless the text is a machine id (32 hex digits, surrounding blanks ignored).
    static QString deviceIdFor(const QByteArray& machineId);

private:
    Options m_options;
};
