/*
 * A secure store in memory for testing sign-out when the stored session cannot be erased. Reads
 * and writes work on a plain map, while removal fails by default, or waits on a gate when told to
 * be silent. The destructor opens that gate, so a removal still waiting can finish before the
 * store is gone.
 */
#pragma once

#include "platform/platform.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QCoroSignal>

// A keyring that reads and writes but cannot forget: removals fail, or never answer.
class StickyStore final : public SecureStore {
public:
    ~StickyStore() override
    {
        m_gate.release();
        // Delivers what is posted to the gate while the gate still exists.
        QCoreApplication::sendPostedEvents(&m_gate);
    }
    QCoro::Task<SecureStoreResult> read(QString name) override
    {
        if (!items.contains(name))
            co_return SecureStoreResult{SecureStoreResult::Status::notFound, {}, {}};
        co_return SecureStoreResult{SecureStoreResult::Status::ok, items.value(name), {}};
    }
    QCoro::Task<SecureStoreResult> write(QString name, QString value) override
    {
        items.insert(name, value);
        co_return SecureStoreResult{};
    }
    QCoro::Task<SecureStoreResult> remove(QString name) override
    {
        if (!removes) {
            // Only consulted while removals are refused; the item stays in the map either way.
            if (silent)
                co_await qCoro(&m_gate, &Gate::released);
            co_return SecureStoreResult{SecureStoreResult::Status::failed, {}, QStringLiteral("the keyring is locked")};
        }
        items.remove(name);
        co_return SecureStoreResult{};
    }
    QMap<QString, QString> items;
    bool removes = false;
    bool silent = false;

private:
    Gate m_gate;
};
