#pragma once

#include "platform/toolkit/core/Responder.h"
#include "platform/toolkit/core/View.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class BarButtonItem;
class Control;
class NavigationController;
class NavigationItem;
class PresentationController;
class ViewControllerTransitioning;

enum class ModalPresentationStyle {
    FullScreen, // the presenter's view leaves the screen (and gets disappear callbacks)
    Custom,     // the presenter stays visible and gets no callbacks
};

enum InterfaceOrientation {
    OrientationPortrait = 1 << 0,
    OrientationLandscapeLeft = 1 << 1,
    OrientationLandscapeRight = 1 << 2,
    OrientationPortraitUpsideDown = 1 << 3,
    OrientationMaskLandscape = OrientationLandscapeLeft | OrientationLandscapeRight,
    OrientationMaskAllButUpsideDown = OrientationPortrait | OrientationMaskLandscape,
};

// Which of the system's questions a screen is asked: containers may pass
// each kind to a different child.
enum class SystemQuestion { StatusBar, Orientation };

// A screen: owns a view it makes on first use, hears when it appears and
// disappears, contains child screens, presents others modally. Held by
// shared_ptr; the presenter and delegates are weak links, the parent a
// link its parent keeps.
class ViewController : public Responder,
                       public HasLifetime,
                       public std::enable_shared_from_this<ViewController>,
                       public View::LayoutListener {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loaded (loadView then viewDidLoad) on first access. The
    // view's owning controller is this screen, so touches it leaves go to
    // the screen before its superview.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Replaces the view (loadView calls this with what it made).
    void setView(std::shared_ptr<View> view);

    // Overrides: call the base versions. The default loadView makes a
    // transparent view the size of the screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // Where a screen (re)makes its constraints; asked once before the first
    // layout of its view and again after setNeedsUpdateConstraints().
    virtual void updateViewConstraints() {}
    void setNeedsUpdateConstraints();
    // Asks updateViewConstraints now when it is due (a loaded view only).
    void updateViewConstraintsIfNeeded();

    QString title() const { return title_; }
    // Also the navigation item's title, which follows the screen's.
    virtual void setTitle(const QString& title);
    NavigationItem& navigationItem();

    // Appearance: the states a screen's view goes through.
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return appearance_; }
    // Containers drive their children's callbacks with these; the window
    // and presentations drive the top screens'. Calls that do not move the
    // state on (a second begin the same way, an end with no begin) are
    // ignored. A screen that is appearing loads its view first.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // A container that says yes passes its own begin/end on to the children
    // whose views are inside its view: its will before theirs, its did
    // before theirs. A container that forwards appearance by hand says no.
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }

    // Containment. Adding calls the child's willMoveToParentViewController
    // (this) first; its didMove is the caller's to call once the child's
    // view is in place. Removing calls didMoveToParentViewController(null)
    // last; willMove(null) is the caller's. Adding views is the caller's.
    // A container may add its children in its own constructor.
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Null too while the parent is still being made (the link stands).
    std::shared_ptr<ViewController> parentViewController() const;
    virtual void willMoveToParentViewController(ViewController* parent) {}
    virtual void didMoveToParentViewController(ViewController* parent) {}

    // The nearest navigation controller among this screen and its parents.
    std::shared_ptr<NavigationController> navigationController() const;
    // A veto hook asked before the navigation bar's back button pops this
    // screen; pops made in code (and the edge swipe) are never asked. False
    // keeps the screen (it handles the tap itself, and may change the stack
    // on its own); the bar then brings its items back to rest.
    virtual bool shouldPopOnBackButton() { return true; }
    // A screen that draws its own back arrow, in place of a navigation
    // bar's, names it here once it has made it: the desktop's ways back
    // (Escape, Alt+Left, the mouse's back button) then do what a tap on it
    // does. Held weakly: the view tree owns it.
    void setBackArrow(const std::shared_ptr<Control>& arrow) { backArrow_ = arrow; }
    // The same for an arrow shown as the bar's left item in place of its
    // back button.
    void setBackArrow(const std::shared_ptr<BarButtonItem>& item) { backItem_ = item; }
    // Sends the arrow's tap while it is in the window, shown (a fade, as of
    // controls that hide themselves, does not count) and enabled. False,
    // changing nothing, where there is no such arrow.
    bool tapBackArrow();

    // Modal presentation. A child presents through the top of its
    // containment tree (its navigation controller, say), which holds the
    // presented screen; the presented screen's link back is weak.
    // Refused, with a warning and without its completion, when this screen's
    // view is in no window, when the tree already presents something, or
    // while a transition of the window's presentation chain runs. Full
    // screen: slides up over kPresentDuration, then the presenter's view
    // leaves the window (the presenter disappears). Custom: the transitioning
    // delegate's animator runs it (no animator: no animation) and the
    // presenter stays. Completions run after the last callback.
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this screen (or its tree) presents or, when it presents
    // nothing, the screen itself from its presenter, with everything
    // presented above; only the top one animates. Refused like a present.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    // What the top of this screen's containment tree presents, and what
    // presents it.
    std::shared_ptr<ViewController> presentedViewController() const;
    std::shared_ptr<ViewController> presentingViewController() const;
    ModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
    // A custom presentation that answers the status-bar question while it
    // is on top (a full-screen one always does).
    bool modalPresentationCapturesStatusBarAppearance() const { return capturesStatusBar_; }
    void setModalPresentationCapturesStatusBarAppearance(bool captures) { capturesStatusBar_ = captures; }
    void setModalPresentationStyle(ModalPresentationStyle style) { modalStyle_ = style; }
    std::shared_ptr<ViewControllerTransitioning> transitioningDelegate() const { return transitioning_.lock(); }
    void setTransitioningDelegate(std::weak_ptr<ViewControllerTransitioning> delegate) {
        transitioning_ = std::move(delegate);
    }
    // A custom presentation leaves the system's questions to the screens
    // under it, unless it captures them: then it answers them like a full-
    // screen one (a screen that turns the interface while it shows).
    bool capturesSystemQuestions() const { return capturesSystemQuestions_; }
    void setCapturesSystemQuestions(bool captures) { capturesSystemQuestions_ = captures; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Asks a tab container to hide its bottom bar while this screen is on
    // top of a navigation stack. Only stored here: the container reads it.
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }

    // Questions the system asks of the top screen; containers answer from
    // their visible child. The base answers no, no, portrait.
    virtual bool prefersStatusBarHidden() const;
    virtual bool shouldAutorotate() const;
    virtual int supportedInterfaceOrientations() const;
    virtual std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const { return nullptr; }
    virtual std::shared_ptr<ViewController> childViewControllerForOrientation() const { return nullptr; }
    // Who answers for a tree rooted here: the top full-screen screen of the
    // presentation chain (this one when it presents none), then the
    // children its containers name for the question.
    std::shared_ptr<ViewController> topViewControllerForSystemQuestions(SystemQuestion question);

    // Responder: the view's superview.
    Responder* nextResponder() const override;

    // What bounds the screen's callbacks: the screen itself once a
    // shared_ptr holds it (a callback running keeps it alive to its end, so
    // it may pop its own screen), its lifetime's owner while it is still
    // being made.
    Owner owner() const;

    // How long the built-in full-screen transitions take.
    static constexpr double kPresentDuration = 0.3;

protected:
    // Hooks for presentation machinery in the same layer.
    void setBeingPresented(bool value) { beingPresented_ = value; }
    void setBeingDismissed(bool value) { beingDismissed_ = value; }

private:
    friend class PresentationController;
    friend class NavigationController;

    // View::LayoutListener:
    void viewWillLayout(View& view) override;
    void viewDidLayout(View& view) override;

    // The top of this screen's containment tree: where presentations hang.
    ViewController* presentationRoot();
    const ViewController* presentationRoot() const;

    std::shared_ptr<View> view_;
    QString title_;
    std::unique_ptr<NavigationItem> navigationItem_;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
    bool constraintsNeedUpdate_ = true;
    std::vector<std::shared_ptr<ViewController>> children_;
    // Non-owning, like a view's superview: the parent owns its children and
    // clears the link when it lets go of one or dies.
    ViewController* parent_ = nullptr;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    ModalPresentationStyle modalStyle_ = ModalPresentationStyle::FullScreen;
    std::weak_ptr<ViewControllerTransitioning> transitioning_;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool capturesSystemQuestions_ = false;
    bool hidesBottomBarWhenPushed_ = false;
    bool capturesStatusBar_ = false;
    bool loadingView_ = false;
    std::weak_ptr<Control> backArrow_;
    std::weak_ptr<BarButtonItem> backItem_;
    // On a presented screen: the machinery of its presentation.
    std::shared_ptr<PresentationController> presentation_;
};

} // namespace platform
