#pragma once

#include "build_settings.h"
#include "platform/process_runner.h"
#include "vpn/engine/openvpn_engine.h"

#include <QStringList>
#include <optional>

struct OpenVpnLinuxInstallOptions {
    // The list the helper searches too: the client only tells the user when none is there.
    QStringList searchList = BuildSettings::openVpnSearchList();
    // The helper's run base; each user's files are in runBase + "/" + uid below it.
    QString runBase = BuildSettings::runBase();
    std::optional<uint> uid{}; // none: the client's own
};

// OpenVPN as installed by the distribution; root's helper runs it.
struct OpenVpnLinuxInstall : OpenVpnInstall {
    static std::optional<OpenVpnLinuxInstall> find(const OpenVpnLinuxInstallOptions& options = {});
};

// The helper's standard input for a start: the checked profile, the credentials, the kill switch
// and the control plane's host, each framed as "<name> <length>\n<bytes>\n", then "end\n".
QByteArray helperStartInput(const StartPlan& plan, const KillSwitchSetting& killSwitch);

struct LinuxVpnEngineOptions {
    OpenVpnLinuxInstallOptions install;
    QString helperPath = BuildSettings::helperPath();
    // Tests only, as root: a program the helper is run through, with the helper and its arguments
    // as its own (the lab's runner into its client namespace). Empty: the helper itself.
    QString helperLauncher;
    QString pkexecPath = QStringLiteral("/usr/bin/pkexec");
    QString idPath = QStringLiteral("/usr/bin/id");
    // none: asked once with `id -u`; as root the helper runs without pkexec.
    std::optional<bool> runsAsRoot;
    // The polkit action of the helper's start, asked about before it runs.
    QString startAction = QStringLiteral("org.tolvarin.vpn.start");
    KillSwitchSetting killSwitch;
    OpenVpnEngineOptions engine;
};

// Starts and stops the tunnel through the root helper, run by pkexec (polkit lets the active
// local user through without a prompt) or directly when the client already runs as root. The
// tunnel is always the configuration `tunnel`, one per user; its log, PID and status files are
// readable by the user, so a tunnel found at start is adopted without asking root.
class LinuxVpnEngine final : public OpenVpnEngine {
    Q_OBJECT
public:
    explicit LinuxVpnEngine(LinuxVpnEngineOptions options = {}, QObject* parent = nullptr);

    bool reportsTraffic() const override { return true; }
    QString tunnelNameFor(const VpnProfile& profile) const override;
    // The helper's start sets the kill switch and its stop keeps it, so a reconnect opens no gap;
    // a disconnect, and the switch turned off, lift it with the helper's unblock.
    QCoro::Task<> disconnect() override;
    void setKillSwitch(const KillSwitchSetting& setting) override;
    bool holdsTrafficBlock() const override { return m_holdsTrafficBlock; }

protected:
    std::optional<OpenVpnInstall> findInstall() const override;
    QCoro::Task<StartOutcome> startDaemon(OpenVpnInstall install, StartPlan plan) override;
    QCoro::Task<> stopDaemon(OpenVpnInstall install, QString configName) override;
    QCoro::Task<bool> startPrompts() override;
    // The helper always has OpenVPN write its PID file, and removes it at a stop: a log whose
    // daemon was killed, or crashed, still ends connected.
    bool adoptsOnlyALiveDaemon() const override { return true; }
    std::optional<QString> statusFilePath(const OpenVpnInstall& install, const QString& configName) const override;
    QString installHint() const override;
    // From the DNS hook's record (tunnel.dns): DNS not protected on this system, or not pushed.
    std::optional<QString> connectedNotice(const OpenVpnInstall& install, const QString& configName) const override;

private:
    // Runs the helper with one verb and waits for it; not started when the result says so.
    QCoro::Task<ProcessResult> runHelper(QString verb, uint user, QByteArray standardInput);
    // Asked once with `id -u`, unless the options said.
    QCoro::Task<bool> runsAsRoot();
    // The helper's unblock, unless a start since `startsBefore` set the block again.
    QCoro::Task<> liftTrafficBlock(quint64 startsBefore);
    void setHoldsTrafficBlock(bool holds);

    const OpenVpnLinuxInstallOptions m_installOptions;
    const QString m_helperPath;
    const QString m_helperLauncher;
    const QString m_pkexecPath;
    const QString m_idPath;
    std::optional<bool> m_runsAsRoot;
    const QString m_startAction;
    KillSwitchSetting m_killSwitch;
    bool m_holdsTrafficBlock = false;
    quint64 m_startsSent = 0;
};
