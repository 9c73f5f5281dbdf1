#include "platform/services/SignatureVerifier.h"

#include "platform/foundation/AppDirs.h"
#include "platform/services/SignatureCheck.h"

#include <QLibrary>
#include <QtDebug>

#include <mutex>
#include <optional>

namespace platform {

namespace {

// The DER SubjectPublicKeyInfo of an Ed25519 key is this prefix (the
// algorithm, 1.3.101.112, with no parameters, as RFC 8410 has it) and the
// raw key: DER allows no other spelling of it.
constexpr unsigned char kSpkiPrefix[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};

// The raw 32 bytes of a key in either form; nothing for anything else.
std::optional<QByteArray> rawKeyFromBase64(const QString& text) {
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    const QByteArray bytes = decoded.decoded;
    if (bytes.size() == SignatureVerifier::kPublicKeyBytes) {
        return bytes;
    }
    const QByteArray prefix(reinterpret_cast<const char*>(kSpkiPrefix), sizeof kSpkiPrefix);
    if (bytes.size() == prefix.size() + SignatureVerifier::kPublicKeyBytes && bytes.startsWith(prefix)) {
        return bytes.mid(prefix.size());
    }
    return std::nullopt;
}

// Loaded once, by whichever thread checks first, and kept.
Ed25519Check loadCheck() {
    static std::once_flag once;
    static Ed25519Check check = nullptr;
    static QLibrary* library = nullptr; // never unloaded
    std::call_once(once, [] {
        const QString file = AppDirs::moduleFile(QStringLiteral(KYLUM_SIGNATURE_MODULE_NAME),
                                                 QStringLiteral(KYLUM_SIGNATURE_MODULE_BUILT));
        library = new QLibrary(file);
        if (!library->load()) {
            qWarning("signatures: no signature can be checked: %s", qPrintable(library->errorString()));
            return;
        }
        check = reinterpret_cast<Ed25519Check>(library->resolve(kEd25519CheckName));
    });
    return check;
}

} // namespace

bool SignatureVerifier::isEd25519PublicKey(const QString& publicKeyBase64) {
    return rawKeyFromBase64(publicKeyBase64).has_value();
}

bool SignatureVerifier::verifyEd25519(const QString& publicKeyBase64, const QByteArray& message,
                                      const QByteArray& signature) {
    const std::optional<QByteArray> key = rawKeyFromBase64(publicKeyBase64);
    if (!key || signature.size() != kSignatureBytes) {
        return false;
    }
    const Ed25519Check check = loadCheck();
    return check != nullptr
           && check(reinterpret_cast<const unsigned char*>(key->constData()),
                    reinterpret_cast<const unsigned char*>(message.constData()),
                    static_cast<std::size_t>(message.size()),
                    reinterpret_cast<const unsigned char*>(signature.constData()));
}

} // namespace platform
