#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

// The one client of the hosted backend, shared by every service. Start-up creates it
// uninitialised at once and initialises it with the chosen base URL, so "no client" can
// only mean "never initialised".
class BackendClient : public QObject {
    Q_OBJECT
public:
    explicit BackendClient(QObject* parent = nullptr);
    ~BackendClient() override;

    // The client start-up created, or nullptr when none was initialised.
    static BackendClient* instance();

    // Takes the base URL and public key and restores the stored session.
    QCoro::Task<> initialize(QString baseUrl, QString publicKey);
    bool isInitialized() const { return m_initialized; }

    QString baseUrl() const { return m_baseUrl; }
    QString publicKey() const { return m_publicKey; }
    // "sb-" + the first dot-separated label of the base URL's host + "-auth-token".
    QString sessionStorageKey() const;

private:
    QCoro::Task<> restoreSession();

    QString m_baseUrl;
    QString m_publicKey;
    QString m_storedSession;
    bool m_initialized = false;
};
