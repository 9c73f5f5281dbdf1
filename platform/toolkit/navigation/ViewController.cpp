/*
 * Implements a screen: its lazily loaded view, its title, its appearance-callback state, child
 * containment, its back-arrow shortcut, and its part of modal presentation. Presentation links are
 * held on the root of each containment tree (`presentationRoot`). The present and dismiss requests
 * are checked here and then passed to PresentationController. Appearance callbacks are forwarded
 * to children according to `shouldAutomaticallyForwardAppearanceMethods`. System questions (status
 * bar, orientation) are answered by walking first up the presentation chain and then down through
 * the child hints.
 */
#include "platform/toolkit/navigation/ViewController.h"

#include "platform/foundation/AppInfo.h"
#include "platform/toolkit/controls/Control.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/navigation/PresentationController.h"

#include <QtGlobal>

#include <algorithm>
#include <cassert>
#include <utility>

namespace platform {

namespace {
// A container names children for the system's questions; a cycle there is a
// bug, so the walk gives up rather than spin.
constexpr int kMaxChildHops = 64;
} // namespace

ViewController::ViewController() = default;

Owner ViewController::owner() const {
    Owner self = weak_from_this();
    // `weak_from_this` is empty before any shared pointer owns the screen, for example during
    // construction. In that case the owner comes from `lifetime()`.
    return isUnset(self) ? lifetime().owner() : self;
}

ViewController::~ViewController() {
    // The view and the children may outlive their screen (a window, a
    // superview or a caller holds them).
    if (view_ && view_->owningController() == this) {
        // The view's back-pointer is cleared only if it still names this screen. Children hold a
        // raw `parent_`, which is nulled so that it cannot dangle.
        view_->setOwningController(nullptr);
    }
    for (const auto& child : children_) {
        child->parent_ = nullptr;
    }
}

// View

std::shared_ptr<View> ViewController::view() {
    if (!view_ && !loadingView_) {
        // The flag stops `view()` called from inside `loadView` or its callees from starting a
        // second load; such a call returns the current, possibly null, view.
        loadingView_ = true;
        loadView();
        if (!view_) {
            // An override that sets no view gets the base one: a plain view the size of the
            // screen.
            ViewController::loadView();
        }
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ == view) {
        return;
    }
    if (view_ && view_->owningController() == this) {
        view_->setOwningController(nullptr);
    }
    view_ = std::move(view);
    if (view_) {
        view_->setOwningController(this);
        // A constraint update requested before the view existed is honoured by laying the new view
        // out.
        if (constraintsNeedUpdate_) {
            view_->setNeedsLayout();
        }
    }
}

void ViewController::loadView() {
    const ScreenMetrics screen = AppInfo::shared().screen();
    setView(View::create(QRectF(0, 0, screen.width, screen.height)));
}

void ViewController::setNeedsUpdateConstraints() {
    constraintsNeedUpdate_ = true;
    if (view_) {
        view_->setNeedsLayout();
    }
}

void ViewController::updateViewConstraintsIfNeeded() {
    if (!view_ || !constraintsNeedUpdate_) {
        return;
    }
    // The flag is cleared before the call, so `updateViewConstraints` may request another update.
    constraintsNeedUpdate_ = false;
    updateViewConstraints();
}

void ViewController::viewWillLayout(View& view) {
    // Only layout of this screen's own root view triggers the hooks, not layout of its subviews.
    if (&view != view_.get()) {
        return;
    }
    auto keep = weak_from_this().lock(); // null while the screen is being made
    updateViewConstraintsIfNeeded();
    viewWillLayoutSubviews();
}

void ViewController::viewDidLayout(View& view) {
    if (&view != view_.get()) {
        return;
    }
    auto keep = weak_from_this().lock();
    viewDidLayoutSubviews();
}

// Title

void ViewController::setTitle(const QString& title) {
    title_ = title;
    navigationItem().setTitle(title);
}

NavigationItem& ViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = std::make_unique<NavigationItem>();
        // A lazily made item picks up the title set before it existed.
        navigationItem_->setTitle(title_);
    }
    return *navigationItem_;
}

// Appearance

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    auto keep = shared_from_this();
    if (appearing) {
        // Repeated begins in the same direction are ignored, so nested forwarding and a direct
        // call do not send viewWillAppear twice.
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) {
            return;
        }
        // The view is loaded before viewWillAppear, so the callback can use it.
        view();
        appearance_ = Appearance::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) {
            return;
        }
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    if (!shouldAutomaticallyForwardAppearanceMethods() || !view_) {
        return;
    }
    // Copy: a callback may add or remove children.
    for (const auto& child : std::vector(children_)) {
        // Only children whose views sit inside this screen's view are forwarded the callback; a
        // child whose view is elsewhere is not actually appearing with it.
        if (child->view_ && child->view_->isDescendantOf(view_.get())) {
            child->beginAppearanceTransition(appearing, animated);
        }
    }
}

void ViewController::endAppearanceTransition() {
    auto keep = shared_from_this();
    bool appeared = false;
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        appeared = true;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        // Without a pending begin, an end does nothing.
        return;
    }
    if (!shouldAutomaticallyForwardAppearanceMethods()) {
        return;
    }
    // Every child that began the same way ends, even one whose view left
    // ours in between: a child left half way would never end.
    const Appearance pending = appeared ? Appearance::Appearing : Appearance::Disappearing;
    for (const auto& child : std::vector(children_)) {
        if (child->appearance_ == pending) {
            child->endAppearanceTransition();
        }
    }
}

// Containment

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    assert(child && child.get() != this);
    if (child->parent_ == this) {
        return;
    }
    // Walks from this screen up through its ancestors; adding one of them as a child would create
    // a cycle.
    for (const ViewController* ancestor = this; ancestor; ancestor = ancestor->parent_) {
        assert(ancestor != child.get() && "a screen cannot contain its own ancestor");
    }
    if (child->parent_) {
        child->removeFromParentViewController();
    }
    // willMove runs before the child is linked, while it still has no parent.
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    if (!parent_) {
        return;
    }
    // Keeps the parent too, which a child's didMove may let go of.
    const auto keepParent = parent_->weak_from_this().lock();
    const auto keep = weak_from_this().lock();
    auto& siblings = std::exchange(parent_, nullptr)->children_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == this; }),
                   siblings.end());
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<ViewController> ViewController::parentViewController() const {
    return parent_ ? parent_->weak_from_this().lock() : nullptr;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The walk includes this screen itself, so a navigation controller returns itself.
    for (const ViewController* controller = this; controller; controller = controller->parent_) {
        if (const auto* navigation = dynamic_cast<const NavigationController*>(controller)) {
            return std::const_pointer_cast<NavigationController>(
                std::static_pointer_cast<const NavigationController>(navigation->weak_from_this().lock()));
        }
    }
    return nullptr;
}

bool ViewController::tapBackArrow() {
    if (const auto item = backItem_.lock()) {
        // A back item is only triggered while it is enabled and the screen's loaded view is in a
        // window.
        if (!item->isEnabled() || !isViewLoaded() || !view()->window()) {
            return false;
        }
        item->trigger();
        return true;
    }
    const auto arrow = backArrow_.lock();
    if (!arrow || !arrow->window() || !arrow->isEnabled() || !arrow->isUserInteractionEnabled()) {
        return false;
    }
    // Any hidden ancestor makes the arrow untappable, as it would be on screen.
    for (const View* view = arrow.get(); view; view = view->superview().get()) {
        if (view->isHidden()) {
            return false;
        }
    }
    arrow->sendActions(ControlEvent::TouchUpInside);
    return true;
}

// Presentation

ViewController* ViewController::presentationRoot() {
    // Presentation links live on the top of the containment tree, so every child answers for its
    // root.
    ViewController* root = this;
    while (root->parent_) {
        root = root->parent_;
    }
    return root;
}

const ViewController* ViewController::presentationRoot() const {
    return const_cast<ViewController*>(this)->presentationRoot();
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    return presentationRoot()->presented_;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    return presentationRoot()->presenting_.lock();
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
    assert(controller && controller.get() != this);
    ViewController* root = presentationRoot();
    // The screen to present must be free: not presented and not contained.
    if (controller->presenting_.lock() || controller->parent_) {
        qWarning("ViewController: cannot present a screen that is already presented or contained");
        return;
    }
    if (!view_ || !view_->window() || !root->view_ || !root->view_->window()) {
        qWarning("ViewController: cannot present from a screen whose view is not in a window");
        return;
    }
    if (root->presented_) {
        qWarning("ViewController: cannot present while already presenting another screen");
        return;
    }
    if (PresentationController::chainIsTransitioning(*root)) {
        qWarning("ViewController: cannot present while a presentation or dismissal runs");
        return;
    }
    // The request goes out from the root, which owns the presentation links.
    PresentationController::present(*root, controller, animated, std::move(completion));
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    ViewController* root = presentationRoot();
    ViewController* base = root;
    // A root that presents nothing dismisses itself through its presenter. With A presenting B
    // presenting C, calling this on C dismisses C alone, and calling it on B also dismisses only
    // C.
    if (!root->presented_) {
        auto presenter = root->presenting_.lock();
        if (!presenter) {
            return; // nothing to dismiss
        }
        base = presenter.get();
    }
    if (PresentationController::chainIsTransitioning(*base)) {
        qWarning("ViewController: cannot dismiss while a presentation or dismissal runs");
        return;
    }
    PresentationController::dismiss(*base, animated, std::move(completion));
}

// System questions

bool ViewController::prefersStatusBarHidden() const {
    return false;
}

bool ViewController::shouldAutorotate() const {
    return false;
}

int ViewController::supportedInterfaceOrientations() const {
    return OrientationPortrait;
}

std::shared_ptr<ViewController> ViewController::topViewControllerForSystemQuestions(SystemQuestion question) {
    auto top = shared_from_this();
    // Later screens in the chain override earlier ones; a non-full-screen one takes over only if
    // it captures all questions, or only the status-bar question.
    for (auto presented = presentationRoot()->presented_; presented; presented = presented->presented_) {
        if (presented->presentation_
            && (presented->presentation_->isFullScreen() || presented->capturesSystemQuestions_
                || (question == SystemQuestion::StatusBar && presented->capturesStatusBar_))) {
            top = presented;
        }
    }
    for (int hop = 0; hop < kMaxChildHops; ++hop) {
        auto child = question == SystemQuestion::StatusBar ? top->childViewControllerForStatusBarHidden()
                                                           : top->childViewControllerForOrientation();
        // The walk stops on a null hint or a self-reference, and after 64 hops in any case.
        if (!child || child == top) {
            break;
        }
        top = child;
    }
    return top;
}

// Responder

Responder* ViewController::nextResponder() const {
    if (!view_) {
        return nullptr;
    }
    // The responder chain goes from a screen to its view's superview. A screen with no view ends
    // the chain.
    return view_->superview().get();
}

} // namespace platform
