/*
 * Maps each footer state to its default text; refreshing shares the common loading text.
 */
#include "controls/KYRefreshFooter.h"

std::optional<QStringView> KYRefreshFooter::defaultText(State state) const {
    switch (state) {
    case State::Idle:
        return kDefaultIdleString;
    case State::Refreshing:
        return KYRefreshStatus::kRefreshingText;
    case State::NoMoreData:
        return kDefaultNoMoreDataString;
    // Other states get nothing, so the status line keeps what it showed.
    default:
        return std::nullopt;
    }
}
