#pragma once

#include <cstddef>

namespace platform {

// What the signature module offers SignatureVerifier. The module is the one
// part of the app that links libcrypto, a large library with a great many
// relocations: a shared module of its own, loaded with the first signature
// to check, so that no start maps it. Both sides are built together, by the
// same compiler, from this header.

// The module's one entry point, looked up by this name: whether
// `signature` (64 bytes) is the Ed25519 signature of `message` under the
// raw 32-byte public key `key`. Any thread.
using Ed25519Check = bool (*)(const unsigned char* key, const unsigned char* message, std::size_t messageSize,
                              const unsigned char* signature);
inline constexpr const char* kEd25519CheckName = "kylum_check_ed25519";

} // namespace platform
