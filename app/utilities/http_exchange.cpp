/*
 * Sends one HTTP request as a coroutine and reports the outcome as a value instead of throwing.
 * The deadline timer and the size check each set their flag in the result before aborting the
 * reply, and the code after the wait reads those flags to tell the causes apart. A body is stored
 * only when answered() holds.
 */
#include "http_exchange.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

// A 404 sets ContentNotFoundError, which lies above UnknownProxyError, so it counts as answered.
bool HttpExchange::answered() const
{
    if (timedOut || tooLarge || status == 0)
        return false;
    // Errors below 200 are transport and proxy failures: the body is incomplete or missing.
    return error == QNetworkReply::NoError || error > QNetworkReply::UnknownProxyError;
}

// The first match wins; a missing header and an empty one both give an empty array.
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
                                   QByteArray body, std::chrono::milliseconds deadline, qint64 maxAnswerBytes)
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
    // With a limit of 1000, 1000 bytes pass and 1001 abort. An unknown total arrives as -1 and a
    // missing length header as 0, so then only the received bytes count.
    if (maxAnswerBytes > 0) {
        // Announced or not, the answer is cut off as soon as it is known to be too large.
        const auto tooLarge = [&result, reply, maxAnswerBytes](qint64 received, qint64 total) {
            if (result.tooLarge || (received <= maxAnswerBytes && total <= maxAnswerBytes))
                return;
            result.tooLarge = true;
            reply->abort();
        };
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, tooLarge);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
            tooLarge(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        });
    }

    // The reply can be deleted while the coroutine is suspended, for example together with its
    // manager; `reply` must not be touched until this has been checked.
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
    // The flags come before errorString(), which after an abort would only say that the operation
    // was cancelled.
    if (result.tooLarge)
        result.errorText = QStringLiteral("the answer is larger than %1 bytes; it was not read").arg(maxAnswerBytes);
    else if (result.timedOut || !result.answered())
        result.errorText =
            result.timedOut ? QStringLiteral("timed out after %1 ms").arg(deadline.count()) : reply->errorString();
    else
        result.body = reply->readAll();
    reply->deleteLater();
    co_return result;
}
