#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// A gnome-keyring daemon of the test's own on the session bus (run under dbus-run-session),
// whose login keyring lives in a temporary home and is unlocked at start.
class KeyringDaemon {
public:
    static inline const QString secretsService = QStringLiteral("org.freedesktop.secrets");
    static inline const QString loginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");

    KeyringDaemon() = default;
    ~KeyringDaemon() { stop(); }
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;

    enum class Outcome { started, unavailable, failed };
    // `why` says what is missing (unavailable: the test skips) or what went wrong.
    Outcome start(QString* why);
    void stop();
    // Locks the login keyring, or unlocks it with its password the way the desktop's login
    // does (no prompt). False with `why` when the daemon refuses.
    bool lock(QString* why);
    bool unlock(QString* why);

private:
    QTemporaryDir m_home;
    QProcess m_daemon;
};

// Starts `daemon` in a test's initTestCase: skips the test where the machine has no keyring to
// offer, fails it where one would not start.
#define TOLVARIN_START_KEYRING(daemon)                                                                                 \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        const KeyringDaemon::Outcome outcome_ = (daemon).start(&why_);                                                 \
        if (outcome_ == KeyringDaemon::Outcome::unavailable)                                                           \
            QSKIP(qPrintable(why_));                                                                                   \
        QVERIFY2(outcome_ == KeyringDaemon::Outcome::started, qPrintable(why_));                                       \
    } while (false)
