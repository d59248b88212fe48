#pragma once

#include "fake_preferences.h"
#include "gate.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>

// In-memory secure store. `answers` false makes every job wait until the store is destroyed
// (a keyring prompt nobody answers); `failWith` makes every job fail with that text.
class FakeSecureStore final : public SecureStore {
public:
    ~FakeSecureStore() override
    {
        m_gate.release();
        // Awaited signals arrive through the event queue: deliver them before the gate goes,
        // or the waiting jobs are never resumed (and leak).
        QCoreApplication::sendPostedEvents(&m_gate);
    }
    QCoro::Task<SecureStoreResult> read(QString key) override;
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override;
    QCoro::Task<SecureStoreResult> remove(QString key) override;

    enum Job { reading = 1, writing = 2, removing = 4 };

    QMap<QString, QString> items;
    bool answers = true;
    QString failWith; // non-empty: the jobs in `failing` fail with this text
    int failing = reading | writing | removing;
    int jobs = 0;

private:
    QCoro::Task<> waitUnlessAnswering();
    bool fails(Job job) const { return !failWith.isEmpty() && (failing & job); }
    Gate m_gate;
};

// Answers every check with `answer`; with `holds` set, only once released (or destroyed).
class FakeElevationAuthority final : public ElevationAuthority {
public:
    ~FakeElevationAuthority() override { release(); }
    QCoro::Task<ElevationCheck> check(QString actionId) override;
    void release()
    {
        holds = false;
        m_gate.release();
        QCoreApplication::sendPostedEvents(&m_gate);
    }

    ElevationCheck answer = ElevationCheck::unanswered;
    bool holds = false;
    QStringList asked; // the action of every check, in order

private:
    Gate m_gate;
};

class FakeLocalNotifications final : public LocalNotifications {
public:
    struct Posted {
        int id;
        QString title;
        QString body;
    };

    QCoro::Task<PlatformStatus> initialize() override;
    QCoro::Task<PlatformStatus> show(int id, QString title, QString body) override;
    QCoro::Task<bool> requestPermission() override;

    QString initializeError; // non-empty: initialize fails with it
    QString showError;       // non-empty: show fails with it
    QList<Posted> posted;
    int permissionRequests = 0;
};

class FakeReachabilityMonitor final : public ReachabilityMonitor {
public:
    bool isAvailable() const override { return available; }
    void report(const QStringList& transports) { emit transportsChanged(transports); }

    bool available = true;
};

class FakeClock final : public Clock {
public:
    QDateTime now() const override { return current; }
    QDateTime current = QDateTime::currentDateTimeUtc();
};

class FakeUrlOpener final : public UrlOpener {
public:
    bool openExternal(const QUrl& url) override
    {
        opened.append(url);
        return succeeds;
    }
    QList<QUrl> opened;
    bool succeeds = true;
};
