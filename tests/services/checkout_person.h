/*
 * Answers the request to open the checkout page by posting a form straight away, as if the chosen
 * button had been pressed. The URL's order and token are decoded, encoded again as form fields and
 * sent to a path ending in the button's name.
 */
#pragma once

#include "platform/url_opener.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

// Opens the local checkout page the way a person would: pressing Pay or Cancel on it.
class CheckoutPerson final : public UrlOpener {
public:
    explicit CheckoutPerson(QString button)
        : m_button(std::move(button))
    {
    }
    bool openExternal(const QUrl& url) override
    {
        opened.append(url);
        const QUrlQuery query(url);
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("order"), query.queryItemValue(QStringLiteral("order"), QUrl::FullyDecoded));
        form.addQueryItem(QStringLiteral("token"), query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
        QUrl target = url;
        target.setPath(QStringLiteral("/checkout/") + m_button);
        // Order and token travel in the body, so the query is emptied.
        target.setQuery(QString());
        QNetworkRequest request(target);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        QNetworkReply* reply = m_network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        // The post is still under way here; it needs a running event loop to finish.
        return true;
    }
    QList<QUrl> opened;

private:
    QString m_button;
    QNetworkAccessManager m_network;
};
