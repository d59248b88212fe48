#pragma once

#include "secure_store.h"

#include <chrono>
#include <memory>

// Gives every job of another store a deadline: a locked keyring can wait for a prompt
// that nobody answers, and nothing in the App may hang on it.
class DeadlineSecureStore final : public SecureStore {
public:
    DeadlineSecureStore(std::unique_ptr<SecureStore> inner, std::chrono::milliseconds deadline);

    QCoro::Task<SecureStoreResult> read(QString key) override;
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override;
    QCoro::Task<SecureStoreResult> remove(QString key) override;

private:
    QCoro::Task<SecureStoreResult> bounded(QCoro::Task<SecureStoreResult> job);

    std::unique_ptr<SecureStore> m_inner;
    std::chrono::milliseconds m_deadline;
};
