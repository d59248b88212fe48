/*
 * Declares an abstract key-value interface: values travel as QVariant under text keys, and a
 * subclass supplies the actual storage.
 */
#pragma once

#include <QString>
#include <QVariant>

// Plain, non-secret preferences.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;
};
