/*
 * Declares a PreferencesStore whose four operations all work on one QSettings member, so values
 * outlast the process.
 */
#pragma once

#include "platform/preferences_store.h"

#include <QSettings>

class SettingsPreferencesStore final : public PreferencesStore {
public:
    SettingsPreferencesStore();

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;

private:
    QSettings m_settings;
};
