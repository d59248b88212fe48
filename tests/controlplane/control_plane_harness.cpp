/*
 * Sends HTTP requests to a control plane running in the test process and hands back each answer
 * once it is complete. Calls narrow down step by step: api and test add a path prefix, api also
 * the key headers, send builds the request, and exchange waits for the reply. The account and
 * device helpers sit on top of api and test and turn the JSON into a Session or a row. Failures
 * show as a warning or as empty values, not as exceptions.
 */
#include "control_plane_harness.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

using namespace Qt::StringLiterals;

QByteArray Answer::header(const QByteArray& name) const
{
    // The first match wins. A missing header and an empty one both come back empty.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QJsonValue Answer::json() const
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    // A body that is empty or not JSON ends here, so object() and array() then give empty
    // containers instead of failing.
    return QJsonValue::Undefined;
}

QByteArray toJsonBytes(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Undefined, the default body, and the null that {} makes in GET calls both become no body at
    // all, so send adds no Content-Type.
    return {};
}

Answer exchange(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& method,
                const QByteArray& body)
{
    // Redirects are handed back as they are, so a test can check the 3xx status and its headers.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = method == "HEAD" ? network.head(request) : network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // A quit() before exec() is lost, so a reply that is already finished must not enter the loop,
    // or it would wait for the timer.
    if (!reply->isFinished())
        loop.exec();
    Answer answer;
    if (!reply->isFinished()) {
        reply->abort();
        answer.error = u"no answer within 10 s"_s;
    } else {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.headers = reply->rawHeaderPairs();
        // Qt reports 4xx and 5xx answers as errors too. Only a reply without any HTTP status
        // counts as a failure here.
        if (reply->error() != QNetworkReply::NoError && answer.status == 0)
            answer.error = reply->errorString();
    }
    reply->deleteLater();
    return answer;
}

controlplane::ControlPlaneOptions ControlPlaneHarness::testOptions()
{
    controlplane::ControlPlaneOptions options;
    options.port = 0;
    options.testMode = true;
    options.quiet = true;
    options.pbkdf2Iterations = 1000; // hashing speed is not under test
    return options;
}

ControlPlaneHarness::ControlPlaneHarness(controlplane::ControlPlaneOptions options)
    : m_controlPlane(std::make_unique<controlplane::ControlPlane>(std::move(options)))
{
    QString error;
    m_started = m_controlPlane->start(error) == controlplane::ControlPlane::StartResult::ok;
    if (!m_started)
        qWarning("control plane did not start: %s", qPrintable(error));
}

ControlPlaneHarness::~ControlPlaneHarness() = default;

Answer ControlPlaneHarness::send(const QByteArray& method, const QString& path,
                                 const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body)
{
    QNetworkRequest request(QUrl(origin() + path));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    return exchange(m_network, request, method, body);
}

Answer ControlPlaneHarness::api(const QByteArray& method, const QString& path, const QJsonValue& body,
                                const QString& accessToken, const QList<QPair<QByteArray, QByteArray>>& extraHeaders)
{
    QList<QPair<QByteArray, QByteArray>> headers{
        {"apikey", demoPublicKey},
        {"Authorization", "Bearer " + (accessToken.isEmpty() ? QByteArray(demoPublicKey) : accessToken.toLatin1())}};
    // send sets the headers in order and a later one replaces an earlier one of the same name, so
    // extraHeaders can override the key or the bearer.
    headers.append(extraHeaders);
    return send(method, "/api" + path, headers, toJsonBytes(body));
}

Answer ControlPlaneHarness::test(const QByteArray& method, const QString& path, const QJsonValue& body)
{
    return send(method, "/__test" + path, {}, toJsonBytes(body));
}

Session ControlPlaneHarness::signIn(const QString& email, const QString& password)
{
    const Answer answer =
        api("POST", "/auth/v1/token?grant_type=password", QJsonObject{{"email", email}, {"password", password}});
    const QJsonObject session = answer.object();
    if (answer.status != 200)
        qWarning("sign-in of %s failed: %d %s", qPrintable(email), answer.status, answer.body.constData());
    // After a failed sign-in the fields are empty, and api with an empty access token falls back
    // to the public key as bearer.
    return Session{session.value("access_token").toString(), session.value("refresh_token").toString(),
                   session.value("user").toObject().value("id").toString()};
}

Session ControlPlaneHarness::createAndSignIn(const QString& email, const QJsonObject& state)
{
    // Email and password go in after the state, so they win over keys of the same name in it.
    QJsonObject account = state;
    account.insert("email", email);
    account.insert("password", "test-pass-2026");
    const Answer created = test("POST", "/users", account);
    if (created.status != 200)
        qWarning("test account %s not created: %s", qPrintable(email), created.body.constData());
    return signIn(email, "test-pass-2026");
}

QJsonObject ControlPlaneHarness::registerDevice(const Session& session, const QString& deviceId)
{
    const Answer answer =
        api("POST", "/rest/v1/rpc/register_device",
            QJsonObject{{"p_device_id", deviceId}, {"p_device_name", "Mac"}, {"p_device_type", "macos"}},
            session.accessToken);
    // An answer without rows gives an empty object, whose status then reads as an empty string.
    return answer.array().first().toObject();
}
