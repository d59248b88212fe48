/*
 * Keeps preferences in a public map that a test can fill or inspect directly.
 */
#pragma once

#include "platform/preferences_store.h"

#include <QMap>
#include <QStringList>
#include <QVariant>

// Preferences in memory, for one test (or one screenshot scene).
class FakePreferencesStore final : public PreferencesStore {
public:
    // An unknown key yields an invalid QVariant.
    QVariant value(const QString& key) const override { return items.value(key); }
    void setValue(const QString& key, const QVariant& value) override { items.insert(key, value); }
    void remove(const QString& key) override { items.remove(key); }
    // Sorted by key, as QMap orders them, not by insertion.
    QStringList keys() const override { return items.keys(); }

    QMap<QString, QVariant> items;
};
