#include "platform/foundation/Observable.h"

namespace platform {

void PropertyBatch::end() {
    if (--depth_ > 0) {
        return;
    }
    // Announcements may open new batches or set more values; those queue
    // behind the ones being announced.
    while (!pending_.empty()) {
        auto pending = std::move(pending_);
        pending_.clear();
        for (auto& announce : pending) {
            announce();
        }
    }
}

} // namespace platform
