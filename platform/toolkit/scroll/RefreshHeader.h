#pragma once

#include "platform/toolkit/scroll/RefreshComponent.h"

namespace platform {

// The pull-down header: sits just above the content. Dragged down past
// its own height it goes Pulling, back above that Idle again; let go
// while Pulling it starts refreshing. While refreshing it keeps itself in
// view by adding its height to the scroll view's top inset, and gives that
// room back when the refreshing ends.
class RefreshHeader : public RefreshComponent {
public:
    static constexpr double kDefaultHeight = 54;

    // RefreshComponent:
    void setState(State state) override;

    // View:
    void sizeDidChange(const QSizeF& oldSize) override;

protected:
    // RefreshComponent:
    void prepare() override;
    void didAttachToScrollView(ScrollView& scrollView) override;
    void willDetachFromScrollView(ScrollView& scrollView) override;
    void scrollViewDidChange(ScrollView& scrollView, ScrollView::Change change) override;

private:
    void placeAbove(ScrollView& scrollView);
    void takeInset(ScrollView& scrollView);
    // Settle::Yes scrolls back up to the content when the header was in
    // view.
    enum class Settle { No, Yes };
    void giveBackInset(ScrollView& scrollView, Settle settle);

    double insetTaken_ = 0; // what it added to the scroll view's top inset
};

} // namespace platform
