/*
 * Loads the server catalogue, turns it into rows for the sheet and hands a pick to the
 * connection's selection. The selected server is not stored here: it is read from the connection
 * each time, so the chip and the rows follow it. One signal, serversChanged, makes the view read
 * the getters again, whether the catalogue, the language, the access or the selected server
 * changed. Rows are known to the view by position, so drawing, the opening row and the pick all go
 * through serversInListOrder().
 */
#include "server_picker.h"

#include "l10n/app_localizations.h"
#include "utilities/diagnostics.h"
#include "utilities/launch.h"
#include "vpn/vpn_connection.h"

#include <QCollator>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString component = u"ConnectScreen"_s;
} // namespace

ServerPicker::ServerPicker(QObject* parent)
    : ScreenController(parent)
{
}

// Null while the root is not known. Bindings can call the getters that early, so callers check the
// result.
VpnConnection* ServerPicker::connection() const
{
    return app() ? app()->connection() : nullptr;
}

void ServerPicker::opened()
{
    // Country names and their sort order both depend on the language, so a change has the rows
    // built again from m_servers without another load.
    QObject::connect(app()->texts(), &AppLocalizations::languageChanged, this, &ServerPicker::serversChanged);
    if (VpnConnection* tunnel = connection())
        QObject::connect(tunnel, &VpnConnection::serverChanged, this, &ServerPicker::serversChanged);
    // The view bound these before the root was known.
    emit serversChanged();
    launch(loadServerCatalog());
}

void ServerPicker::setHasAccess(bool hasAccess)
{
    m_hasAccess = hasAccess;
    // Set on every reading of the account: the lock badges are drawn again whenever it changes,
    // not only for another language.
    emit serversChanged();
}

std::optional<VpnServerModel> ServerPicker::selectedServer() const
{
    return connection() ? connection()->server() : std::nullopt;
}

QCoro::Task<> ServerPicker::loadServerCatalog()
{
    // The picker may be destroyed while the load is suspended; no member may be touched after the
    // co_await until this pointer is checked.
    QPointer self(this);
    // Without a catalogue service the default catalogue takes the same path below, so the picker
    // still leaves its loading state.
    ServerCatalog catalog;
    if (ServerCatalogService* service = app()->catalog())
        catalog = co_await service->load();
    if (!self)
        co_return;
    m_servers = catalog.servers;
    m_catalogSource = catalog.source;
    // Why it failed is for the log: what the backend said is not shown as received.
    if (catalog.source == ServerCatalogSource::failed && catalog.message)
        logLine(component, u"the server list could not be loaded"_s, *catalog.message);
    // Stays true from here on: during a later retry catalogEmptyMessage() keeps giving the last
    // outcome, and retryingCatalog() tells that a load is running.
    m_catalogLoaded = true;
    // The server wanted before when it is still listed, else the first one the account can use.
    if (VpnConnection* tunnel = connection())
        tunnel->selection()->setCatalogue(m_servers);
    // Comes after the selection has received the list, so bindings that read again see both
    // together.
    emit serversChanged();
}

void ServerPicker::retryServerCatalog()
{
    // Drops a second tap during a retry. A QCoro task runs at once up to its first suspension, so
    // retryCatalog() has set the flag before control returns here.
    if (m_retryingCatalog)
        return;
    launch(retryCatalog());
}

QCoro::Task<> ServerPicker::retryCatalog()
{
    QPointer self(this);
    m_retryingCatalog = true;
    emit serversChanged();
    co_await loadServerCatalog();
    // loadServerCatalog() also returns normally when the picker is gone, so its end does not prove
    // that the members still exist.
    if (!self)
        co_return;
    // The load emitted its signal while this flag was still true; a second one is needed for the
    // view to see the retry end.
    m_retryingCatalog = false;
    emit serversChanged();
}

QString ServerPicker::catalogEmptyMessage() const
{
    AppLocalizations* texts = app() ? app()->texts() : nullptr;
    if (!texts)
        return {};
    if (!m_catalogLoaded)
        return texts->catalogLoading();
    // With no default, a compiler can warn when an enumerator is left out; a value not matched
    // here would get the failure text.
    switch (m_catalogSource) {
    case ServerCatalogSource::backend:
    case ServerCatalogSource::empty:
        return texts->catalogEmpty();
    case ServerCatalogSource::noBackend:
        return texts->catalogNoBackend();
    case ServerCatalogSource::noneSupported:
        return texts->catalogNoneSupported();
    case ServerCatalogSource::failed:
        break;
    }
    return texts->catalogFailed();
}

QString ServerPicker::serverFlag() const
{
    const std::optional<VpnServerModel> selected = selectedServer();
    // The globe stands in both when nothing is selected and when the selected server has no flag.
    return selected && !selected->flag.isEmpty() ? selected->flag : u"🌐"_s;
}

QString ServerPicker::serverCountry() const
{
    AppLocalizations* texts = app() ? app()->texts() : nullptr;
    if (!texts)
        return {};
    const std::optional<VpnServerModel> selected = selectedServer();
    return selected ? selected->localizedCountry(*texts) : texts->selectServer();
}

QString ServerPicker::serverChipName() const
{
    AppLocalizations* texts = app() ? app()->texts() : nullptr;
    if (!texts)
        return {};
    const std::optional<VpnServerModel> selected = selectedServer();
    return selected ? AppLocalizations::fill(texts->serverChipName(), {{u"server"_s, selected->localizedCountry(*texts)}})
                    : texts->selectServer();
}

QVariantList ServerPicker::serverRows() const
{
    QVariantList rows;
    AppLocalizations* texts = app() ? app()->texts() : nullptr;
    if (!texts)
        return rows;
    const std::optional<VpnServerModel> selected = selectedServer();
    for (const VpnServerModel& server : serversInListOrder()) {
        const bool locked = server.isPremium && !m_hasAccess;
        const bool isSelected = selected && server.id == selected->id;
        // For example, without access a premium server reads serverRowSelectedLocked when selected
        // and premiumNodeLocked when not; a free server that is not selected gets an empty text.
        const QString description = isSelected ? (locked ? texts->serverRowSelectedLocked() : texts->serverRowSelected())
                                               : (locked ? texts->premiumNodeLocked() : QString());
        rows.append(QVariantMap{
            {u"flag"_s, server.flag},
            {u"country"_s, server.localizedCountry(*texts)},
            {u"locked"_s, locked},
            {u"selected"_s, isSelected},
            {u"description"_s, description},
        });
    }
    return rows;
}

int ServerPicker::selectedRow() const
{
    const std::optional<VpnServerModel> selected = selectedServer();
    if (!selected)
        return 0;
    // Searched by id in the sorted list, since a position in m_servers may differ. A selected
    // server that is not listed falls through to row 0.
    const QList<VpnServerModel> listed = serversInListOrder();
    for (qsizetype row = 0; row < listed.size(); ++row)
        if (listed.at(row).id == selected->id)
            return int(row);
    return 0;
}

QList<VpnServerModel> ServerPicker::serversInListOrder() const
{
    AppLocalizations* texts = app() ? app()->texts() : nullptr;
    if (!texts)
        return m_servers;
    // Compares by the language's own rules, not by character codes, which would put accented
    // initials after Z.
    QCollator collator{QLocale(texts->language())};
    // Sorts a copy, so m_servers keeps the catalogue's order. In English, Japan, Germany A,
    // Germany B becomes Germany A, Germany B, Japan, and row 0 is then Germany A.
    QList<VpnServerModel> ordered = m_servers;
    // Stable: servers of one country keep the catalogue's order.
    std::stable_sort(ordered.begin(), ordered.end(), [&](const VpnServerModel& a, const VpnServerModel& b) {
        return collator.compare(a.localizedCountry(*texts), b.localizedCountry(*texts)) < 0;
    });
    return ordered;
}

void ServerPicker::showServerPicker()
{
    const VpnConnection* tunnel = connection();
    if ((tunnel && (tunnel->showsConnected() || tunnel->showsConnecting())) || m_pickerOpen)
        return;
    m_pickerOpen = true;
    emit pickerOpenChanged();
}

void ServerPicker::closeServerPicker()
{
    if (!m_pickerOpen)
        return;
    m_pickerOpen = false;
    emit pickerOpenChanged();
}

void ServerPicker::selectServer(int index)
{
    // The index counts rows as serverRows() lists them, so it must be looked up in the same order.
    // With three servers, 0 to 2 are accepted and anything else leaves the sheet open.
    const QList<VpnServerModel> listed = serversInListOrder();
    if (index < 0 || index >= listed.size())
        return;
    if (VpnConnection* tunnel = connection())
        tunnel->selection()->select(listed.at(index));
    closeServerPicker();
}
