#pragma once

#include "vpn/engine/vpn_types.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// What every kind of profile carries.
class VpnProfile {
public:
    explicit VpnProfile(QString name);
    virtual ~VpnProfile();
    // The kind's name, as printed in UnsupportedProfileException.
    virtual QString kindName() const = 0;

    QString name;
};

// An OpenVPN configuration as issued for one server, with its credentials.
class OpenVpnProfile final : public VpnProfile {
public:
    OpenVpnProfile(QString name, QString configText, std::optional<QString> username, std::optional<QString> password);
    QString kindName() const override;

    QString configText;
    std::optional<QString> username;
    std::optional<QString> password;
};

// Raised by an engine that is handed a kind of profile it cannot run.
class UnsupportedProfileException : public std::exception {
public:
    UnsupportedProfileException(QString engineDescription, QString profileKind);
    QString text() const { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

// "Block traffic outside the VPN": while a tunnel is wanted, only the tunnel, its servers and
// the control plane are reachable (and the local network, when allowed).
struct KillSwitchSetting {
    bool on = false;
    bool allowsLocalNetwork = false;
    // The control plane's host (a name or an address), let through so a reconnect can fetch a
    // new profile.
    QString controlPlaneHost;
    bool operator==(const KillSwitchSetting&) const = default;
};

// Stage reports: the stage and a message ("" for progress, a sentence for the user with error).
using StageReporter = std::function<void(VPNStage stage, QString message)>;

// The engine the VPN service programs against. Note that `connect` hides QObject::connect
// inside engine classes; they call QObject::connect explicitly.
class VpnEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Reports prepare, then connected when a tunnel of this system is already up.
    virtual QCoro::Task<> initialize(StageReporter onStage) = 0;
    // Completes once the start has returned; the outcome arrives later as stage reports.
    virtual QCoro::Task<> connect(std::shared_ptr<const VpnProfile> profile) = 0;
    // Completes after the stop has returned; ends with a disconnected report.
    virtual QCoro::Task<> disconnect() = 0;
    virtual bool reportsTraffic() const = 0;
    // Names the engine in UnsupportedProfileException.
    virtual QString description() const = 0;
    // The tunnel initialize() found up, until the next connect or disconnect.
    virtual std::optional<FoundTunnel> foundTunnel() const { return std::nullopt; }
    // The name a tunnel started from `profile` goes by, as foundTunnel() gives it after a restart.
    virtual QString tunnelNameFor(const VpnProfile& profile) const { return profile.name; }
    // Taken by the next start; turning the switch off lifts a block that holds at once. An
    // engine without a kill switch ignores it.
    virtual void setKillSwitch(const KillSwitchSetting&) {}
    // A start set the block and no disconnect or switching off has lifted it yet.
    virtual bool holdsTrafficBlock() const { return false; }

signals:
    void trafficBlockChanged();
    // While a tunnel is up, from an engine that reports traffic: the bytes it has carried so far.
    void statusReported(const VpnStatus& status);
    // The catalogue key of a sentence for the user about the tunnel that just came up (its DNS
    // not protected, say).
    void noticePosted(const QString& textKey);
};
