/*
 * Maps each header state to its default text; refreshing shares the common loading text.
 */
#include "controls/KYRefreshHeader.h"

std::optional<QStringView> KYRefreshHeader::defaultText(State state) const {
    switch (state) {
    case State::Idle:
        return kDefaultIdleString;
    case State::Pulling:
        return kDefaultPullingString;
    case State::Refreshing:
        return KYRefreshStatus::kRefreshingText;
    // Other states get nothing, so the status line keeps what it showed.
    default:
        return std::nullopt;
    }
}
