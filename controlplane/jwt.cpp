#include "jwt.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <optional>

using namespace Qt::StringLiterals;

namespace controlplane::jwt {

namespace {

constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray signature(const QByteArray& signingInput, const QByteArray& secret)
{
    return QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256);
}

// Differences are gathered over the whole length instead of returning at the first one, so the
// time taken does not tell where the bytes differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::optional<QJsonObject> decodeObject(const QByteArray& part)
{
    // Without the abort flag, Qt would skip characters outside the alphabet and decode the rest.
    const auto decoded = QByteArray::fromBase64Encoding(part, base64url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

QByteArray sign(const QJsonObject& claims, const QByteArray& secret)
{
    const QJsonObject header{{u"alg"_s, u"HS256"_s}, {u"typ"_s, u"JWT"_s}};
    const QByteArray signingInput = QJsonDocument(header).toJson(QJsonDocument::Compact).toBase64(base64url) + '.' +
                                    QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(base64url);
    return signingInput + '.' + signature(signingInput, secret).toBase64(base64url);
}

Verified verify(const QByteArray& token, const QByteArray& secret, qint64 nowSeconds)
{
    Verified result;
    const QList<QByteArray> parts = token.trimmed().split('.');
    if (parts.size() != 3) {
        result.problem = u"token is malformed"_s;
        return result;
    }
    const auto header = decodeObject(parts[0]);
    if (!header || header->value(u"alg").toString() != u"HS256") {
        result.problem = u"unsupported signing method"_s;
        return result;
    }
    const auto givenSignature =
        QByteArray::fromBase64Encoding(parts[2], base64url | QByteArray::AbortOnBase64DecodingErrors);
    if (!givenSignature || !sameBytes(*givenSignature, signature(parts[0] + '.' + parts[1], secret))) {
        result.problem = u"signature is invalid"_s;
        return result;
    }
    const auto claims = decodeObject(parts[1]);
    if (!claims) {
        result.problem = u"token is malformed"_s;
        return result;
    }
    if (claims->contains(u"exp") && static_cast<qint64>(claims->value(u"exp").toDouble()) <= nowSeconds) {
        result.problem = u"token is expired"_s;
        return result;
    }
    result.valid = true;
    result.claims = *claims;
    return result;
}

} // namespace controlplane::jwt
