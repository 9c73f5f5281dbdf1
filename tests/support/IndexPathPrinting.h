#pragma once

#include "platform/toolkit/scroll/IndexPath.h"

#include <ostream>

namespace platform {

// Readable index paths in failure messages (GoogleTest finds it beside the
// type).
inline void PrintTo(const IndexPath& p, std::ostream* os) {
    *os << p.section << "/" << p.row;
}

} // namespace platform
