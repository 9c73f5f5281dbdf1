/*
 * Checks Ed25519 signature checking and key recognition, using key pairs made by the test support
 * class. One test signs a small script and expects only the exact script, with the untouched
 * 64-byte signature and the signer's own key, to verify, whether the key is raw or DER-wrapped
 * Base64. The other test expects the key check to accept the raw 32-byte key, even with whitespace
 * around it, or its DER form. That check must reject every other length, text or key kind.
 */
#include "platform/services/SignatureVerifier.h"

#include "tests/support/Ed25519TestKey.h"

#include <gtest/gtest.h>

namespace signature_verifier_test {

using namespace platform;
using KeyPair = testing_support::Ed25519TestKey;

TEST(SignatureVerifier, OnlyTheSignedScriptWithTheRightKeyPasses) {
    const KeyPair signer;
    const KeyPair stranger;
    const QByteArray script = "kylum.call(\"log\", {text: \"patched\"});\n";
    const QByteArray signature = signer.sign(script);
    QByteArray flipped = signature;
    // Flipping the lowest bit of one byte leaves a signature of the right length that must still
    // fail.
    flipped[10] = char(flipped[10] ^ 0x01);

    struct Case {
        const char* what;
        QString key;
        QByteArray message;
        QByteArray signature;
        bool valid;
    };
    // Each failing case changes one thing from the first: the script gains a trailing space, the
    // signature is altered, loses its last byte or is empty, or the key is another pair's, absent,
    // not Base64, or 31 bytes long.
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

TEST(SignatureVerifier, TellsAUsableKeyFromAnyOtherText) {
    const KeyPair signer;
    // A well-formed key of another kind, in the same DER wrapping.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr),
                                                                        EVP_PKEY_CTX_free);
    EVP_PKEY* exchangeKey = nullptr;
    ASSERT_EQ(EVP_PKEY_keygen_init(context.get()), 1);
    ASSERT_EQ(EVP_PKEY_keygen(context.get(), &exchangeKey), 1);
    unsigned char* der = nullptr;
    // Given a null output pointer, i2d_PUBKEY allocates the buffer itself, so it is freed with
    // OPENSSL_free once it is copied into Base64.
    const int derSize = i2d_PUBKEY(exchangeKey, &der);
    const QString otherKind = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(der), derSize).toBase64());
    OPENSSL_free(der);
    EVP_PKEY_free(exchangeKey);

    // The raw 32 key bytes, which the cases below cut short, lengthen by one byte or double to 64.
    const QByteArray raw = QByteArray::fromBase64(signer.publicKeyBase64().toLatin1());
    struct Case {
        const char* what;
        QString key;
        bool usable;
    };
    const Case cases[] = {
        {"raw key", signer.publicKeyBase64(), true},
        {"raw key between spaces", " " + signer.publicKeyBase64() + "\n", true},
        {"key in DER form", signer.publicKeyDerBase64(), true},
        {"nothing", QString(), false},
        {"blank", QStringLiteral("  "), false},
        {"not Base64", QStringLiteral("not*base64!"), false},
        {"one byte short", QString::fromLatin1(raw.left(31).toBase64()), false},
        {"one byte over", QString::fromLatin1((raw + 'x').toBase64()), false},
        {"a signature's length", QString::fromLatin1((raw + raw).toBase64()), false},
        {"DER key of another kind", otherKind, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignatureVerifier::isEd25519PublicKey(c.key), c.usable) << c.what;
    }
}

} // namespace signature_verifier_test
