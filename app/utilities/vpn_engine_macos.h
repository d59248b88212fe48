#pragma once

#include "openvpn_engine.h"

#include <QStringList>
#include <optional>

QStringList defaultMacOpenVpnSearchList();

struct OpenVpnMacInstallOptions {
    QStringList searchList = defaultMacOpenVpnSearchList();
    std::optional<QString> home; // none: the environment's HOME
};

// OpenVPN as installed by a package manager on macOS, and its elevated AppleScript statements.
struct OpenVpnMacInstall : OpenVpnInstall {
    // The first existing file of the search list, with directories under
    // HOME/Library/Application Support/tolvarin-vpn; none without OpenVPN or without HOME.
    static std::optional<OpenVpnMacInstall> find(const OpenVpnMacInstallOptions& options = {});

    QString connectCommand(const QString& profilePath, const QString& logPath, const QString& pidPath) const;
    QString disconnectCommand(const QString& pidPath) const;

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

// Runs OpenVPN through osascript; macOS asks for the administrator password each time.
class MacOsVpnEngine final : public OpenVpnEngine {
    Q_OBJECT
public:
    explicit MacOsVpnEngine(MacOsVpnEngineOptions options = {}, QObject* parent = nullptr);

protected:
    std::optional<OpenVpnInstall> findInstall() const override;
    QCoro::Task<ElevatedOutcome> runElevated(QString script) override;
    QString installHint() const override;

private:
    const OpenVpnMacInstallOptions m_installOptions;
    const QString m_osascriptPath;
};
