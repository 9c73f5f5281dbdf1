/*
 * A pull-down header of fixed height whose status text and wheel are made, placed and shown
 * through KYRefreshStatus. Every state change, and any text setter for the current state, goes
 * through showState, which picks the given text or the default.
 */
#include "uikit/KYRefreshHeader.h"

#include "uikit/KYRefreshStatus.h"

namespace {

QString orDefault(const QString& given, QStringView fallback) {
    // Only a null text falls back to the default; an empty text that was given shows as empty.
    return given.isNull() ? fallback.toString() : given;
}

} // namespace

void KYRefreshHeader::prepare() {
    RefreshHeader::prepare();
    const QRectF f = frame();
    // The frame keeps its position and width, but its height is forced to kHeight.
    setFrame(QRectF(f.x(), f.y(), f.width(), kHeight));
    label_ = KYRefreshStatus::makeLabel();
    addSubview(label_);
    loading_ = KYRefreshStatus::makeIndicator();
    addSubview(loading_);
    // The starting state is shown here, so the label has text before any state change.
    showState();
}

void KYRefreshHeader::placeSubviews() {
    RefreshHeader::placeSubviews();
    KYRefreshStatus::place(*label_, *loading_, bounds(), kIndicatorShift);
}

void KYRefreshHeader::setState(State state) {
    // Setting the state it is already in neither reaches the base class nor redraws.
    if (state == this->state()) {
        return;
    }
    RefreshHeader::setState(state);
    showState();
}

void KYRefreshHeader::showState() {
    switch (state()) {
    case State::Idle: KYRefreshStatus::show(*label_, *loading_, orDefault(idleString_, kDefaultIdleString), false); break;
    case State::Pulling:
        KYRefreshStatus::show(*label_, *loading_, orDefault(pullingString_, kDefaultPullingString), false);
        break;
    case State::Refreshing:
        KYRefreshStatus::show(*label_, *loading_, orDefault(refreshingString_, KYRefreshStatus::kRefreshingText),
                              true);
        break;
    default: break;
    }
}

// A text given for the state the header is in shows at once, not only
// from the next change of state.

void KYRefreshHeader::setIdleString(const QString& text) {
    idleString_ = text;
    if (state() == State::Idle) {
        showState();
    }
}

void KYRefreshHeader::setPullingString(const QString& text) {
    pullingString_ = text;
    if (state() == State::Pulling) {
        showState();
    }
}

void KYRefreshHeader::setRefreshingString(const QString& text) {
    refreshingString_ = text;
    if (state() == State::Refreshing) {
        showState();
    }
}
