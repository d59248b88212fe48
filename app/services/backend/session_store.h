#pragma once

#include "platform/secure_store.h"
#include "utilities/waiters.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

// Keeps the session and the PKCE verifier in the secure store. When the store does not
// answer within its deadline (no keyring on a headless machine, a locked keyring whose
// prompt nobody answers), the value goes to an owner-only file instead, and the next write
// the store accepts removes that file again. A removal the store does not confirm leaves a
// "signed out" mark in the file's place instead: reads then find nothing, whatever the store
// still holds, until a write or a removal succeeds. Jobs run one after another, so a late
// removal never overtakes the write that followed it. The device identity keeps its id the
// same way.
class SessionStore : public QObject {
    Q_OBJECT
public:
    // `fallbackDirectory` empty: the application's data directory. `component` names the
    // owner in the log lines.
    explicit SessionStore(QString fallbackDirectory, QObject* parent = nullptr,
                          QString component = QStringLiteral("BackendClient"));
    ~SessionStore() override;

    // ok with the value (the owner-only file's when there is one), notFound when nothing is
    // kept, failed or timedOut when the store could not be read: what it holds is then unknown.
    QCoro::Task<SecureStoreResult> read(QString key);
    // True when the value was kept: in the secure store, else in the owner-only file.
    QCoro::Task<bool> write(QString key, QString value);
    QCoro::Task<> remove(QString key);

    QString fallbackPath(const QString& key) const;

private:
    QCoro::Task<bool> acquireTurn();
    void releaseTurn();
    // Keeps the value in the owner-only file and says so once.
    bool writeFallback(const QString& key, const QString& value, const QString& why);
    // Replaces the owner-only file: a new 0600 file beside it, written and synced, renamed over
    // it. On failure the old file stays as it was. The error, or nothing.
    QString writeFile(const QString& key, const QString& text);
    std::optional<QString> readFallback(const QString& key) const;
    void removeFallback(const QString& key);

    QString m_directory;
    QString m_component;
    bool m_busy = false;
    bool m_closing = false;
    Waiters m_turn; // jobs waiting for the one before them
};
