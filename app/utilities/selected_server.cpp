/*
 * Holds one picked server and signals a change, staying silent when id and name match or nothing
 * was set.
 */
#include "utilities/selected_server.h"

SelectedServer::SelectedServer(QObject* parent)
    : QObject(parent)
{
}

void SelectedServer::select(const VpnServerModel& server)
{
    if (m_server && m_server->id == server.id && m_server->name == server.name)
        return;
    m_server = server;
    emit changed();
}

void SelectedServer::clear()
{
    if (!m_server)
        return;
    m_server.reset();
    emit changed();
}
