/*
 * Runs modal presentations: linking a presenter to the screen it presents, putting that screen's
 * view into a container above the presenter in the window, running an animator through a
 * transition context, and unlinking screens again on dismissal, failure or tear-down. `present`
 * and `dismiss` set the phase, send the will-appear and will-disappear callbacks and hand off to
 * `run`. `run` ends in `transitionEnded`, either at once or when the animator calls
 * `completeTransition`. That call routes by phase to `finishPresentation` or `finishDismissal`.
 * The links live on the screens (`presented_`, `presenting_`, `presentation_`); each presentation
 * object is owned by its presented screen.
 */
#include "platform/toolkit/navigation/PresentationController.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/core/Window.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace platform {

namespace {

// The built-in full-screen transition: the presented view slides up from
// below the screen, and back down when dismissed.
class CoverVerticalTransition final : public AnimatedTransitioning {
public:
    // `presenting` picks the direction: true slides the presented view in, false slides the
    // presenting side's view out.
    explicit CoverVerticalTransition(bool presenting) : presenting_(presenting) {}

    double transitionDuration(const TransitionContext&) const override { return ViewController::kPresentDuration; }

    // The completion lambda holds the context by shared pointer, so the context lives until the
    // animation reports back.
    void animateTransition(const std::shared_ptr<TransitionContext>& context) override {
        const auto container = context->containerView();
        const QRectF onScreen = container->bounds();
        // One container height lower: for a 320x480 container, (0,0,320,480) becomes
        // (0,480,320,480), just off the bottom edge.
        const QRectF below = onScreen.translated(0, onScreen.height());
        AnimationOptions options;
        options.duration = transitionDuration(*context);
        options.curve = AnimationCurve::EaseInOut;
        auto complete = [context](bool) { context->completeTransition(true); };
        const auto moving = presenting_ ? context->toViewController() : context->fromViewController();
        // The screen to move can be gone, since the context holds screens weakly; the transition
        // then ends at once.
        if (!moving) {
            context->completeTransition(true);
            return;
        }
        const auto view = moving->view();
        if (presenting_) {
            // The view is put below the screen without animation so that the animated move starts
            // from off screen rather than from whatever frame it had.
            Animator::performWithoutAnimation([&] { view->setFrame(below); });
            container->addSubview(view);
        }
        Animator::animate(
            options, [&] { view->setFrame(presenting_ ? onScreen : below); }, complete);
    }

private:
    bool presenting_;
};

// The view presented screens go into. It follows the window's size; a
// presented view that filled it fills it again at its new size, as the
// window does with what filled it.
class PresentationContainer final : public View {
public:
    // Only a view whose frame equalled the full old bounds is resized. For example, going from
    // 320x480 to 480x320, a view at (0,0,320,480) becomes (0,0,480,320), while a smaller view
    // keeps its frame.
    void sizeDidChange(const QSizeF& oldSize) override {
        const QRectF old(QPointF(0, 0), oldSize);
        // Iterates over a copy of the subviews, in case a frame change alters the live list.
        for (const auto& view : std::vector<std::shared_ptr<View>>(subviews())) {
            if (view->frame() == old) {
                view->setFrame(bounds());
            }
        }
    }
};

// A transitioning delegate's animator wins. Otherwise an animated full-screen presentation gets
// the slide. A null result tells `run` to move the view with no animation.
std::shared_ptr<AnimatedTransitioning> animatorFor(bool presenting, ViewController& presented,
                                                   ViewController& presenter, bool fullScreen, bool animated) {
    if (auto delegate = presented.transitioningDelegate()) {
        auto animator = presenting ? delegate->animationControllerForPresented(presented, presenter)
                                   : delegate->animationControllerForDismissed(presented);
        if (animator) {
            return animator;
        }
    }
    if (fullScreen && animated) {
        return std::make_shared<CoverVerticalTransition>(presenting);
    }
    return nullptr;
}

// The screens presented above `base`, bottom first.
std::vector<std::shared_ptr<ViewController>> chainAbove(const ViewController& base) {
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto presented = base.presentedViewController(); presented; presented = presented->presentedViewController()) {
        chain.push_back(presented);
    }
    return chain;
}

// Dropped screens may be running the code that dropped them (a button's
// handler that dismissed its own screen): they go on the next turn.
void releaseLater(std::vector<std::shared_ptr<ViewController>> screens) {
    // The lambda does nothing; it only holds the screens until the scheduled task runs and is
    // destroyed.
    Scheduler::main().async([screens = std::move(screens)] {});
}

} // namespace

// The context handed to an animator. It holds its owner and the two screens weakly, so a running
// animation does not keep a torn-down presentation alive; only the container is held strongly.
class PresentationController::Transition final : public TransitionContext {
public:
    Transition(std::weak_ptr<PresentationController> owner, std::shared_ptr<View> container,
               std::weak_ptr<ViewController> from, std::weak_ptr<ViewController> to, bool animated)
        : owner_(std::move(owner)), container_(std::move(container)), from_(std::move(from)), to_(std::move(to)),
          animated_(animated) {}

    std::shared_ptr<View> containerView() const override { return container_; }
    std::shared_ptr<ViewController> fromViewController() const override { return from_.lock(); }
    std::shared_ptr<ViewController> toViewController() const override { return to_.lock(); }
    bool isAnimated() const override { return animated_; }

    void completeTransition(bool didComplete) override {
        // `std::exchange` returns the old flag, so only the first call goes on; any later calls
        // from the animator are ignored.
        if (std::exchange(completed_, true)) {
            return;
        }
        if (auto owner = owner_.lock()) {
            owner->transitionEnded(this, didComplete);
        }
    }

private:
    std::weak_ptr<PresentationController> owner_;
    std::shared_ptr<View> container_;
    std::weak_ptr<ViewController> from_;
    std::weak_ptr<ViewController> to_;
    bool animated_;
    bool completed_ = false;
};

PresentationController::PresentationController(const std::shared_ptr<ViewController>& presenting,
                                               const std::shared_ptr<ViewController>& presented,
                                               ModalPresentationStyle style)
    : presenting_(presenting), presented_(presented), style_(style), container_(View::create<PresentationContainer>()) {
    // The container follows the window's size when the window resizes.
    container_->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
}

PresentationController::~PresentationController() {
    container_->removeFromSuperview();
}

// Presenting

void PresentationController::present(ViewController& presenter, const std::shared_ptr<ViewController>& presented,
                                     bool animated, std::function<void()> completion) {
    // `presenter` is already the top of its containment tree, because `presentViewController`
    // passes its root.
    const auto presenting = presenter.shared_from_this();
    Window* window = presenting->view_ ? presenting->view_->window() : nullptr;
    assert(window && !presenting->presented_ && !presenting->parentViewController());

    auto presentation = std::make_shared<PresentationController>(presenting, presented, presented->modalStyle_);
    presentation->container_->setFrame(window->bounds());
    window->addSubview(presentation->container_);
    presenting->presented_ = presented;
    presented->presenting_ = presenting;
    presented->presentation_ = presentation;
    presented->beingPresented_ = true;
    presentation->phase_ = Phase::Presenting;
    presentation->completion_ = std::move(completion);

    if (presentation->isFullScreen()) {
        // Order matters: the presenter hears viewWillDisappear before the presented screen hears
        // viewWillAppear. A non-full-screen presentation leaves the presenter visible, so it hears
        // nothing.
        presenting->beginAppearanceTransition(false, animated);
    }
    presented->beginAppearanceTransition(true, animated);
    // Appearance callbacks run user code, and a `tearDown` from there resets the phase to Idle and
    // unlinks the screens. Running the transition would then act on a dismantled chain.
    if (presentation->phase_ != Phase::Presenting) {
        return; // a callback tore the chain down
    }
    presentation->run(animatorFor(true, *presented, *presenting, presentation->isFullScreen(), animated), presenting,
                      presented, animated);
}

void PresentationController::finishPresentation(bool completed) {
    // Unlinking below resets `presented->presentation_`, which may be the last owner of this
    // object; `keep` holds it until the method returns.
    auto keep = shared_from_this();
    // The phase goes back to Idle before any callback runs, so a completion may start another
    // presentation.
    phase_ = Phase::Idle;
    auto completion = std::exchange(completion_, nullptr);
    const auto presenting = presenting_.lock();
    const auto presented = presented_.lock();
    if (!presenting || !presented) {
        return;
    }
    if (completed) {
        if (isFullScreen()) {
            // The presenter's view leaves the window only after it is fully covered;
            // `hidePresenterView` records where it stood for `restorePresenterView`.
            hidePresenterView();
            presenting->endAppearanceTransition();
        }
        presented->endAppearanceTransition();
        presented->beingPresented_ = false;
        if (completion) {
            completion();
        }
        return;
    }
    // The animator gave up: everything goes back as it was.
    presented->beginAppearanceTransition(false, false);
    if (isFullScreen()) {
        presenting->beginAppearanceTransition(true, false);
    }
    container_->removeFromSuperview();
    if (presented->view_) {
        presented->view_->removeFromSuperview();
    }
    presenting->presented_ = nullptr;
    presented->presenting_.reset();
    presented->presentation_.reset();
    presented->beingPresented_ = false;
    presented->endAppearanceTransition();
    if (isFullScreen()) {
        presenting->endAppearanceTransition();
    }
    // The presented screen may be running the code that led here, so it is released on the next
    // turn.
    releaseLater({presented});
}

// Dismissing

void PresentationController::dismiss(ViewController& baseController, bool animated, std::function<void()> completion) {
    // `base` is the screen whose presentations all go. The top presentation runs the whole
    // dismissal and stores the chain for `finishDismissal`.
    const auto base = baseController.shared_from_this();
    const auto chain = chainAbove(*base);
    assert(!chain.empty());
    const auto top = chain.back();
    const auto presentation = top->presentation_;
    const auto first = chain.front()->presentation_;

    presentation->phase_ = Phase::Dismissing;
    presentation->completion_ = std::move(completion);
    presentation->dismissBase_ = base;
    // Kept as weak references, so screens freed during the animation are skipped at the end.
    presentation->dismissedChain_.assign(chain.begin(), chain.end());
    for (const auto& screen : chain) {
        screen->beingDismissed_ = true;
    }
    // Only the top screen is seen leaving: the base shows under it at once
    // and the screens in between go now.
    first->restorePresenterView();
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        chain[i]->presentation_->container_->removeFromSuperview();
    }
    // Will-disappear callbacks go top first, the reverse of presentation order.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->beginAppearanceTransition(false, animated);
    }
    // The base only reappears if the bottom presentation had covered it, that is, if it was full
    // screen.
    presentation->baseAppears_ = first->isFullScreen();
    if (presentation->baseAppears_) {
        base->beginAppearanceTransition(true, animated);
    }
    if (presentation->phase_ != Phase::Dismissing) {
        return; // a callback tore the chain down
    }
    presentation->run(animatorFor(false, *top, *base, presentation->isFullScreen(), animated), top, base, animated);
}

void PresentationController::finishDismissal(bool completed) {
    auto keep = shared_from_this();
    phase_ = Phase::Idle;
    auto completion = std::exchange(completion_, nullptr);
    // Both `dismissBase_` and `dismissedChain_` are cleared here, so a dismissal started from a
    // callback begins with empty state.
    const auto base = std::exchange(dismissBase_, {}).lock();
    std::vector<std::shared_ptr<ViewController>> chain;
    for (const auto& weak : std::exchange(dismissedChain_, {})) {
        if (auto screen = weak.lock()) {
            chain.push_back(screen);
        }
    }
    if (completed) {
        for (const auto& screen : chain) {
            if (screen->presentation_) {
                // The top screen's own container is among these, since the top is the chain's last
                // element.
                screen->presentation_->container_->removeFromSuperview();
            }
            if (screen->view_) {
                screen->view_->removeFromSuperview();
            }
        }
        if (base) {
            // The base's link is cut before the screens' links. Each screen's `presentation_`
            // reset may destroy its presentation, including this one, which `keep` holds.
            base->presented_ = nullptr;
        }
        for (const auto& screen : chain) {
            screen->presenting_.reset();
            screen->presented_ = nullptr;
            screen->presentation_.reset();
        }
        // Did-disappear callbacks go top first, matching the will-disappear order in `dismiss`.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            (*it)->endAppearanceTransition();
        }
        if (base && baseAppears_) {
            base->endAppearanceTransition();
        }
        for (const auto& screen : chain) {
            screen->beingDismissed_ = false;
        }
        // The screens are released on the next turn, before the completion runs, because one of
        // them may be running the code that dismissed it.
        releaseLater(chain);
        if (completion) {
            completion();
        }
        return;
    }
    // The animator gave up: the stack stays as it was.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->beginAppearanceTransition(true, false);
    }
    if (base && baseAppears_) {
        base->beginAppearanceTransition(false, false);
    }
    if (Window* window = container_->window()) {
        // Each container is inserted directly below the top container, bottom first. With A, B and
        // top C, A goes below C, then B goes between A and C, rebuilding A, B, C.
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            if (chain[i]->presentation_) {
                window->insertSubviewBelow(chain[i]->presentation_->container_, container_.get());
            }
        }
    }
    // The base's view, restored by `dismiss`, leaves the window again if the bottom presentation
    // is full screen.
    if (!chain.empty() && chain.front()->presentation_ && chain.front()->presentation_->isFullScreen()) {
        chain.front()->presentation_->hidePresenterView();
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->endAppearanceTransition();
    }
    if (base && baseAppears_) {
        base->endAppearanceTransition();
    }
    for (const auto& screen : chain) {
        screen->beingDismissed_ = false;
    }
}

std::function<void()> PresentationController::tearDown(ViewController& baseController) {
    const auto base = baseController.shared_from_this();
    const auto chain = chainAbove(*base);
    if (chain.empty()) {
        return [] {};
    }
    // Will-disappear callbacks go top first; the did-disappear callbacks wait for the returned
    // function.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->beginAppearanceTransition(false, false);
    }
    base->presented_ = nullptr;
    for (const auto& screen : chain) {
        if (const auto presentation = screen->presentation_) {
            // An Idle phase makes a pending `present` or `dismiss` stop after its callbacks. The
            // reset `transition_` makes a later `completeTransition` from a still-running animator
            // fail the identity check in `transitionEnded`.
            presentation->phase_ = Phase::Idle;
            presentation->transition_.reset();
            presentation->completion_ = nullptr;
            presentation->container_->removeFromSuperview();
        }
        if (screen->view_) {
            screen->view_->removeFromSuperview();
        }
        screen->presenting_.reset();
        screen->presented_ = nullptr;
        screen->presentation_.reset();
        screen->beingPresented_ = false;
        screen->beingDismissed_ = false;
    }
    // The returned call keeps the screens alive until it has run their did-disappear callbacks and
    // scheduled their release.
    return [chain] {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            (*it)->endAppearanceTransition();
        }
        releaseLater(chain);
    };
}

bool PresentationController::chainIsTransitioning(const ViewController& member) {
    // Climbs to the bottom of the whole chain, alternating containment roots and presenters, then
    // checks every presentation above it, so a request from any screen in the chain sees a
    // transition anywhere in it.
    const ViewController* bottom = member.presentationRoot();
    while (auto presenting = bottom->presenting_.lock()) {
        bottom = presenting->presentationRoot();
    }
    for (auto screen = bottom->presented_; screen; screen = screen->presented_) {
        if (screen->presentation_ && screen->presentation_->phase_ != Phase::Idle) {
            return true;
        }
    }
    return false;
}

// The transition

void PresentationController::run(const std::shared_ptr<AnimatedTransitioning>& animator,
                                 const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                                 bool animated) {
    // With no animator, a presentation simply fills the container with the new view. A dismissal
    // has nothing to move. Both then end at once through the path animators use, with a null
    // context that skips the identity check.
    if (!animator) {
        if (phase_ == Phase::Presenting) {
            const auto view = to->view();
            view->setFrame(container_->bounds());
            container_->addSubview(view);
        }
        transitionEnded(nullptr, true);
        return;
    }
    auto transition = std::make_shared<Transition>(weak_from_this(), container_, from, to, animated);
    // `transition_` is the only strong owner of the context apart from the animator.
    // `transitionEnded` uses it to recognise the current transition.
    transition_ = transition;
    animator->animateTransition(transition);
}

void PresentationController::transitionEnded(const Transition* transition, bool completed) {
    // A context from a torn-down or replaced transition no longer matches `transition_`, so its
    // late completion is ignored.
    if (transition && transition != transition_.get()) {
        return; // one that was torn down
    }
    transition_.reset();
    // In the Idle phase, after a tear-down, nothing is finished.
    if (phase_ == Phase::Presenting) {
        finishPresentation(completed);
    } else if (phase_ == Phase::Dismissing) {
        finishDismissal(completed);
    }
}

// The presenter's view

void PresentationController::hidePresenterView() {
    const auto presenting = presenting_.lock();
    const auto view = presenting ? presenting->view_ : nullptr;
    const auto superview = view ? view->superview() : nullptr;
    if (!superview) {
        return;
    }
    const auto& siblings = superview->subviews();
    // If the view is somehow missing from its superview's list, `find` returns end and the index
    // equals the sibling count, which means "on top".
    hiddenIndex_ = size_t(std::find(siblings.begin(), siblings.end(), view) - siblings.begin());
    hiddenView_ = view;
    hiddenFrom_ = superview;
    view->removeFromSuperview();
}

void PresentationController::restorePresenterView() {
    const auto view = std::exchange(hiddenView_, {}).lock();
    const auto superview = std::exchange(hiddenFrom_, {}).lock();
    // Nothing is done if the view is gone, its old superview is gone, or it already has a
    // superview again.
    if (!view || !superview || view->superview()) {
        return;
    }
    // The index is clamped to the current sibling count. A recorded index of 2 in a superview that
    // now has one subview inserts at 1, on top.
    superview->insertSubview(view, std::min(hiddenIndex_, superview->subviews().size()));
}

} // namespace platform
