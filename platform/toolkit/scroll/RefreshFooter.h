#pragma once

#include "platform/toolkit/scroll/RefreshComponent.h"

namespace platform {

// The load-more footer: sits just below the content and starts refreshing
// by itself when the list is scrolled to its end (the footer in full
// view), or, on a list shorter than the scroll view, when a drag up ends.
// While it shows it adds its height to the scroll view's bottom inset, so
// it can be scrolled into view; hidden, it takes no room and never starts.
class RefreshFooter : public RefreshComponent {
public:
    static constexpr double kDefaultHeight = 44;

    // Ends a refreshing with nothing more to load: the footer stays in that
    // state, and starts no more, until reset.
    void endRefreshingWithNoMoreData() { setState(State::NoMoreData); }
    void resetNoMoreData() { setState(State::Idle); }

    // RefreshComponent:
    void setState(State state) override;

    // View:
    void sizeDidChange(const QSizeF& oldSize) override;
    void hiddenDidChange() override;

protected:
    // RefreshComponent:
    void prepare() override;
    void didAttachToScrollView(ScrollView& scrollView) override;
    void willDetachFromScrollView(ScrollView& scrollView) override;
    void scrollViewDidChange(ScrollView& scrollView, ScrollView::Change change) override;

private:
    void placeBelow(ScrollView& scrollView);
    // Makes the room it takes of the bottom inset match whether it shows.
    void updateInset(ScrollView& scrollView, bool attached);

    double insetTaken_ = 0; // what it added to the scroll view's bottom inset
};

} // namespace platform
