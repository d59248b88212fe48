#pragma once

#include "platform/secure_store.h"

// The system keyring through QtKeychain (the Secret Service on Linux). Items never fall
// back to a clear-text file when no keyring is available. A read that finds nothing in a
// locked keyring fails instead of answering notFound.
class KeychainSecureStore final : public SecureStore {
public:
    struct Options {
        // Groups this application's items in the keyring.
        QString service = QStringLiteral("tolvarin-vpn");
    };

    KeychainSecureStore();
    explicit KeychainSecureStore(Options options);

    QCoro::Task<SecureStoreResult> read(QString key) override;
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override;
    QCoro::Task<SecureStoreResult> remove(QString key) override;

private:
    Options m_options;
};
