#pragma once

#include "services/backend/backend_client.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <optional>

// How a service finds the shared backend client: the one start-up gave it, or (none given) the
// one start-up initialised, looked up on first use and then held. A client that is not
// initialised yet counts as none, so a service asked before start-up's step 3 does not keep
// that answer for the rest of the run.
class BackendLookup {
public:
    explicit BackendLookup(BackendClient* client = nullptr)
        : m_client(client)
    {
    }

    // nullptr: the backend is not configured.
    BackendClient* get()
    {
        if (!m_client)
            m_client = BackendClient::instance();
        return m_client && m_client->isInitialized() ? m_client.data() : nullptr;
    }

    // The signed-in user's id, e-mail and metadata "name"; nothing without a client, a
    // session or such a text.
    std::optional<QString> userId() { return userText(user(), u"id"); }
    std::optional<QString> userEmail() { return userText(user(), u"email"); }
    std::optional<QString> userName() { return userText(user().value(u"user_metadata").toObject(), u"name"); }

private:
    QJsonObject user()
    {
        BackendClient* client = get();
        return client && client->currentSession() ? client->currentUser() : QJsonObject();
    }
    static std::optional<QString> userText(const QJsonObject& object, QStringView key)
    {
        const QJsonValue value = object.value(key);
        if (!value.isString() || value.toString().isEmpty())
            return std::nullopt;
        return value.toString();
    }

    QPointer<BackendClient> m_client;
};
