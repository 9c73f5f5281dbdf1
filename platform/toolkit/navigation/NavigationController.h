#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/navigation/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class NavigationBar;
class PanGestureRecognizer;

// A stack of screens: the top one fills the view below a navigation bar;
// pushing slides a new one in from the right, popping slides it back out.
// The screens are its child view controllers, and it forwards their
// appearance itself: on a push the old top hears viewWillDisappear, then
// the new one viewWillAppear; after the slide the old one viewDidDisappear,
// then the new one viewDidAppear (a pop mirrors it). A screen is added as a
// child when it joins the stack and removed once it has left the screen.
//
// Layout is not translucent: the top screen's view starts below the bar
// (at kHeight) and takes the rest, or the whole view while the bar is
// hidden.
//
// Stack changes (push, pop, pop-to, set) change viewControllers() at once.
// With the controller on screen an animated change slides over
// kTransitionDuration on the scheduler; an immediate change (or one made
// while off screen) is done before the call returns. While a transition
// runs, further changes are ignored with a warning. An interactive pop
// takes the top screen off the stack as the swipe begins and puts it back
// if the swipe is cancelled (the screen hears it will leave the parent,
// then that it is back).
class NavigationController : public ViewController {
public:
    static constexpr double kTransitionDuration = 0.35;
    // The screen underneath moves this fraction of the width as the top one
    // slides over it.
    static constexpr double kParallaxFraction = 1.0 / 3;
    static constexpr double kBarHideDuration = 0.2;
    // The interactive pop begins only from this close to the left edge,
    // and ends in a pop when released past kInteractivePopThreshold of the
    // width or flicked right faster than kInteractivePopVelocity (points per
    // second); a flick left cancels it.
    static constexpr double kInteractiveEdgeWidth = 20;
    static constexpr double kInteractivePopThreshold = 0.5;
    static constexpr double kInteractivePopVelocity = 500;

    // With `root` as its first screen (or none). A subclass may change the
    // stack from its own constructor too.
    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
    ~NavigationController() override;

    // The stack, root first.
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    // Replaces the stack. A new top that was not in the stack comes in as
    // a push, one that was as a pop; the same top changes no screen.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    // The top screen, or what is presented over this controller.
    std::shared_ptr<ViewController> visibleViewController() const;

    // A screen already in the stack is not pushed again.
    void push(const std::shared_ptr<ViewController>& controller, bool animated);
    // The popped screen, or null (at the root, or while a transition runs).
    std::shared_ptr<ViewController> pop(bool animated);
    // The popped screens, bottom first (none when `controller` is not in
    // the stack).
    std::vector<std::shared_ptr<ViewController>> popToRoot(bool animated);
    std::vector<std::shared_ptr<ViewController>> popTo(const std::shared_ptr<ViewController>& controller,
                                                       bool animated);
    // Whether a push or pop (interactive or not) is under way.
    bool isTransitioning() const { return transition_ != nullptr; }

    // The bar: its look is the app's to set; its items follow the top
    // screen's navigation item.
    const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);

    // The swipe from the left edge that pops the top screen as the finger
    // drags. It never begins at the root, off screen or during a
    // transition; past that, a delegate the app sets decides (none is set
    // by default). It does not ask the back-button veto hook.
    const std::shared_ptr<PanGestureRecognizer>& interactivePopGestureRecognizer() const { return popRecognizer_; }

    // Where the top screen's view goes in the controller's view.
    QRectF contentFrame() const;

    // Does what a tap on the bar's back button does, where the person can
    // see and tap one: the bar and the button shown, the button enabled.
    // True when there was such a button (whether or not the top screen then
    // vetoed the pop); false, changing nothing, where there was none.
    bool tapBackButton();

    // ViewController:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
    std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const override;
    std::shared_ptr<ViewController> childViewControllerForOrientation() const override;

private:
    struct Transition;
    class PopRecognizer;

    enum class Mode { Immediate, Animated, Interactive };
    void changeStack(std::vector<std::shared_ptr<ViewController>> controllers, Mode mode);
    void beginTransition(const std::shared_ptr<Transition>& transition);
    void finishTransition(bool completed);
    // Places the views of a running transition `progress` (0..1) of the
    // way; the bar's content follows.
    void showTransitionProgress(double progress);
    void runTransitionAnimation(double duration, bool toEnd);

    // The bar's back button: asks the top screen's shouldPopOnBackButton,
    // then pops it animated. False when the screen vetoed the pop.
    bool backButtonTapped();
    bool interactivePopMayBegin(const QPointF& windowPoint) const;
    void interactivePopChanged(PanGestureRecognizer& recognizer);

    void layoutContent();
    void refreshBar();
    void listenToItem(ViewController& controller);

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
    std::shared_ptr<PanGestureRecognizer> popRecognizer_;
    std::shared_ptr<Transition> transition_;
    // An item changed while a transition ran: rebuild the bar after it.
    bool barNeedsRefresh_ = false;
    // Vouches for this controller in the callbacks it leaves with its
    // screens, its bar, its view and the animator, which may be set up
    // from its constructor. Last, so it ends first.
};

} // namespace platform
