#include "http_exchange.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

bool HttpExchange::answered() const
{
    if (timedOut || status == 0)
        return false;
    // Errors below 200 are transport and proxy failures: the body is incomplete or missing.
    return error == QNetworkReply::NoError || error > QNetworkReply::UnknownProxyError;
}

QByteArray HttpExchange::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HttpExchange::failureText() const
{
    if (!errorText.isEmpty())
        return errorText;
    if (timedOut)
        return QStringLiteral("timed out");
    return QStringLiteral("HTTP %1").arg(status);
}

QCoro::Task<HttpExchange> sendHttp(QNetworkAccessManager* network, QNetworkRequest request, QByteArray verb,
                                   QByteArray body, std::chrono::milliseconds deadline)
{
    QNetworkReply* reply = nullptr;
    if (verb == "GET")
        reply = network->get(request);
    else if (verb == "HEAD")
        reply = network->head(request);
    else
        reply = network->sendCustomRequest(request, verb, body);

    HttpExchange result;
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    QObject::connect(&deadlineTimer, &QTimer::timeout, reply, [&result, reply] {
        result.timedOut = true;
        reply->abort();
    });
    deadlineTimer.start(deadline);

    QPointer<QNetworkReply> guard(reply);
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    deadlineTimer.stop();
    if (!guard) {
        result.errorText = QStringLiteral("the request was destroyed before it finished");
        co_return result;
    }

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.headers = reply->rawHeaderPairs();
    if (result.timedOut || !result.answered())
        result.errorText =
            result.timedOut ? QStringLiteral("timed out after %1 ms").arg(deadline.count()) : reply->errorString();
    else
        result.body = reply->readAll();
    reply->deleteLater();
    co_return result;
}
