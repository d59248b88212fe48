#pragma once

#include "waiters.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

// Keeps the session and the PKCE verifier in the secure store. When the store does not
// answer within its deadline (no keyring on a headless machine, a locked keyring whose
// prompt nobody answers), the value goes to an owner-only file instead, and the next write
// the store accepts removes that file again. Jobs run one after another, so a late removal
// never overtakes the write that followed it.
class SessionStore : public QObject {
    Q_OBJECT
public:
    // `fallbackDirectory` empty: the application's data directory.
    explicit SessionStore(QString fallbackDirectory, QObject* parent = nullptr);
    ~SessionStore() override;

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<> write(QString key, QString value);
    QCoro::Task<> remove(QString key);

    QString fallbackPath(const QString& key) const;

private:
    QCoro::Task<bool> acquireTurn();
    void releaseTurn();
    // Writes the owner-only file: unlink, create 0600, write, flush, close.
    bool writeFallback(const QString& key, const QString& value, const QString& why);
    std::optional<QString> readFallback(const QString& key) const;
    void removeFallback(const QString& key);

    QString m_directory;
    bool m_busy = false;
    bool m_closing = false;
    Waiters m_turn; // jobs waiting for the one before them
};
