#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/scroll/ScrollView.h"

#include <functional>
#include <memory>

namespace platform {

// The base of a pull-to-refresh header and a load-more footer: a strip
// across a scroll view, outside its content, in one of a few states, that
// asks its target for data as it starts refreshing. It draws nothing of
// its own: a subclass gives it a look through three hooks, prepare (once,
// as it is made), placeSubviews (at every layout) and setState.
//
// Made with make<T>() and put on a scroll view with setRefreshHeader or
// setRefreshFooter; the scroll view owns it. A hidden component takes no
// notice of the scrolling, and hiding one ends its refreshing.
class RefreshComponent : public View {
public:
    enum class State {
        Idle,
        // Header only: pulled far enough that letting go refreshes.
        Pulling,
        Refreshing,
        // Footer only: the list has no more to load.
        NoMoreData,
    };
    // What the component asks of its target as it starts refreshing.
    using Action = std::function<void()>;

    // Makes a T that runs `action` on the main queue each time it starts
    // refreshing, while `target` lives and the refreshing has not already
    // ended; then prepares it.
    template <class T>
    static std::shared_ptr<T> make(Owner target, Action action) {
        expectOwner(target);
        auto component = View::create<T>();
        RefreshComponent& base = *component;
        base.target_ = std::move(target);
        base.action_ = std::move(action);
        base.prepare();
        return component;
    }

    RefreshComponent();
    ~RefreshComponent() override;

    State state() const { return state_; }
    // The state setter subclasses refine; overrides call the base first.
    // Setting the current state does nothing.
    virtual void setState(State state);
    bool isRefreshing() const { return state_ == State::Refreshing; }
    void beginRefreshing() { setState(State::Refreshing); }
    void endRefreshing() { setState(State::Idle); }

    // The scroll view it is on, or null.
    ScrollView* scrollView() const;

    // View:
    void layoutSubviews() override;
    void willMoveToSuperview(View* newSuperview) override;
    void didMoveToSuperview() override;
    void hiddenDidChange() override;

protected:
    // Set-up, once, right after the component is made: subclasses add
    // their subviews and set their height here, after the base's.
    virtual void prepare();
    // Layout: places the subviews in the component's bounds.
    virtual void placeSubviews() {}

    // Hooks of the header and footer classes.
    // Placed onto a scroll view (its frame in it, any room it takes).
    virtual void didAttachToScrollView(ScrollView& scrollView) {}
    // Taken off it: gives back what it took of the scroll view.
    virtual void willDetachFromScrollView(ScrollView& scrollView) {}
    // The scroll view moved, changed its content size, or a drag is ending;
    // only while the component shows.
    virtual void scrollViewDidChange(ScrollView& scrollView, ScrollView::Change change) {}

    // Queues the action for the target (see make()).
    void sendRefreshingAction();

private:
    State state_ = State::Idle;
    Owner target_;
    Action action_;
    Subscription changes_;
};

} // namespace platform
