// The stored session text: read back at every start from the secure store or the owner-only
// file, which another program of the user may have written.
#include "services/backend/backend_session.h"

#include <QJsonDocument>
#include <cstddef>
#include <cstdint>

using namespace std::chrono_literals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1765800000, Qt::UTC);
    if (std::optional<BackendSession> session = BackendSession::fromStoredText(text)) {
        session->needsRefresh(now, 60s);
        session->refreshToken();
        session->userId();
        session->email();
        // What is written back reads back as a session with the same token.
        const std::optional<BackendSession> again = BackendSession::fromStoredText(session->toStoredText());
        if (!again || again->accessToken() != session->accessToken())
            __builtin_trap();
        again->expiresAt();
    }
    // The same bytes as a fresh answer of the token grant.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (std::optional<BackendSession> answered = BackendSession::fromObject(document.object(), now))
        answered->needsRefresh(now, 60s);
    return 0;
}
