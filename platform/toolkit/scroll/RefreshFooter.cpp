/*
 * Keeps the load-more footer at the bottom of the content, as wide as the scroll view, and tracks
 * its share of the bottom inset. updateInset works by difference: it records what it added, so
 * attaching, hiding, resizing and detaching change the inset only by the change in that share.
 * Scrolling starts a refreshing only while the footer is Idle.
 */
#include "platform/toolkit/scroll/RefreshFooter.h"

namespace platform {

void RefreshFooter::prepare() {
    RefreshComponent::prepare();
    setFrame(QRectF(0, 0, 0, kDefaultHeight));
}

void RefreshFooter::setState(State state) {
    if (state == this->state()) {
        return;
    }
    RefreshComponent::setState(state);
    // Each entry into Refreshing, from code or from scrolling, queues one action; the early return
    // keeps a repeated Refreshing from queuing another.
    if (state == State::Refreshing) {
        sendRefreshingAction();
    }
}

void RefreshFooter::sizeDidChange(const QSizeF&) {
    if (ScrollView* scroll = scrollView()) {
        placeBelow(*scroll);
        updateInset(*scroll, true);
    }
}

void RefreshFooter::hiddenDidChange() {
    RefreshComponent::hiddenDidChange();
    if (ScrollView* scroll = scrollView()) {
        updateInset(*scroll, true);
    }
}

void RefreshFooter::didAttachToScrollView(ScrollView& scrollView) {
    placeBelow(scrollView);
    updateInset(scrollView, true);
}

void RefreshFooter::willDetachFromScrollView(ScrollView& scrollView) {
    updateInset(scrollView, false);
}

void RefreshFooter::placeBelow(ScrollView& scrollView) {
    setFrame(QRectF(0, scrollView.contentSize().height(), scrollView.bounds().width(), bounds().height()));
}

void RefreshFooter::updateInset(ScrollView& scrollView, bool attached) {
    const double wanted = attached && !isHidden() ? bounds().height() : 0;
    if (wanted == insetTaken_) {
        return;
    }
    EdgeInsets inset = scrollView.contentInset();
    // Example: a bottom inset of 10 becomes 54 when a 44-point footer shows, and goes back to 10
    // when it is hidden, since wanted is then 0.
    inset.bottom += wanted - insetTaken_;
    insetTaken_ = wanted;
    scrollView.setContentInset(inset);
}

void RefreshFooter::scrollViewDidChange(ScrollView& scrollView, ScrollView::Change change) {
    if (change == ScrollView::Change::ContentSize) {
        placeBelow(scrollView);
        return;
    }
    if (state() != State::Idle) {
        return;
    }
    const EdgeInsets inset = scrollView.contentInset();
    const double contentHeight = scrollView.contentSize().height();
    const double visibleHeight = scrollView.bounds().height();
    const double offsetY = scrollView.contentOffset().y();
    const bool fits = inset.top + contentHeight <= visibleHeight;
    if (change == ScrollView::Change::ContentOffset) {
        // The footer in full view at the end of a list longer than the view.
        if (!fits && offsetY >= contentHeight - visibleHeight + inset.bottom) {
            beginRefreshing();
        }
    } else if (change == ScrollView::Change::DragEnding) {
        // A short list never scrolls its footer into view: a drag up that
        // ends is the ask for more.
        if (fits && offsetY > -inset.top) {
            beginRefreshing();
        }
    }
}

} // namespace platform
