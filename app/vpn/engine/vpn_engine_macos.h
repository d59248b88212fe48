#pragma once

#include "vpn/engine/openvpn_engine.h"

#include <QStringList>
#include <optional>

QStringList defaultMacOpenVpnSearchList();

struct OpenVpnMacInstallOptions {
    QStringList searchList = defaultMacOpenVpnSearchList();
    std::optional<QString> home; // none: the environment's HOME
    // Root's directory for the daemon's files; each user gets runBase + "/" + uid below it.
    QString runBase = QStringLiteral("/var/run/tolvarin-vpn");
    std::optional<uint> uid{}; // none: the client's own
    uint runOwner = 0;         // the owner the start script requires (root; tests run as themselves)
};

// OpenVPN as installed by a package manager on macOS, and its elevated AppleScript statements.
struct OpenVpnMacInstall : OpenVpnInstall {
    // The first existing file of the search list, with the staging folder under
    // HOME/Library/Application Support/tolvarin-vpn; none without OpenVPN or without HOME.
    static std::optional<OpenVpnMacInstall> find(const OpenVpnMacInstallOptions& options = {});

    static QString connectCommand(const StartScriptInput& input);
    QString disconnectCommand(const QString& configName) const;

    // "do shell script" with administrator privileges, for any shell script.
    static QString statementFor(const QString& script);
    static QString _q(const QString& text);
    static QString _appleScript(const QString& text);
};

struct MacOsVpnEngineOptions {
    OpenVpnMacInstallOptions install;
    QString osascriptPath = QStringLiteral("/usr/bin/osascript");
    OpenVpnEngineOptions engine;
};

// Runs OpenVPN through osascript; macOS asks for the administrator password each time. The
// profile and credentials are staged in the user's folder, and root's start script copies them.
class MacOsVpnEngine final : public OpenVpnEngine {
    Q_OBJECT
public:
    explicit MacOsVpnEngine(MacOsVpnEngineOptions options = {}, QObject* parent = nullptr);

protected:
    std::optional<OpenVpnInstall> findInstall() const override;
    std::optional<QString> prepareStart(const OpenVpnInstall& install, const StartPlan& plan) override;
    QCoro::Task<StartOutcome> startDaemon(OpenVpnInstall install, StartPlan plan) override;
    QCoro::Task<> stopDaemon(OpenVpnInstall install, QString configName) override;
    bool abandonStart() override;
    QString installHint() const override;

private:
    struct ElevatedOutcome {
        bool succeeded = false;
        bool refused = false; // the administrator prompt was declined or failed
        QString output;       // the script's standard output
        QString errors;       // what osascript reported on standard error
    };
    // A start prepared and not yet returned from the administrator prompt.
    struct PendingStart {
        QString startId;
        QString abandonedMark;
    };

    // Runs a shell script with administrator rights and waits for it.
    QCoro::Task<ElevatedOutcome> runElevated(QString script);

    const OpenVpnMacInstallOptions m_installOptions;
    const QString m_osascriptPath;
    // The files and script of the start prepared last.
    ScriptedStart m_prepared;
    std::optional<PendingStart> m_pendingStart;
    // The start id of the newest start: only it may remove the staged credentials it wrote.
    QString m_latestStartId;
};
