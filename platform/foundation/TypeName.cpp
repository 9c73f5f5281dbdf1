/*
 * Demangles a type_info name with __cxa_demangle, frees its buffer with std::free, and falls back
 * to the raw name on failure.
 */
#include "platform/foundation/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace platform {

QString demangledTypeName(const std::type_info& type) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
}

} // namespace platform
