#pragma once

#include "models/vpn_server_model.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <chrono>
#include <optional>

// Where a catalogue came from, so that the connect screen can explain an empty list.
enum class ServerCatalogSource {
    backend,       // servers loaded; the list is not empty
    noBackend,     // no backend client, or nobody signed in
    empty,         // the table answered with no rows
    noneSupported, // rows came back but none was usable
    failed,        // the query failed or timed out
};

QString toString(ServerCatalogSource source);

struct ServerCatalog {
    QList<VpnServerModel> servers; // empty unless the source is backend
    ServerCatalogSource source = ServerCatalogSource::noBackend;
    std::optional<QString> message; // only with failed
};

// Loads the servers this client can use for the signed-in user. A load reads nothing of the
// service after it has started, so the service may go while a load is under way.
class ServerCatalogService {
public:
    struct Options {
        // The whole request, retries included.
        std::chrono::milliseconds limit{12000};
    };

    ServerCatalogService() = default;
    explicit ServerCatalogService(Options options)
        : m_options(options)
    {
    }
    virtual ~ServerCatalogService() = default;

    // Never fails: every failure ends in a catalogue with source failed. One request per call.
    virtual QCoro::Task<ServerCatalog> load();

    // Keeps the rows with a usable status, the openvpn protocol and an id, in their order.
    static ServerCatalog selectUsable(const QJsonArray& rows);

private:
    Options m_options;
};
