#pragma once

#include "platform/services/SignatureVerifier.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace testing_support {

// A fresh Ed25519 key pair of the test's own, signing as the release
// tooling does (a detached raw signature). Test programs that use it link
// OpenSSL's libcrypto.
class Ed25519TestKey {
public:
    Ed25519TestKey() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        EXPECT_EQ(EVP_PKEY_keygen_init(context.get()), 1);
        EXPECT_EQ(EVP_PKEY_keygen(context.get(), &key_), 1);
    }
    ~Ed25519TestKey() { EVP_PKEY_free(key_); }
    Ed25519TestKey(const Ed25519TestKey&) = delete;
    Ed25519TestKey& operator=(const Ed25519TestKey&) = delete;

    // The raw 32-byte public key, in Base64.
    QString publicKeyBase64() const {
        QByteArray raw(platform::SignatureVerifier::kPublicKeyBytes, '\0');
        size_t size = raw.size();
        EXPECT_EQ(EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size), 1);
        return QString::fromLatin1(raw.toBase64());
    }
    // The public key as DER SubjectPublicKeyInfo, in Base64.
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
        QByteArray signature(platform::SignatureVerifier::kSignatureBytes, '\0');
        size_t size = signature.size();
        EXPECT_EQ(EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                                 reinterpret_cast<const unsigned char*>(message.constData()), message.size()),
                  1);
        return signature;
    }

private:
    EVP_PKEY* key_ = nullptr;
};

} // namespace testing_support
