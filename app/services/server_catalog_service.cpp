#include "server_catalog_service.h"

#include "models/wire_values.h"
#include "services/backend/backend_client.h"

using namespace Qt::StringLiterals;

namespace {
// Compared in lower case. A status outside this list, such as "busy", leaves the row usable.
const QStringList unusableStatuses{u"offline"_s, u"maintenance"_s, u"disabled"_s, u"down"_s};

QString loweredText(const QJsonObject& row, QStringView column)
{
    return Wire::text(row.value(column)).toLower();
}
} // namespace

QString toString(ServerCatalogSource source)
{
    switch (source) {
    case ServerCatalogSource::backend:
        return u"backend"_s;
    case ServerCatalogSource::noBackend:
        return u"noBackend"_s;
    case ServerCatalogSource::empty:
        return u"empty"_s;
    case ServerCatalogSource::noneSupported:
        return u"noneSupported"_s;
    case ServerCatalogSource::failed:
        return u"failed"_s;
    }
    return {};
}

QCoro::Task<ServerCatalog> ServerCatalogService::load()
{
    // Copied before the first co_await, because the service may be destroyed while the query is
    // pending.
    const std::chrono::milliseconds limit = m_options.limit;
    BackendClient* client = BackendClient::instance();
    if (!client || !client->isSignedIn())
        co_return ServerCatalog{{}, ServerCatalogSource::noBackend, std::nullopt};

    const BackendResult<QJsonArray> rows =
        co_await client->select(BackendClient::from(u"servers"_s)
                                    .select(u"id, name, country, country_code, protocol, status, is_premium"_s)
                                    .order(u"country"_s),
                                limit);
    if (!rows) {
        const BackendError& error = rows.error();
        // A timeout gets its own text; other errors show their message, or their toString form
        // when the message is empty.
        if (error.kind == BackendErrorKind::timedOut)
            co_return ServerCatalog{{}, ServerCatalogSource::failed, u"The server list took too long to answer."_s};
        co_return ServerCatalog{
            {}, ServerCatalogSource::failed, error.message.isEmpty() ? error.toString() : error.message};
    }
    // One such row fails the whole load. selectUsable would read it as an empty object and drop it
    // silently, hiding a broken answer.
    for (const QJsonValue& row : rows.value()) {
        if (!row.isObject())
            co_return ServerCatalog{
                {}, ServerCatalogSource::failed, u"The server list holds a row that is not an object."_s};
    }
    co_return selectUsable(rows.value());
}

ServerCatalog ServerCatalogService::selectUsable(const QJsonArray& rows)
{
    ServerCatalog catalog;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        if (unusableStatuses.contains(loweredText(row, u"status")))
            continue;
        if (loweredText(row, u"protocol") != u"openvpn")
            continue;
        VpnServerModel server = VpnServerModel::fromRow(row);
        if (!server.id.isEmpty())
            catalog.servers.append(std::move(server));
    }
    // No rows at all gives empty; three rows that are all "offline" give noneSupported, so the two
    // cases can be explained differently.
    if (!catalog.servers.isEmpty())
        catalog.source = ServerCatalogSource::backend;
    else
        catalog.source = rows.isEmpty() ? ServerCatalogSource::empty : ServerCatalogSource::noneSupported;
    return catalog;
}
