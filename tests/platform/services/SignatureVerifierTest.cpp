#include "platform/services/SignatureVerifier.h"

#include "tests/support/Ed25519TestKey.h"

#include <gtest/gtest.h>

using namespace platform;
using KeyPair = testing_support::Ed25519TestKey;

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
