/*
 * Declares the dispatcher for remote procedures, where call() picks the private method by name and
 * hands it the caller.
 */
#pragma once

#include "accounts.h"
#include "http_message.h"
#include "server_clock.h"
#include "sessions.h"
#include "store.h"

namespace controlplane {

// The remote procedures of /rest/v1/rpc/.
class Procedures {
public:
    Procedures(Store& store, Accounts& accounts, const ServerClock& clock);

    HttpResponse call(const QString& name, const HttpRequest& request, const Caller& caller);

private:
    HttpResponse registerDevice(const QJsonObject& parameters, const Caller& caller);
    HttpResponse markDeviceConnected(const QJsonObject& parameters, const Caller& caller, const QHostAddress& address);

    // The three are held by reference, so the objects passed to the constructor must outlive this
    // one.
    Store& m_store;
    Accounts& m_accounts;
    const ServerClock& m_clock;
};

} // namespace controlplane
