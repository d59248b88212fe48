#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The local control plane as a child process of the test, in test mode on a free loopback port.
class ControlPlaneProcess {
public:
    explicit ControlPlaneProcess(QStringList extraArguments = {});
    ~ControlPlaneProcess();
    ControlPlaneProcess(const ControlPlaneProcess&) = delete;
    ControlPlaneProcess& operator=(const ControlPlaneProcess&) = delete;

    // Empty when it did not start; then `failure()` says why.
    QString origin() const { return m_origin; }
    QString baseUrl() const { return m_origin + QStringLiteral("/api"); }
    QString failure() const { return m_failure; }
    // Stops the process; start() runs it again on the same port over the same data file, as a
    // restarted service would come back.
    void stop();
    bool start();

    // One call of the /__test API; the decoded JSON answer (null for 204).
    QJsonValue test(const QByteArray& verb, const QString& path, const QJsonValue& body = {});
    void reset() { test("POST", QStringLiteral("/__test/reset")); }
    QString publicKey();
    void addFault(const QJsonObject& fault) { test("POST", QStringLiteral("/__test/faults"), fault); }
    // The requests recorded since the last reset whose route (path without "/api") is `route`.
    QJsonArray requestsTo(const QString& route);
    void forgetRequests() { test("DELETE", QStringLiteral("/__test/requests")); }

    // A raw API call with the public key, outside any client (for set-up only).
    QJsonValue api(const QByteArray& verb, const QString& pathAndQuery, const QJsonObject& body,
                   const QString& bearer = {});

private:
    void launch(const QString& port);
    QJsonValue exchange(const QByteArray& verb, const QString& url, const QJsonValue& body,
                        const QList<QPair<QByteArray, QByteArray>>& headers);

    QTemporaryDir m_dataDir;
    QStringList m_extraArguments;
    QProcess m_process;
    QString m_origin;
    QString m_failure;
    QString m_publicKey;
    QNetworkAccessManager m_network;
};
