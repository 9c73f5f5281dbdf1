#include "platform/toolkit/scroll/RefreshHeader.h"

namespace platform {

void RefreshHeader::prepare() {
    RefreshComponent::prepare();
    setFrame(QRectF(0, -kDefaultHeight, 0, kDefaultHeight));
}

void RefreshHeader::setState(State state) {
    const State old = this->state();
    if (state == old) {
        return;
    }
    RefreshComponent::setState(state);
    ScrollView* scroll = scrollView();
    if (state == State::Refreshing) {
        if (scroll) {
            takeInset(*scroll);
        }
        sendRefreshingAction();
    } else if (old == State::Refreshing && scroll) {
        giveBackInset(*scroll, Settle::Yes);
    }
}

void RefreshHeader::sizeDidChange(const QSizeF&) {
    if (ScrollView* scroll = scrollView()) {
        placeAbove(*scroll);
    }
}

void RefreshHeader::didAttachToScrollView(ScrollView& scrollView) {
    placeAbove(scrollView);
    if (isRefreshing()) {
        takeInset(scrollView);
    }
}

void RefreshHeader::willDetachFromScrollView(ScrollView& scrollView) {
    giveBackInset(scrollView, Settle::No);
}

void RefreshHeader::placeAbove(ScrollView& scrollView) {
    const double height = bounds().height();
    setFrame(QRectF(0, -height, scrollView.bounds().width(), height));
}

void RefreshHeader::takeInset(ScrollView& scrollView) {
    if (insetTaken_ != 0) {
        return;
    }
    EdgeInsets inset = scrollView.contentInset();
    insetTaken_ = bounds().height();
    inset.top += insetTaken_;
    scrollView.setContentInset(inset);
    // Begun from code, or with the header only partly pulled into view:
    // bring it fully into view. Let go further down, the scroll view comes
    // back to it by itself.
    const QPointF offset = scrollView.contentOffset();
    if (!scrollView.isDragging() && offset.y() > -inset.top) {
        scrollView.animateContentOffset(QPointF(offset.x(), -inset.top));
    }
}

void RefreshHeader::giveBackInset(ScrollView& scrollView, Settle settle) {
    if (insetTaken_ == 0) {
        return;
    }
    EdgeInsets inset = scrollView.contentInset();
    inset.top -= insetTaken_;
    insetTaken_ = 0;
    scrollView.setContentInset(inset);
    // Where the scroll view is headed, not where it is: a refreshing that
    // ends before the scroll up to the header has got there (a quick answer
    // to a reload begun from code) must not let that scroll end in the room
    // just given back, the idle header in view.
    const QPointF rest = scrollView.restingContentOffset();
    if (settle == Settle::Yes && !scrollView.isDragging() && rest.y() < -inset.top) {
        scrollView.animateContentOffset(QPointF(rest.x(), -inset.top));
    }
}

void RefreshHeader::scrollViewDidChange(ScrollView& scrollView, ScrollView::Change change) {
    if (change == ScrollView::Change::ContentSize || isRefreshing()) {
        return;
    }
    // Pulled this far past the top of the content (its inset included),
    // the header shows whole.
    const double pullingAt = -scrollView.contentInset().top - bounds().height();
    const double offsetY = scrollView.contentOffset().y();
    if (scrollView.isDragging()) {
        if (state() == State::Idle && offsetY < pullingAt) {
            setState(State::Pulling);
        } else if (state() == State::Pulling && offsetY >= pullingAt) {
            setState(State::Idle);
        }
    } else if (state() == State::Pulling) {
        beginRefreshing();
    }
}

} // namespace platform
