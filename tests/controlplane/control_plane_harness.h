#pragma once

#include "control_plane.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <memory>

// The demo preset's public key, signed with the demo secret.
inline constexpr char demoPublicKey[] =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpc3MiOiJ0b2x2YXJpbi1kZW1vIiwicmVmIjoidG9sdmFyaW4tbG9jYWwiLCJyb2xlIjoiYW5v"
    "biIsImlhdCI6MTc2NTc1NjgwMCwiZXhwIjoyMDgxMTE2ODAwfQ.9VmJ9KH_Eh9HufuE5swtzWYuKRjHzcpUO3La80y0tF4";

inline constexpr char demoUserId[] = "d0000000-0000-4000-8000-000000000001";
inline constexpr char freeUserId[] = "d0000000-0000-4000-8000-000000000002";
inline constexpr char hongKongServer[] = "5e000000-0000-4000-8000-000000000001";
inline constexpr char tokyoServer[] = "5e000000-0000-4000-8000-000000000002";
inline constexpr char torontoServer[] = "5e000000-0000-4000-8000-000000000008";
inline constexpr char sydneyServer[] = "5e000000-0000-4000-8000-000000000009";

// One answer as the tests read it.
struct Answer {
    int status = 0; // 0: no answer (connection failed or closed)
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString error;

    QByteArray header(const QByteArray& name) const;
    QJsonValue json() const;
    QJsonObject object() const { return json().toObject(); }
    QJsonArray array() const { return json().toArray(); }
};

struct Session {
    QString accessToken;
    QString refreshToken;
    QString userId;
};

// An in-process control plane on a free loopback port, with a blocking HTTP client for tests.
class ControlPlaneHarness {
public:
    static controlplane::ControlPlaneOptions testOptions();

    explicit ControlPlaneHarness(controlplane::ControlPlaneOptions options = testOptions());
    ~ControlPlaneHarness();

    bool started() const { return m_started; }
    QString origin() const { return m_controlPlane->publicOrigin(); }
    controlplane::ControlPlane& controlPlane() { return *m_controlPlane; }

    // path is appended to the origin as it stands (include "/api" for the /api base).
    Answer send(const QByteArray& method, const QString& path, const QList<QPair<QByteArray, QByteArray>>& headers = {},
                const QByteArray& body = {});
    // An API call under /api with the public key, and the access token as bearer when given.
    Answer api(const QByteArray& method, const QString& path, const QJsonValue& body = QJsonValue::Undefined,
               const QString& accessToken = {}, const QList<QPair<QByteArray, QByteArray>>& extraHeaders = {});
    // The /__test API.
    Answer test(const QByteArray& method, const QString& path, const QJsonValue& body = QJsonValue::Undefined);

    Session signIn(const QString& email, const QString& password);
    Session signInDemo() { return signIn("demo@tolvarin.test", "demo-pass-2026"); }
    Session signInFree() { return signIn("free@tolvarin.test", "free-pass-2026"); }
    // Creates an account through the test API and signs it in.
    Session createAndSignIn(const QString& email, const QJsonObject& state = {});
    // register_device for the session; answers the whole first row.
    QJsonObject registerDevice(const Session& session, const QString& deviceId);

private:
    std::unique_ptr<controlplane::ControlPlane> m_controlPlane;
    QNetworkAccessManager m_network;
    bool m_started = false;
};

QByteArray toJsonBytes(const QJsonValue& value);
// Sends one request and waits (at most 10 s) for the whole answer.
Answer exchange(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& method,
                const QByteArray& body = {});
