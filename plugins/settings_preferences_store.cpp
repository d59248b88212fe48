/*
 * Keeps preferences in the user's native QSettings storage. Each write or removal is synced at
 * once instead of waiting for Qt's delayed flush.
 */
#include "settings_preferences_store.h"

using namespace Qt::StringLiterals;

SettingsPreferencesStore::SettingsPreferencesStore()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, u"tolvarin"_s, u"tolvarin-vpn"_s)
{
}

QVariant SettingsPreferencesStore::value(const QString& key) const
{
    // A key that was never set gives an invalid QVariant.
    return m_settings.value(key);
}

void SettingsPreferencesStore::setValue(const QString& key, const QVariant& value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
}

void SettingsPreferencesStore::remove(const QString& key)
{
    m_settings.remove(key);
    m_settings.sync();
}

QStringList SettingsPreferencesStore::keys() const
{
    return m_settings.allKeys();
}
