#pragma once

#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/navigation/ViewControllerTransitioning.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The machinery of one modal presentation, held by the presented screen:
// the container view above the presenter in the window, the transition
// running in it, and, for a full-screen presentation, where the presenter's
// view goes back when it is dismissed. ViewController checks the requests
// (window, already presenting, a transition running) and calls in here.
//
// Callback order, as a navigation push: presenting, the presenter's
// viewWillDisappear, the presented's viewWillAppear, the transition, the
// presenter's viewDidDisappear, the presented's viewDidAppear, then the
// completion; a dismissal mirrors it. A custom presentation leaves the
// presenter out.
class PresentationController : public std::enable_shared_from_this<PresentationController> {
public:
    PresentationController(const std::shared_ptr<ViewController>& presenting,
                           const std::shared_ptr<ViewController>& presented, ModalPresentationStyle style);
    ~PresentationController();
    PresentationController(const PresentationController&) = delete;
    PresentationController& operator=(const PresentationController&) = delete;

    // `presenter` is the top of its containment tree, presents nothing, and
    // its view is in a window.
    static void present(ViewController& presenter, const std::shared_ptr<ViewController>& presented, bool animated,
                        std::function<void()> completion);
    // Dismisses everything presented above `base` (which presents something).
    static void dismiss(ViewController& base, bool animated, std::function<void()> completion);
    // Ends every presentation above `base` at once, with no animation and
    // no completions: its window is dropping it as the root. The screens
    // hear viewWillDisappear now and viewDidDisappear when the returned call
    // runs, so that the window can put the new root's callbacks in between.
    [[nodiscard]] static std::function<void()> tearDown(ViewController& base);
    // Whether a presentation or dismissal runs anywhere in the chain of
    // presentations `member` (or the top of its tree) belongs to.
    static bool chainIsTransitioning(const ViewController& member);

    bool isFullScreen() const { return style_ == ModalPresentationStyle::FullScreen; }
    const std::shared_ptr<View>& containerView() const { return container_; }

private:
    class Transition;
    enum class Phase { Idle, Presenting, Dismissing };

    void run(const std::shared_ptr<AnimatedTransitioning>& animator, const std::shared_ptr<ViewController>& from,
             const std::shared_ptr<ViewController>& to, bool animated);
    void transitionEnded(const Transition* transition, bool completed);
    void finishPresentation(bool completed);
    void finishDismissal(bool completed);
    void hidePresenterView();
    void restorePresenterView();

    std::weak_ptr<ViewController> presenting_;
    std::weak_ptr<ViewController> presented_;
    ModalPresentationStyle style_;
    std::shared_ptr<View> container_;
    Phase phase_ = Phase::Idle;
    std::shared_ptr<Transition> transition_;
    std::function<void()> completion_;

    // A full-screen presenter's view, out of the window while covered.
    std::weak_ptr<View> hiddenView_;
    std::weak_ptr<View> hiddenFrom_;
    size_t hiddenIndex_ = 0;

    // While this (the top) presentation runs the dismissal of a stack.
    std::weak_ptr<ViewController> dismissBase_;
    std::vector<std::weak_ptr<ViewController>> dismissedChain_; // bottom first
    bool baseAppears_ = false;
};

} // namespace platform
