#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Checks that a piece of downloaded data was signed by whoever holds the
// private key, before the app trusts it. The check itself is in a module of
// its own (libcrypto, see SignatureCheck.h), loaded with the first
// signature to check: a slow first call, best made off the main thread.
// Any thread.
class SignatureVerifier {
public:
    // `publicKeyBase64`: the 32-byte Ed25519 public key, or its DER
    // SubjectPublicKeyInfo form, in standard Base64. `signature`: the raw
    // 64 bytes. Any malformed input simply fails.
    static bool verifyEd25519(const QString& publicKeyBase64, const QByteArray& message, const QByteArray& signature);
    // Whether `publicKeyBase64` is a key verifyEd25519 can check against,
    // in either form: nothing signed can pass with any other.
    static bool isEd25519PublicKey(const QString& publicKeyBase64);

    static constexpr int kPublicKeyBytes = 32;
    static constexpr int kSignatureBytes = 64;
};

} // namespace platform
