/*
 * Runs the control plane program as a child process and talks to it over HTTP, blocking the test
 * until each step is done. Launching waits for the line that announces the address; every later
 * URL is built from that origin, so nothing can be asked before a launch has succeeded. The data
 * file lives in a temporary directory that outlasts the process, which lets a stopped server come
 * back with its data.
 */
#include "control_plane_process.h"

#include "utilities/http_exchange.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

ControlPlaneProcess::ControlPlaneProcess(QStringList extraArguments)
    : m_extraArguments(std::move(extraArguments))
{
    // Port 0 lets the system pick a free port; the real one is read from the announced origin.
    launch(u"0"_s);
}

void ControlPlaneProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks politely first and kills only after five seconds. The last wait lets a killed process
    // be reaped, so the object can launch again.
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

bool ControlPlaneProcess::start()
{
    const QString before = m_origin;
    // Cleared first, so a failed launch leaves it empty. The result is true only if the server
    // came back at the same origin, since clients hold URLs built from the old one.
    m_origin.clear();
    launch(QString::number(QUrl(before).port()));
    return !m_origin.isEmpty() && m_origin == before;
}

void ControlPlaneProcess::launch(const QString& port)
{
    m_process.setProgram(QStringLiteral(TOLVARIN_CONTROLPLANE));
    QStringList arguments{u"--port"_s,
                          port,
                          u"--test-mode"_s,
                          u"--quiet"_s,
                          u"--data"_s,
                          m_dataDir.filePath(u"controlplane.sqlite"_s),
                          u"--pbkdf2-iterations"_s,
                          u"1000"_s};
    arguments += m_extraArguments;
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_failure = m_process.errorString();
        return;
    }
    static const QRegularExpression listening(u"listening on (\\S+)"_s);
    // Output is gathered over all reads, because the announcement may follow other text or come in
    // more than one piece.
    QByteArray out;
    const QDeadlineTimer deadline(20s);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        // A line that is already buffered is taken without waiting; otherwise waits of 200 ms let
        // the loop notice an exit or the 20 s deadline.
        if (m_process.canReadLine() || m_process.waitForReadyRead(200)) {
            out += m_process.readAllStandardOutput();
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(out));
            if (match.hasMatch()) {
                m_origin = match.captured(1);
                return;
            }
        }
    }
    m_failure = u"no listening line; stderr: "_s + QString::fromUtf8(m_process.readAllStandardError());
}

ControlPlaneProcess::~ControlPlaneProcess()
{
    // Stopped before the members go, so the server no longer uses the data directory when that is
    // deleted.
    stop();
}

QJsonValue ControlPlaneProcess::exchange(const QByteArray& verb, const QString& url, const QJsonValue& body,
                                         const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QNetworkRequest request{QUrl(url)};
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QByteArray payload;
    // Null sends no payload and no content type, while an empty object is still sent as "{}".
    if (body.isObject())
        payload = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        payload = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    if (!payload.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
    // The test API's answers (the recorded requests at most) stay far below this.
    const HttpExchange answer = QCoro::waitFor(sendHttp(&m_network, request, verb, payload, 10s, 64 * 1024 * 1024));
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    // An empty body or one that is not JSON ends up here.
    return QJsonValue(QJsonValue::Null);
}

QJsonValue ControlPlaneProcess::test(const QByteArray& verb, const QString& path, const QJsonValue& body)
{
    return exchange(verb, m_origin + path, body, {});
}

QString ControlPlaneProcess::publicKey()
{
    // Asked for once and then kept; an empty answer is not kept, so the next call asks again.
    if (m_publicKey.isEmpty())
        m_publicKey = test("GET", u"/__test/public-key"_s).toObject().value(u"key"_s).toString();
    return m_publicKey;
}

QJsonArray ControlPlaneProcess::requestsTo(const QString& route)
{
    QJsonArray matching;
    const QJsonArray all = test("GET", u"/__test/requests"_s).toObject().value(u"requests"_s).toArray();
    for (const QJsonValue& entry : all) {
        if (entry.toObject().value(u"route"_s).toString() == route)
            matching.append(entry);
    }
    return matching;
}

QJsonValue ControlPlaneProcess::api(const QByteArray& verb, const QString& pathAndQuery, const QJsonObject& body,
                                    const QString& bearer)
{
    const QByteArray key = publicKey().toUtf8();
    // Without a bearer the public key fills both headers, as for a caller who is not signed in.
    return exchange(verb, baseUrl() + pathAndQuery, body,
                    {{"apikey", key}, {"Authorization", "Bearer " + (bearer.isEmpty() ? key : bearer.toUtf8())}});
}
