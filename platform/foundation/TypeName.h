#pragma once

#include <QString>

#include <typeinfo>

namespace platform {

// The readable name of a type as written in source ("platform::Label",
// "KYHomeController"); the compiler's own name when it cannot be demangled.
// Used where the app names things by class: page views, routing.
QString demangledTypeName(const std::type_info& type);

} // namespace platform
