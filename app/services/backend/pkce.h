#pragma once

#include <QString>

// Proof key for code exchange with method "s256".
struct PkcePair {
    QString verifier;  // kept by the client until the flow ends
    QString challenge; // sent with the request
};

// A fresh verifier: 43 characters of base64url over 32 bytes from the secure random source.
QString generateCodeVerifier();
// base64url (no padding) of the SHA-256 of the verifier's ASCII bytes.
QString codeChallengeFor(const QString& verifier);
PkcePair generatePkcePair();
