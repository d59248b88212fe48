#pragma once

#include "accounts.h"
#include "api_http_server.h"
#include "auth_api.h"
#include "control_plane_options.h"
#include "fault_injector.h"
#include "functions_api.h"
#include "mailer.h"
#include "procedures.h"
#include "rest_api.h"
#include "server_clock.h"
#include "sessions.h"
#include "site_pages.h"
#include "store.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

namespace controlplane {

// The whole local control plane: one object per server, so tests can run several side by side.
class ControlPlane : public QObject {
    Q_OBJECT
public:
    explicit ControlPlane(ControlPlaneOptions options, QObject* parent = nullptr);
    ~ControlPlane() override;

    enum class StartResult { ok, badSetup, portTaken };
    // Opens the data, loads the demo data on a first start and listens.
    StartResult start(QString& error);

    quint16 port() const { return m_port; }
    QString listenOrigin() const; // scheme://host:port actually listened on
    QString publicOrigin() const { return m_publicOrigin; }
    const ControlPlaneOptions& options() const { return m_options; }

    // Answers one request (also usable without a socket).
    Reply handle(const HttpRequest& request);

private:
    HttpResponse route(const HttpRequest& request);
    HttpResponse testApi(const HttpRequest& request);
    void remember(const HttpRequest& request);
    void watchConnection(QTcpSocket* socket);
    bool resetData(QString& error);

    ControlPlaneOptions m_options;
    ServerClock m_clock;
    Store m_store;
    Accounts m_accounts;
    Sessions m_sessions;
    Mailer m_mailer;
    Procedures m_procedures;
    AuthApi m_auth;
    RestApi m_rest;
    FunctionsApi m_functions;
    SitePages m_site;
    FaultInjector m_faults;
    QJsonArray m_requests;
    QPointer<ApiHttpServer> m_http;
    QPointer<QTcpServer> m_listener;
    quint16 m_port = 0;
    QString m_publicOrigin;
};

} // namespace controlplane
