// The signature module: Ed25519 checks with libcrypto, built as a shared
// module of its own and loaded by SignatureVerifier with the first
// signature to check.
#include "platform/services/SignatureCheck.h"

#include <openssl/evp.h>

#include <memory>

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

} // namespace

extern "C" __attribute__((visibility("default"))) bool kylum_check_ed25519(const unsigned char* key,
                                                                           const unsigned char* message,
                                                                           std::size_t messageSize,
                                                                           const unsigned char* signature) {
    std::unique_ptr<EVP_PKEY, KeyFree> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, kPublicKeyBytes));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!publicKey || !context) {
        return false;
    }
    // Ed25519 hashes the message itself: no digest is named, and the
    // message goes in at once.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), signature, kSignatureBytes, message, messageSize) == 1;
}
