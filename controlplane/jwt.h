#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace controlplane {

// HS256 JSON Web Tokens: the public key and the access tokens.
namespace jwt {

QByteArray sign(const QJsonObject& claims, const QByteArray& secret);

struct Verified {
    bool valid = false;
    QJsonObject claims;
    QString problem; // why it was refused, for error messages
};

// Checks the signature and, when the token has one, that "exp" lies after nowSeconds.
Verified verify(const QByteArray& token, const QByteArray& secret, qint64 nowSeconds);

} // namespace jwt
} // namespace controlplane
