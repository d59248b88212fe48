#pragma once

#include "backend_options.h"
#include "utilities/http_exchange.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QNetworkAccessManager;

// One request to the backend, relative to its base URL.
struct BackendCall {
    QByteArray verb = "GET";
    QString path;    // "/rest/v1/servers", "/auth/v1/token", ...
    QString query;   // already encoded, without "?"
    QByteArray body; // JSON text; empty sends no body
    QString bearer;  // Authorization: "Bearer " + this
    QList<QPair<QByteArray, QByteArray>> headers;
};

// Sends backend calls with the key headers, within one deadline for the whole call. Redirects
// are not followed (the bearer goes to the backend's host only) and an answer larger than the
// configured limit is aborted. GET and
// HEAD are tried again on 503, 520 or a transport failure, after the configured delays, and
// each retry says which it is in "X-Retry-Count"; a call the deadline aborted is not retried,
// and neither are POST, PUT and DELETE, which may already have taken effect.
class BackendRequester : public QObject {
    Q_OBJECT
public:
    BackendRequester(QNetworkAccessManager* network, const BackendOptions* options, QObject* parent = nullptr);

    void configure(QString baseUrl, QString publicKey);
    QString publicKey() const { return m_publicKey; }

    QCoro::Task<HttpExchange> send(BackendCall call, QDeadlineTimer deadline);

    static bool isRetriedVerb(const QByteArray& verb) { return verb == "GET" || verb == "HEAD"; }
    static bool callsForRetry(const HttpExchange& exchange);

private:
    QNetworkRequest buildRequest(const BackendCall& call, int retry) const;

    QNetworkAccessManager* m_network;
    const BackendOptions* m_options;
    QString m_baseUrl;
    QString m_publicKey;
};
