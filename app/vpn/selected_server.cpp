/*
 * Keeps one current server and works it out again whenever the catalogue, the account's access or
 * the wanted id changes. Those changes go through choose(), while the user's own pick goes
 * straight to setServer(), where changed() is emitted. The wanted id outlives a catalogue that
 * lacks it, so a later catalogue can still bring that server back.
 */
#include "vpn/selected_server.h"

#include "platform/platform.h"

#include <algorithm>

using namespace Qt::StringLiterals;

SelectedServer::SelectedServer(QObject* parent)
    : QObject(parent)
{
    // The store can be absent; the wanted id then stays empty and the choice is automatic.
    if (PreferencesStore* preferences = Platform::preferencesStore())
        m_wantedId = preferences->value(preferenceKey()).toString();
}

QString SelectedServer::preferenceKey()
{
    return u"vpn/selectedServer"_s;
}

void SelectedServer::setCatalogue(const QList<VpnServerModel>& servers)
{
    m_catalogue = servers;
    choose();
}

void SelectedServer::setAccess(bool hasAccess)
{
    if (m_hasAccess == hasAccess)
        return;
    m_hasAccess = hasAccess;
    choose();
}

void SelectedServer::select(const VpnServerModel& server)
{
    m_wantedId = server.id;
    if (PreferencesStore* preferences = Platform::preferencesStore())
        preferences->setValue(preferenceKey(), server.id);
    // Set directly rather than through choose(), so the pick holds even when the catalogue does
    // not list it.
    setServer(server);
}

void SelectedServer::preferId(const QString& id)
{
    if (id.isEmpty() || id == m_wantedId)
        return;
    // Not written to the preferences: the user's stored pick stays as it was for the next start.
    m_wantedId = id;
    choose();
}

void SelectedServer::choose()
{
    const auto listed = [this](const QString& id) {
        return std::find_if(m_catalogue.cbegin(), m_catalogue.cend(),
                            [&id](const VpnServerModel& server) { return server.id == id; });
    };
    if (!m_wantedId.isEmpty()) {
        if (const auto wanted = listed(m_wantedId); wanted != m_catalogue.cend())
            return setServer(*wanted);
    }
    // Nothing wanted, or it is gone: the first server this account can use, so a new or free
    // user does not start on a locked one; the first of all when none is open to it.
    const auto usable = std::find_if(m_catalogue.cbegin(), m_catalogue.cend(),
                                     [this](const VpnServerModel& server) { return !server.isPremium || m_hasAccess; });
    if (usable != m_catalogue.cend())
        return setServer(*usable);
    setServer(m_catalogue.isEmpty() ? std::nullopt : std::optional(m_catalogue.first()));
}

void SelectedServer::setServer(std::optional<VpnServerModel> server)
{
    // Reloading an equal catalogue entry stays silent; an entry with the same id but other details
    // still counts as a change.
    if (m_server == server)
        return;
    m_server = std::move(server);
    emit changed();
}
