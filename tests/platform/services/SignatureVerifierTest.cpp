#include "platform/services/SignatureVerifier.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

using namespace platform;

namespace {

// A fresh Ed25519 key pair that signs like the release tooling does.
class KeyPair {
public:
    KeyPair() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        EXPECT_EQ(EVP_PKEY_keygen_init(context.get()), 1);
        EXPECT_EQ(EVP_PKEY_keygen(context.get(), &key_), 1);
    }
    ~KeyPair() { EVP_PKEY_free(key_); }

    QString publicKeyBase64() const {
        QByteArray raw(SignatureVerifier::kPublicKeyBytes, '\0');
        size_t size = raw.size();
        EXPECT_EQ(EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size), 1);
        return QString::fromLatin1(raw.toBase64());
    }
    QString publicKeyDerBase64() const {
        unsigned char* der = nullptr;
        const int size = i2d_PUBKEY(key_, &der);
        const QByteArray bytes(reinterpret_cast<const char*>(der), size);
        OPENSSL_free(der);
        return QString::fromLatin1(bytes.toBase64());
    }
    QByteArray sign(const QByteArray& message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EXPECT_EQ(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_), 1);
        QByteArray signature(SignatureVerifier::kSignatureBytes, '\0');
        size_t size = signature.size();
        EXPECT_EQ(EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                                 reinterpret_cast<const unsigned char*>(message.constData()), message.size()),
                  1);
        return signature;
    }

private:
    EVP_PKEY* key_ = nullptr;
};

} // namespace

TEST(SignatureVerifier, OnlyTheSignedScriptWithTheRightKeyPasses) {
    const KeyPair signer;
    const KeyPair stranger;
    const QByteArray script = "kylum.call(\"log\", {text: \"patched\"});\n";
    const QByteArray signature = signer.sign(script);
    QByteArray flipped = signature;
    flipped[10] = char(flipped[10] ^ 0x01);

    struct Case {
        const char* what;
        QString key;
        QByteArray message;
        QByteArray signature;
        bool valid;
    };
    const Case cases[] = {
        {"signed script", signer.publicKeyBase64(), script, signature, true},
        {"key in DER form", signer.publicKeyDerBase64(), script, signature, true},
        {"tampered script", signer.publicKeyBase64(), script + " ", signature, false},
        {"tampered signature", signer.publicKeyBase64(), script, flipped, false},
        {"truncated signature", signer.publicKeyBase64(), script, signature.left(63), false},
        {"no signature", signer.publicKeyBase64(), script, QByteArray(), false},
        {"another key", stranger.publicKeyBase64(), script, signature, false},
        {"no key", QString(), script, signature, false},
        {"key that is not Base64", "not*base64!", script, signature, false},
        {"key of the wrong size", QString::fromLatin1(QByteArray(31, 'k').toBase64()), script, signature, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignatureVerifier::verifyEd25519(c.key, c.message, c.signature), c.valid) << c.what;
    }
}
