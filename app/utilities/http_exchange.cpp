#include "http_exchange.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// How much Qt may read ahead of what has been taken from the reply.
constexpr qint64 readBufferBytes = 1024 * 1024;
} // namespace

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
        return u"timed out"_s;
    return u"HTTP %1"_s.arg(status);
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
    // Without a read buffer Qt takes in whatever the server sends, and while more keeps coming
    // it reports neither progress nor data: a fast sender would fill memory unnoticed. With one,
    // it reads from the socket only as fast as the answer is taken here.
    reply->setReadBufferSize(std::min(maxAnswerBytes + 1, readBufferBytes));

    HttpExchange result;
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    QObject::connect(&deadlineTimer, &QTimer::timeout, reply, [&result, reply] {
        result.timedOut = true;
        reply->abort();
    });
    deadlineTimer.start(deadline);
    const auto cutOff = [&result, reply] {
        result.tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxAnswerBytes, cutOff] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxAnswerBytes)
            cutOff();
    });
    const auto take = [&result, reply, maxAnswerBytes, cutOff] {
        if (result.tooLarge || result.timedOut)
            return;
        result.body += reply->read(maxAnswerBytes + 1 - result.body.size());
        if (result.body.size() > maxAnswerBytes)
            cutOff();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);

    QPointer<QNetworkReply> guard(reply);
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    deadlineTimer.stop();
    if (!guard) {
        result.body.clear();
        result.errorText = u"the request was destroyed before it finished"_s;
        co_return result;
    }
    take();

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.headers = reply->rawHeaderPairs();
    if (result.tooLarge)
        result.errorText = u"the answer is larger than %1 bytes; it was not read"_s.arg(maxAnswerBytes);
    else if (result.timedOut || !result.answered())
        result.errorText = result.timedOut ? u"timed out after %1 ms"_s.arg(deadline.count()) : reply->errorString();
    if (!result.answered())
        result.body.clear(); // a part of an answer is none
    reply->deleteLater();
    co_return result;
}
