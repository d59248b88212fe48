/*
 * Builds the verifier and challenge strings for a sign-in flow from the system's random generator
 * and SHA-256.
 */
#include "pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <array>

namespace {
constexpr QByteArray::Base64Options base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

QString generateCodeVerifier()
{
    // Eight words of 4 bytes make 32 bytes; base64 turns them into 44 characters, the last an "="
    // that the options drop.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), int(sizeof(words)));
    return QString::fromLatin1(bytes.toBase64(base64url));
}

QString codeChallengeFor(const QString& verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(base64url));
}

PkcePair generatePkcePair()
{
    PkcePair pair;
    pair.verifier = generateCodeVerifier();
    // Derived from this very verifier: the two only match as a pair.
    pair.challenge = codeChallengeFor(pair.verifier);
    return pair;
}
