#pragma once

#include <QCoroTask>
#include <QString>

struct SecureStoreResult {
    enum class Status { ok, notFound, failed, timedOut };
    Status status = Status::ok;
    QString value; // the stored text, with ok from read
    QString error; // with failed or timedOut

    bool succeeded() const { return status == Status::ok || status == Status::notFound; }
    bool operator==(const SecureStoreResult&) const = default;
};

// Key-value store for secrets (the system keyring). Every job answers within its deadline. A
// read answers notFound only when the store is sure nothing is kept under the key; a keyring
// it cannot look into (locked, not running, not answering) is a failure, never an absence.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<SecureStoreResult> read(QString key) = 0;
    virtual QCoro::Task<SecureStoreResult> write(QString key, QString value) = 0;
    virtual QCoro::Task<SecureStoreResult> remove(QString key) = 0;
};
