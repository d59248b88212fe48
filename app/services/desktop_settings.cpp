#include "services/desktop_settings.h"

#include "platform/platform.h"
#include "utilities/diagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"DesktopSettings"_s;
const QString keepInTrayKey = u"desktop/keepInTray"_s;
const QString killSwitchKey = u"vpn/killSwitch"_s;
const QString killSwitchLocalNetworkKey = u"vpn/killSwitchLocalNetwork"_s;
const QString entryName = u"tolvarin-vpn.desktop"_s;

// A desktop entry's Exec argument: quoted when it holds anything the format reserves.
QString execArgument(const QString& program)
{
    static const QString reserved = uR"( "'\><~|&;$*?#()`)"_s;
    const QString fieldCodesKept = QString(program).replace(u'%', u"%%"_s);
    if (!std::any_of(program.cbegin(), program.cend(), [](QChar c) { return reserved.contains(c); }))
        return fieldCodesKept;
    QString quoted;
    for (const QChar c : fieldCodesKept) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // The whole value is read with the general escapes first, so backslashes are doubled again.
    quoted.replace(u"\\"_s, u"\\\\"_s);
    return u"\"%1\""_s.arg(quoted);
}
} // namespace

DesktopSettings::Options DesktopSettings::forThisDesktop(bool trayAvailable)
{
    Options options;
    options.trayAvailable = trayAvailable;
#if defined(Q_OS_LINUX)
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty())
        options.autostartFolder = config + u"/autostart"_s;
    options.killSwitchAvailable = true;
#endif
    options.launchProgram = QCoreApplication::applicationFilePath();
    return options;
}

DesktopSettings::DesktopSettings(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

bool DesktopSettings::keepInTray() const
{
    PreferencesStore* store = Platform::preferencesStore();
    return trayAvailable() && store && store->value(keepInTrayKey).toString() == u"true"_s;
}

bool DesktopSettings::setKeepInTray(bool on)
{
    return storeSwitch(keepInTrayKey, on, trayAvailable());
}

KillSwitchSetting DesktopSettings::killSwitch() const
{
    PreferencesStore* store = Platform::preferencesStore();
    if (!killSwitchAvailable() || !store)
        return {};
    return {store->value(killSwitchKey).toString() == u"true"_s,
            store->value(killSwitchLocalNetworkKey).toString() == u"true"_s,
            {}};
}

bool DesktopSettings::setKillSwitch(bool on)
{
    return storeSwitch(killSwitchKey, on, killSwitchAvailable());
}

bool DesktopSettings::setKillSwitchAllowsLocalNetwork(bool allowed)
{
    return storeSwitch(killSwitchLocalNetworkKey, allowed, killSwitchAvailable());
}

bool DesktopSettings::storeSwitch(const QString& key, bool on, bool available)
{
    PreferencesStore* store = Platform::preferencesStore();
    if (!available || !store)
        return false;
    if (on)
        store->setValue(key, u"true"_s);
    else
        store->remove(key);
    emit changed();
    return true;
}

QString DesktopSettings::autostartEntryPath() const
{
    return autostartAvailable() ? m_options.autostartFolder + u'/' + entryName : QString();
}

bool DesktopSettings::startWithSession() const
{
    return autostartAvailable() && QFileInfo(autostartEntryPath()).isFile();
}

bool DesktopSettings::setStartWithSession(bool on)
{
    if (!autostartAvailable())
        return false;
    const QString path = autostartEntryPath();
    if (!on) {
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            logLine(component, u"cannot remove "_s + path);
            return false;
        }
        emit changed();
        return true;
    }
    if (!QDir().mkpath(m_options.autostartFolder)) {
        logLine(component, u"cannot create "_s + m_options.autostartFolder);
        return false;
    }
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly)) {
        logLine(component, u"cannot write "_s + path, entry.errorString());
        return false;
    }
    const QString text = u"[Desktop Entry]\n"
                         u"Type=Application\n"
                         u"Name=Tolvarin VPN\n"
                         u"Name[zh_CN]=澜栖VPN\n"
                         u"Exec=%1\n"
                         u"Icon=tolvarin-vpn\n"
                         u"Terminal=false\n"
                         u"X-GNOME-Autostart-enabled=true\n"_s.arg(execArgument(m_options.launchProgram));
    entry.write(text.toUtf8());
    if (!entry.commit()) {
        logLine(component, u"cannot write "_s + path, entry.errorString());
        return false;
    }
    emit changed();
    return true;
}
