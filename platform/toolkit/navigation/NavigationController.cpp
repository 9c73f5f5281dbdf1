/*
 * Manages a stack of child screens under a NavigationBar. Every stack change (push, pop,
 * setViewControllers, edge-swipe pop) goes through changeStack, which works out a Transition of
 * added and removed screens, starts containment and calls beginTransition. beginTransition inserts
 * the new top view, forwards appearance calls according to this controller's own appearance state,
 * and then either finishes at once or slides the views while cross-fading the bar.
 * finishTransition removes the leaving view, restores the stack after a cancelled interactive pop,
 * refreshes the bar and completes containment. Only one transition_ exists at a time, and changes
 * asked for while it runs are dropped with a warning.
 */
#include "platform/toolkit/navigation/NavigationController.h"

#include "platform/foundation/AppInfo.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"

#include <QtGlobal>

#include <algorithm>

namespace platform {

namespace {

bool contains(const std::vector<std::shared_ptr<ViewController>>& list, const ViewController* controller) {
    // Screens are compared by pointer identity.
    return std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.get() == controller; });
}

// The controller's own view: lays out the bar and the top screen.
class NavigationView : public View {
public:
    using View::View;
    std::function<void()> onLayout;

    // View:
    void layoutSubviews() override {
        // The callback is copied before the call, so replacing onLayout during layout does not
        // destroy the running function.
        if (auto layout = onLayout) {
            layout();
        }
    }
};

} // namespace

// A pan that only starts at the left edge, and only when the controller
// can pop; the check comes before the delegate's, so an app's delegate
// cannot start a pop at the root.
class NavigationController::PopRecognizer : public PanGestureRecognizer {
public:
    std::function<bool(const QPointF& windowPoint)> mayBegin;

    // GestureRecognizer:
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override {
        // The check runs only for the first touch of a gesture that is still possible. A refusal
        // fails the recognizer before the pan sees any touch.
        if (state() == State::Possible && numberOfTouches() == 0 && !touches.empty()
            && !(mayBegin && mayBegin(touches.front()->windowLocation()))) {
            setState(State::Failed);
            return;
        }
        PanGestureRecognizer::touchesBegan(touches, event);
    }
};

// One change of the top screen. `from` and `to` may be null (an empty stack
// on either side) or the same screen (the stack changed below the top).
struct NavigationController::Transition {
    enum class Kind { Push, Pop };
    Kind kind = Kind::Push;
    Mode mode = Mode::Immediate;
    std::shared_ptr<ViewController> from;
    std::shared_ptr<ViewController> to;
    std::vector<std::shared_ptr<ViewController>> added;
    std::vector<std::shared_ptr<ViewController>> removed;
    // For an interactive pop that is cancelled.
    std::vector<std::shared_ptr<ViewController>> previousStack;
    // The controller was on screen: the screens' appearance ends with the
    // transition.
    bool forwardsAppearance = false;
    bool animates = false;
};

NavigationController::NavigationController(std::shared_ptr<ViewController> root) : bar_(View::create<NavigationBar>()) {
    // mayBegin and the target are set in loadView; until then the recognizer is on no view.
    auto recognizer = std::make_shared<PopRecognizer>();
    recognizer->setMaximumNumberOfTouches(1);
    popRecognizer_ = recognizer;
    // A null root leaves the stack empty. A non-null root goes through the same changeStack path
    // as any later change.
    if (root) {
        setViewControllers({std::move(root)}, false);
    }
}

NavigationController::~NavigationController() = default;

// Stack

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    // A screen presented over this controller counts as visible ahead of the stack's top.
    if (auto presented = presentedViewController()) {
        return presented;
    }
    return topViewController();
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    changeStack(std::move(controllers), animated ? Mode::Animated : Mode::Immediate);
}

void NavigationController::push(const std::shared_ptr<ViewController>& controller, bool animated) {
    if (!controller) {
        return;
    }
    // A screen may appear in the stack only once; pushing a duplicate only warns.
    if (contains(stack_, controller.get())) {
        qWarning("NavigationController: a screen already in the stack cannot be pushed again");
        return;
    }
    auto controllers = stack_;
    controllers.push_back(controller);
    changeStack(std::move(controllers), animated ? Mode::Animated : Mode::Immediate);
}

std::shared_ptr<ViewController> NavigationController::pop(bool animated) {
    // At least two screens are needed: the root is never popped, and the target is the screen
    // below the top.
    if (stack_.size() < 2) {
        return nullptr;
    }
    auto popped = popTo(stack_[stack_.size() - 2], animated);
    // Returns the old top, or null when popTo refused, e.g. during a transition.
    return popped.empty() ? nullptr : popped.back();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRoot(bool animated) {
    return stack_.empty() ? std::vector<std::shared_ptr<ViewController>>{} : popTo(stack_.front(), animated);
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popTo(const std::shared_ptr<ViewController>& controller, bool animated) {
    const auto it = std::find(stack_.begin(), stack_.end(), controller);
    // Nothing is popped for an unknown controller, for the current top, or during a transition;
    // only the last case warns.
    if (it == stack_.end() || it + 1 == stack_.end() || transition_) {
        if (transition_) {
            qWarning("NavigationController: pop ignored while a transition runs");
        }
        return {};
    }
    // The popped screens are copied before changeStack replaces stack_, which would invalidate
    // `it`.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    changeStack(std::vector<std::shared_ptr<ViewController>>(stack_.begin(), it + 1),
                animated ? Mode::Animated : Mode::Immediate);
    return popped;
}

void NavigationController::changeStack(std::vector<std::shared_ptr<ViewController>> controllers, Mode mode) {
    if (transition_) {
        // As on the phone, a change asked for in the middle of a slide is
        // dropped rather than queued: it would act on a stack the screen
        // does not show yet.
        qWarning("NavigationController: stack change ignored while a transition runs");
        return;
    }
    for (size_t i = 0; i < controllers.size(); ++i) {
        // Each entry is compared with those before it. One null or one repeat refuses the whole
        // change.
        if (!controllers[i] || contains({controllers.begin(), controllers.begin() + i}, controllers[i].get())) {
            qWarning("NavigationController: a stack holds each screen once, and no null");
            return;
        }
    }
    // Keeps the controller alive until changeStack returns, even if a callback drops its last
    // outside owner.
    auto keep = weak_from_this().lock(); // null while this controller is being made
    auto transition = std::make_shared<Transition>();
    transition->mode = mode;
    transition->from = topViewController();
    transition->to = controllers.empty() ? nullptr : controllers.back();
    // A new top already in the old stack means a pop; anything else is a push. For example,
    // [A,B,C] to [A,B] is a pop to B, while [A,B] to [A,D] is a push of D.
    transition->kind =
        transition->to && contains(stack_, transition->to.get()) ? Transition::Kind::Pop : Transition::Kind::Push;
    for (const auto& controller : controllers) {
        if (!contains(stack_, controller.get())) {
            transition->added.push_back(controller);
        }
    }
    for (const auto& controller : stack_) {
        if (!contains(controllers, controller.get())) {
            transition->removed.push_back(controller);
        }
    }
    // stack_ already holds the new stack while the transition runs; the old one is kept so a
    // cancelled interactive pop can restore it.
    transition->previousStack = std::exchange(stack_, std::move(controllers));
    // Containment: the added join now (willMove), the removed are told now
    // that they leave; both hear didMove once the transition is over.
    for (const auto& controller : transition->added) {
        addChildViewController(controller);
        listenToItem(*controller);
    }
    for (const auto& controller : transition->removed) {
        // Removed screens stop driving the bar; a cancelled pop reinstalls their handlers in
        // finishTransition.
        controller->navigationItem().setChangeHandler({});
        controller->willMoveToParentViewController(nullptr);
    }
    beginTransition(transition);
}

// Transitions

void NavigationController::beginTransition(const std::shared_ptr<Transition>& transition) {
    transition_ = transition;
    Transition& t = *transition;
    const auto& from = t.from;
    const auto& to = t.to;
    // The same top on both sides means only the stack below changed: the transition finishes at
    // once and no views move.
    if (from == to) {
        finishTransition(true);
        return;
    }
    const bool onScreen = isViewLoaded() && appearance() == Appearance::Appeared;
    // Animating needs both screens and a controller that has appeared. Both Animated and
    // Interactive count; only Immediate never animates.
    t.animates = t.mode != Mode::Immediate && onScreen && from && to;
    if (isViewLoaded() && to) {
        // Loading first: the new screen's viewDidLoad comes before anyone's
        // viewWillDisappear.
        auto toView = to->view();
        toView->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        const View* fromView = from && from->isViewLoaded() ? from->view().get() : nullptr;
        // When the old top's view is here, a push puts the new view above it so it slides in over
        // it, and a pop puts it below so the old view slides away from it. Otherwise the new view
        // goes just under the bar.
        if (fromView && fromView->superview() == view()) {
            if (t.kind == Transition::Kind::Push) {
                view()->insertSubviewAbove(toView, fromView);
            } else {
                view()->insertSubviewBelow(toView, fromView);
            }
        } else {
            view()->insertSubviewBelow(toView, bar_.get());
        }
        // Placed without animation, so an enclosing animation block does not animate the new
        // view's first frame.
        Animator::performWithoutAnimation([&] { toView->setFrame(contentFrame()); });
    }

    const Owner alive = owner();
    // Forwarding follows this controller's own state. Appeared: both screens follow the
    // transition. Appearing: the old top is closed out at once, and the new top follows the
    // controller's own appearance. Disappearing: only the old top's pending transition ends.
    // Disappeared: nothing is forwarded.
    switch (appearance()) {
    case Appearance::Appeared:
        t.forwardsAppearance = true;
        if (from) {
            from->beginAppearanceTransition(false, t.animates);
        }
        if (to) {
            to->beginAppearanceTransition(true, t.animates);
        }
        break;
    case Appearance::Appearing:
        // The new top appears with this controller; the old one never will.
        if (from) {
            from->beginAppearanceTransition(false, false);
            from->endAppearanceTransition();
        }
        if (to) {
            to->beginAppearanceTransition(true, appearanceAnimated_);
        }
        break;
    case Appearance::Disappearing:
        if (from) {
            from->endAppearanceTransition();
        }
        break;
    case Appearance::Disappeared:
        break;
    }
    if (alive.expired() || transition_ != transition) {
        return; // a callback tore the controller down
    }

    if (!t.animates) {
        finishTransition(true);
        return;
    }
    // to is non-null here because animates requires it. The screen now below the new top names the
    // bar's back button.
    bar_->beginTransition(&to->navigationItem(),
                          stack_.size() >= 2 ? &stack_[stack_.size() - 2]->navigationItem() : nullptr);
    // Progress 0 puts the new view off to the right on a push, or at its parallax offset under the
    // old view on a pop, before anything animates.
    Animator::performWithoutAnimation([&] { showTransitionProgress(0); });
    // Interactive transitions stay at 0 until interactivePopChanged drives them.
    if (t.mode == Mode::Animated) {
        runTransitionAnimation(kTransitionDuration, true);
    }
}

void NavigationController::showTransitionProgress(double progress) {
    if (!transition_ || !transition_->animates) {
        return;
    }
    const Transition& t = *transition_;
    const double width = view()->bounds().width();
    // The screen underneath moves only a fraction of the width. For example, at width 320 and
    // progress 0.5 of a push, the new view sits at x 160 and the old at -160 * kParallaxFraction.
    const double under = -width * kParallaxFraction;
    auto place = [&](const std::shared_ptr<ViewController>& controller, double x) {
        const auto v = controller->view();
        // The incoming view takes contentFrame() for its size; the other view keeps its frame and
        // only moves horizontally.
        QRectF frame = controller == t.to ? contentFrame() : v->frame();
        frame.moveLeft(x);
        v->setFrame(frame);
    };
    if (t.kind == Transition::Kind::Push) {
        place(t.to, width * (1 - progress));
        place(t.from, under * progress);
    } else {
        place(t.from, width * progress);
        place(t.to, under * (1 - progress));
    }
    bar_->setTransitionProgress(progress);
}

void NavigationController::runTransitionAnimation(double duration, bool toEnd) {
    AnimationOptions options;
    options.duration = duration;
    // Finishing an interactive pop eases out; a full animated transition eases in and out.
    options.curve = transition_->mode == Mode::Interactive ? AnimationCurve::EaseOut : AnimationCurve::EaseInOut;
    // The completion finishes only the transition it was started for, so a late callback after
    // that transition ended or was replaced does nothing.
    std::weak_ptr<Transition> running = transition_;
    Animator::animate(
        options, [&] { showTransitionProgress(toEnd ? 1 : 0); }, guarded(owner(), [this, running, toEnd](bool) {
            if (transition_ && transition_ == running.lock()) {
                finishTransition(toEnd);
            }
        }));
}

void NavigationController::finishTransition(bool completed) {
    auto keep = weak_from_this().lock(); // null while this controller is being made
    // transition_ is cleared first, so calls made from the appearance callbacks below see no
    // running transition.
    const std::shared_ptr<Transition> transition = std::exchange(transition_, nullptr);
    Transition& t = *transition;
    // On cancel the roles swap: the screen that was coming in leaves, and the old top stays.
    auto& leaving = completed ? t.from : t.to;
    auto& staying = completed ? t.to : t.from;

    if (leaving != staying && leaving && leaving->isViewLoaded()) {
        auto leavingView = leaving->view();
        // The leaving view is removed only if it is still in this controller's view, then reset to
        // contentFrame so it is not left at a slid position.
        if (leavingView->superview() == view_) {
            Animator::removeAllAnimations(*leavingView);
            leavingView->removeFromSuperview();
        }
        Animator::performWithoutAnimation([&] { leavingView->setFrame(contentFrame()); });
    }
    if (staying && staying->isViewLoaded() && isViewLoaded()) {
        auto stayingView = staying->view();
        Animator::removeAllAnimations(*stayingView);
        Animator::performWithoutAnimation([&] { stayingView->setFrame(contentFrame()); });
    }
    if (!completed) {
        // A cancelled interactive pop restores the old stack, and the screens that were to be
        // removed listen to their items again.
        stack_ = t.previousStack;
        for (const auto& controller : t.removed) {
            listenToItem(*controller);
        }
    }
    // The bar is in transition only for animated changes; endTransition keeps the matching
    // content.
    if (bar_->isInTransition()) {
        bar_->endTransition(completed);
    }
    // The bar is rebuilt when nothing animated, when the transition was cancelled, or when an item
    // changed during it (barNeedsRefresh_).
    if (!bar_->isInTransition() && (barNeedsRefresh_ || !t.animates || !completed)) {
        refreshBar();
    }
    barNeedsRefresh_ = false;

    if (t.forwardsAppearance && leaving != staying) {
        if (!completed) {
            // A cancelled interactive pop turns both screens back.
            t.to->beginAppearanceTransition(false, true);
            t.from->beginAppearanceTransition(true, true);
        }
        if (leaving) {
            leaving->endAppearanceTransition();
        }
        if (staying) {
            staying->endAppearanceTransition();
        }
    }

    if (completed) {
        // Containment completes only now: added screens hear didMove, removed screens leave their
        // parent.
        for (const auto& controller : t.added) {
            controller->didMoveToParentViewController(this);
        }
        for (const auto& controller : t.removed) {
            controller->removeFromParentViewController();
        }
    } else {
        // The popped screen stays; it heard it would leave, now it hears
        // where it is.
        for (const auto& controller : t.removed) {
            controller->didMoveToParentViewController(this);
        }
    }
}

// Back button and edge swipe

bool NavigationController::backButtonTapped() {
    // During a transition or at the root the tap counts as answered, so the bar does not restore
    // its opacity.
    if (transition_ || stack_.size() < 2) {
        return true;
    }
    const Owner alive = owner();
    const auto top = stack_.back();
    // A screen that refuses the pop answers false, and the bar then fades its content back to full
    // opacity.
    if (!top->shouldPopOnBackButton()) {
        return false;
    }
    // A screen that allowed the pop may still have changed the stack, or
    // dropped this controller, while it was asked: then the tap has been
    // answered.
    if (!alive.expired() && !stack_.empty() && stack_.back() == top) {
        pop(true);
    }
    return true;
}

bool NavigationController::tapBackButton() {
    // Only a bar that is loaded, shown and in a window can be tapped this way.
    if (!isViewLoaded() || !bar_ || barHidden_ || !bar_->window()) {
        return false;
    }
    const auto button = bar_->backButton();
    if (!button || !button->isEnabled() || !button->isUserInteractionEnabled()) {
        return false;
    }
    // Walks up the superview chain; any hidden or fully transparent view on the way blocks the
    // tap.
    for (const View* view = button.get(); view; view = view->superview().get()) {
        if (view->isHidden() || view->alpha() <= 0) {
            return false;
        }
    }
    // Sends the event a real tap sends, so the back action and any veto run as usual.
    button->sendActions(ControlEvent::TouchUpInside);
    return true;
}

bool NavigationController::interactivePopMayBegin(const QPointF& windowPoint) const {
    if (stack_.size() < 2 || transition_ || appearance() != Appearance::Appeared || !isViewLoaded()) {
        return false;
    }
    const QPointF point = view_->convertPointFrom(windowPoint, nullptr);
    // Only touches within kInteractiveEdgeWidth of the view's left edge can start a pop.
    return point.x() <= kInteractiveEdgeWidth;
}

void NavigationController::interactivePopChanged(PanGestureRecognizer& recognizer) {
    using State = GestureRecognizer::State;
    const double width = view()->bounds().width();
    // Read before the switch: in Ended or Cancelled, only a transition that was already
    // interactive is settled.
    const bool running = transition_ && transition_->mode == Mode::Interactive;
    switch (recognizer.state()) {
    case State::Began:
        if (!transition_ && stack_.size() >= 2) {
            // Drops the top in Interactive mode; beginTransition then leaves the progress to this
            // gesture.
            changeStack(std::vector<std::shared_ptr<ViewController>>(stack_.begin(), stack_.end() - 1),
                        Mode::Interactive);
        }
        // Began also applies the first translation.
        [[fallthrough]];
    case State::Changed:
        if (transition_ && transition_->mode == Mode::Interactive && width > 0) {
            // Progress is the horizontal translation over the width: for example, 120 of 320 gives
            // 0.375.
            showTransitionProgress(std::clamp(recognizer.translationInView(view_.get()).x() / width, 0.0, 1.0));
        }
        break;
    case State::Ended:
    case State::Cancelled:
        if (running) {
            const double progress =
                width > 0 ? std::clamp(recognizer.translationInView(view_.get()).x() / width, 0.0, 1.0) : 0;
            const double velocity = recognizer.velocityInView(view_.get()).x();
            // Velocity overrides distance: a fast rightward flick finishes, a fast leftward one
            // cancels, and a cancelled gesture always cancels.
            bool finish = progress > kInteractivePopThreshold;
            if (velocity > kInteractivePopVelocity) {
                finish = true;
            } else if (velocity < -kInteractivePopVelocity) {
                finish = false;
            }
            if (recognizer.state() == State::Cancelled) {
                finish = false;
            }
            // The duration scales with the distance left. Finishing from 0.375 takes 0.625 of
            // kTransitionDuration; cancelling from there takes 0.375 of it.
            runTransitionAnimation(kTransitionDuration * (finish ? 1 - progress : progress), finish);
        }
        break;
    default:
        break;
    }
}

// Bar

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (barHidden_ == hidden) {
        return;
    }
    barHidden_ = hidden;
    // Before the view loads only the flag and the hidden state are set; loadView places the bar
    // from barHidden_.
    if (!isViewLoaded()) {
        bar_->setHidden(hidden);
        return;
    }
    const QRectF shown(0, 0, view()->bounds().width(), NavigationBar::kHeight);
    auto apply = [this, shown] {
        // A hidden bar is slid up by its own height, above the top of the view.
        bar_->setFrame(barHidden_ ? shown.translated(0, -shown.height()) : shown);
        // A running transition places its screens itself.
        if (auto top = topViewController(); top && !transition_ && top->isViewLoaded()) {
            top->view()->setFrame(contentFrame());
        }
    };
    // The bar is unhidden before sliding in so the slide is visible; hiding waits for the
    // animation's end.
    if (!hidden) {
        bar_->setHidden(false);
    }
    if (!animated || appearance() != Appearance::Appeared) {
        Animator::performWithoutAnimation(apply);
        bar_->setHidden(hidden);
        return;
    }
    Animator::animate(kBarHideDuration, apply, guarded(owner(), [this](bool) {
                          // barHidden_ is checked again because a show may have been asked for
                          // while the hide animated.
                          if (barHidden_) {
                              bar_->setHidden(true);
                          }
                      }));
}

QRectF NavigationController::contentFrame() const {
    const QSizeF size = isViewLoaded() ? view_->bounds().size()
                                       : QSizeF(AppInfo::shared().screen().width, AppInfo::shared().screen().height);
    // For example, a view 568 tall with the bar shown gives content from y 64, 504 tall.
    const double top = barHidden_ ? 0 : NavigationBar::kHeight;
    return QRectF(0, top, size.width(), std::max(0.0, size.height() - top));
}

void NavigationController::refreshBar() {
    const auto top = topViewController();
    // The screen below the top names the back button; it is null at the root.
    const NavigationItem* below = stack_.size() >= 2 ? &stack_[stack_.size() - 2]->navigationItem() : nullptr;
    bar_->setItems(top ? &top->navigationItem() : nullptr, below);
}

void NavigationController::listenToItem(ViewController& controller) {
    controller.navigationItem().setChangeHandler(guarded(owner(), [this] {
        // Item changes during a transition are deferred to finishTransition through
        // barNeedsRefresh_.
        if (transition_) {
            barNeedsRefresh_ = true;
        } else {
            refreshBar();
        }
    }));
}

void NavigationController::layoutContent() {
    const double width = view_->bounds().width();
    Animator::performWithoutAnimation([&] {
        // An animating bar or top view is left to its animation, so layout does not jump it to the
        // end frame.
        if (!Animator::isAnimating(*bar_)) {
            const QRectF shown(0, 0, width, NavigationBar::kHeight);
            bar_->setFrame(barHidden_ ? shown.translated(0, -shown.height()) : shown);
        }
        if (auto top = topViewController(); top && !transition_ && top->isViewLoaded()
                                            && top->view()->superview() == view_
                                            && !Animator::isAnimating(*top->view())) {
            top->view()->setFrame(contentFrame());
        }
    });
}

// ViewController

void NavigationController::loadView() {
    const ScreenMetrics screen = AppInfo::shared().screen();
    auto root = View::create<NavigationView>(QRectF(0, 0, screen.width, screen.height));
    // Clipping hides the bar when it is slid up, and screens while they slide in from the right.
    root->setClipsToBounds(true);
    root->onLayout = guarded(owner(), [this] { layoutContent(); });
    setView(root);

    bar_->setFrame(QRectF(0, barHidden_ ? -NavigationBar::kHeight : 0, screen.width, NavigationBar::kHeight));
    bar_->setHidden(barHidden_);
    // The bar may outlive this controller inside a kept view tree.
    bar_->setBackAction([alive = owner(), this] { return alive.expired() || backButtonTapped(); });
    root->addSubview(bar_);
    if (auto top = topViewController()) {
        auto topView = top->view();
        topView->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        topView->setFrame(contentFrame());
        // The top view goes under the bar, so the bar stays in front.
        root->insertSubviewBelow(topView, bar_.get());
    }
    refreshBar();

    auto* recognizer = static_cast<PopRecognizer*>(popRecognizer_.get());
    recognizer->mayBegin = [this, alive = owner()](const QPointF& point) {
        return !alive.expired() && interactivePopMayBegin(point);
    };
    recognizer->addTarget(
        owner(), [this](GestureRecognizer& r) { interactivePopChanged(static_cast<PanGestureRecognizer&>(r)); });
    root->addGestureRecognizer(popRecognizer_);
}

void NavigationController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Appearance calls are forwarded to the top screen, so it follows this controller's own
    // appearance.
    if (auto top = topViewController()) {
        top->beginAppearanceTransition(true, animated);
    }
}

void NavigationController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (auto top = topViewController()) {
        top->endAppearanceTransition();
    }
}

void NavigationController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (auto top = topViewController()) {
        top->beginAppearanceTransition(false, animated);
    }
}

void NavigationController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (auto top = topViewController()) {
        top->endAppearanceTransition();
    }
}

std::shared_ptr<ViewController> NavigationController::childViewControllerForStatusBarHidden() const {
    // Status bar and orientation follow the top screen.
    return topViewController();
}

std::shared_ptr<ViewController> NavigationController::childViewControllerForOrientation() const {
    return topViewController();
}

} // namespace platform
