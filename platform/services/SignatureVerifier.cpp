#include "platform/services/SignatureVerifier.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace platform {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

Key publicKey(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (bytes.size() == SignatureVerifier::kPublicKeyBytes) {
        return Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, data, bytes.size()));
    }
    const unsigned char* cursor = data;
    Key key(d2i_PUBKEY(nullptr, &cursor, bytes.size()));
    // The whole input must be the key, and an Ed25519 one: any other kind
    // of key would be checked by other rules.
    if (!key || cursor != data + bytes.size() || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        return nullptr;
    }
    return key;
}

Key publicKeyFromBase64(const QString& text) {
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        return nullptr;
    }
    return publicKey(decoded.decoded);
}

} // namespace

bool SignatureVerifier::isEd25519PublicKey(const QString& publicKeyBase64) {
    return publicKeyFromBase64(publicKeyBase64) != nullptr;
}

bool SignatureVerifier::verifyEd25519(const QString& publicKeyBase64, const QByteArray& message,
                                      const QByteArray& signature) {
    if (signature.size() != kSignatureBytes) {
        return false;
    }
    Key key = publicKeyFromBase64(publicKeyBase64);
    Context context(EVP_MD_CTX_new());
    if (!key || !context) {
        return false;
    }
    // Ed25519 hashes the message itself: no digest is named, and the
    // message goes in at once.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            signature.size(), reinterpret_cast<const unsigned char*>(message.constData()),
                            message.size()) == 1;
}

} // namespace platform
