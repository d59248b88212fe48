#pragma once

#include "build_settings.h"
#include "vpn/engine/openvpn_engine.h"

#include <QStringList>
#include <optional>

struct OpenVpnLinuxInstallOptions {
    QStringList searchList = BuildSettings::openVpnSearchList();
    std::optional<QString> dataHome; // none: $XDG_DATA_HOME, else $HOME/.local/share
    // Root's directory for the daemon's files; each user gets runBase + "/" + uid below it.
    QString runBase = QStringLiteral("/run/tolvarin-vpn");
    std::optional<uint> uid{}; // none: the client's own
    uint runOwner = 0;         // the owner the start script requires (root; tests run as themselves)
};

// OpenVPN as installed by the distribution, with the staging folder under the user's data home.
struct OpenVpnLinuxInstall : OpenVpnInstall {
    static std::optional<OpenVpnLinuxInstall> find(const OpenVpnLinuxInstallOptions& options = {});
    // An XDG_DATA_HOME that is not absolute is ignored, as the XDG base directory rules ask.
    static std::optional<QString> dataHomeFrom(const QString& xdgDataHome, const QString& home);

    QString disconnectScript(const QString& configName) const;
};

struct LinuxVpnEngineOptions {
    OpenVpnLinuxInstallOptions install;
    QString pkexecPath = QStringLiteral("/usr/bin/pkexec");
    QString shellPath = QStringLiteral("/bin/sh");
    QString idPath = QStringLiteral("/usr/bin/id");
    // none: asked once with `id -u`; as root the scripts run without pkexec.
    std::optional<bool> runsAsRoot;
    // The polkit action pkexec asks for when it runs the shell.
    QString elevationAction = QStringLiteral("org.freedesktop.policykit.exec");
    OpenVpnEngineOptions engine;
};

// Runs OpenVPN through pkexec, which asks for the administrator password through the desktop's
// polkit agent, or directly when the client already runs as root. polkit is asked first whether
// pkexec will prompt at all: within its "keep" time after a password, or for a user allowed
// without one, it does not.
class LinuxVpnEngine final : public OpenVpnEngine {
    Q_OBJECT
public:
    explicit LinuxVpnEngine(LinuxVpnEngineOptions options = {}, QObject* parent = nullptr);

protected:
    std::optional<OpenVpnInstall> findInstall() const override;
    QCoro::Task<ElevatedOutcome> runElevated(QString script) override;
    QCoro::Task<bool> startPrompts() override;
    QString installHint() const override;

private:
    // Asked once with `id -u`, unless the options said.
    QCoro::Task<bool> runsAsRoot();

    const OpenVpnLinuxInstallOptions m_installOptions;
    const QString m_pkexecPath;
    const QString m_shellPath;
    const QString m_idPath;
    std::optional<bool> m_runsAsRoot;
    const QString m_elevationAction;
};
