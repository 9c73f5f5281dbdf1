/*
 * Tests the view controller's lifecycle through small subclasses: loading the view lazily,
 * updating constraints ahead of layout, appearance calls when a window shows or replaces its root,
 * and parent/child containment. The helper screens record their hooks in counters or in a shared
 * EventLog. Each test drives them directly or through a UiDriver window and compares what it takes
 * from the log with the expected order. The tests rely on each take holding only the events since
 * the previous one, so an early take discards setup noise such as the willMove and didMove calls
 * from embedding.
 */
#include "platform/toolkit/navigation/ViewController.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/layout/Constraints.h"
#include "tests/platform/toolkit/RecordingScreen.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

namespace view_controller_test {

using namespace platform;
using testing_support::EventLog;
using testing_support::RecordingScreen;
using testing_support::UiDriver;
using Events = std::vector<std::string>;

namespace {

// Counts loadView and viewDidLoad so a test can prove the view is made once, and tags the view
// with 7 so the test sees that viewDidLoad ran on the same view that view() later returns.
class CountingScreen : public ViewController {
public:
    int loads = 0;
    int didLoads = 0;
    void loadView() override {
        ++loads;
        // A call to view() from inside loadView must return null, not start a second load, because
        // the view is not set yet.
        EXPECT_EQ(view(), nullptr) << "asking for the view while making it must not recurse";
        // Defers to the base loadView to build the default view, whose frame and transparency the
        // first test checks.
        ViewController::loadView();
    }
    void viewDidLoad() override {
        ++didLoads;
        EXPECT_TRUE(isViewLoaded());
        view()->setTag(7);
    }
};

// Pins a subview with a constant that updateViewConstraints reads, logging
// the layout hooks around it.
class ConstrainedScreen : public ViewController {
public:
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    std::shared_ptr<View> box = View::create();
    // Read each time updateViewConstraints runs, so changing it and then calling
    // setNeedsUpdateConstraints moves the box: an inset of 10 puts the box at (10, 10, 50, 50).
    double inset = 10;
    int constraintUpdates = 0;

    void viewDidLoad() override { view()->addSubview(box); }
    void updateViewConstraints() override {
        ++constraintUpdates;
        log->add("updateViewConstraints");
        // Each run rebuilds the box's constraints from the current inset; the test expects the box
        // at 30 and then at 5 after later runs, with no trace of the earlier offset.
        Constraints::remake(box, [&](ConstraintMaker& make) {
            make.left().top().equalTo(view()).offset(inset);
            make.width().height().equalTo(50);
        });
    }
    void viewWillLayoutSubviews() override { log->add("willLayout"); }
    void viewDidLayoutSubviews() override {
        log->add("didLayout");
        // Captured inside the layout hook, so the test can show the frame was already placed
        // during the same pass that made the constraints.
        boxFrameAfterLayout = box->frame();
    }
    QRectF boxFrameAfterLayout;
};

// Loads its view in its own constructor, as a screen that sets itself up
// there does.
class ScreenLoadedInConstructor : public ConstrainedScreen {
public:
    // Calls view() while the object is still being built, before make_shared has handed it to a
    // shared_ptr; the test checks that the view still records this screen as its owner.
    ScreenLoadedInConstructor() { view()->setTag(9); }
};

// A RecordingScreen that chooses whether appearance is forwarded to its children automatically
// and, when it is not, can run hooks that forward it by hand.
class Container : public RecordingScreen {
public:
    Container(std::string name, std::shared_ptr<EventLog> log, bool forwards)
        : RecordingScreen(std::move(name), std::move(log)), forwards_(forwards) {}
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return forwards_; }

    // Embeds a child the way containers do: add, place the view, didMove.
    void embed(const std::shared_ptr<ViewController>& child, bool withView = true) {
        addChildViewController(child);
        if (withView) {
            view()->addSubview(child->view());
        }
        child->didMoveToParentViewController(this);
    }

    // A container that forwards by hand tells its children in its own order.
    std::function<void(bool appearing)> onWill;
    std::function<void()> onDid;
    void viewWillAppear(bool animated) override {
        // The base call comes first so "P willAppear" is logged before any child's willAppear that
        // onWill triggers.
        RecordingScreen::viewWillAppear(animated);
        if (onWill) {
            onWill(true);
        }
    }
    void viewDidAppear(bool animated) override {
        // Runs before the base call so a child's didAppear is logged ahead of "P didAppear",
        // nesting the child's transition inside the parent's.
        if (onDid) {
            onDid();
        }
        RecordingScreen::viewDidAppear(animated);
    }

private:
    bool forwards_;
};

} // namespace

TEST(ViewController, LoadsItsViewOnceOnFirstUse) {
    auto screen = std::make_shared<CountingScreen>();
    EXPECT_FALSE(screen->isViewLoaded());
    const auto view = screen->view();
    EXPECT_EQ(screen->view(), view);
    EXPECT_EQ(screen->loads, 1);
    EXPECT_EQ(screen->didLoads, 1);
    EXPECT_EQ(view->tag(), 7) << "viewDidLoad sees the loaded view";
    // An unattached screen's view takes its size from the shared screen metrics, not from any
    // window.
    const ScreenMetrics metrics = AppInfo::shared().screen();
    EXPECT_EQ(view->frame(), QRectF(0, 0, metrics.width, metrics.height));
    EXPECT_EQ(view->backgroundColor().alpha(), 0) << "a plain screen's view is transparent";

    // Touches the view leaves go to its screen, then to the view's superview.
    UiDriver driver;
    driver.window().setRootViewController(screen);
    // The responder chain runs from the view to its screen, then to the window that holds the
    // screen as root.
    EXPECT_EQ(view->nextResponder(), screen.get());
    EXPECT_EQ(screen->nextResponder(), &driver.window());
}

TEST(ViewController, UpdatesConstraintsBeforeTheFirstLayoutAndAfterBeingAsked) {
    auto screen = std::make_shared<ConstrainedScreen>();
    // The first layout runs updateViewConstraints before the willLayout and didLayout hooks.
    screen->view()->layoutIfNeeded();
    EXPECT_EQ(screen->log->take(), (Events{"updateViewConstraints", "willLayout", "didLayout"}));
    EXPECT_EQ(screen->boxFrameAfterLayout, QRectF(10, 10, 50, 50))
        << "constraints made in updateViewConstraints place the views in the same pass";

    // Marking only the layout dirty lays out again without calling updateViewConstraints, so the
    // count stays at 1.
    screen->view()->setNeedsLayout();
    screen->view()->layoutIfNeeded();
    EXPECT_EQ(screen->constraintUpdates, 1) << "an ordinary layout does not remake the constraints";

    screen->inset = 30;
    // Asking for a constraint update makes the next layout call updateViewConstraints again: the
    // count reaches 2 and the box moves to the new inset of 30.
    screen->setNeedsUpdateConstraints();
    screen->view()->layoutIfNeeded();
    EXPECT_EQ(screen->constraintUpdates, 2);
    EXPECT_EQ(screen->box->frame(), QRectF(30, 30, 50, 50));

    // In a window, the window's own pass does it.
    UiDriver driver;
    driver.window().setRootViewController(screen);
    screen->inset = 5;
    screen->setNeedsUpdateConstraints();
    // No explicit layoutIfNeeded here; advancing the driver by zero runs the window's pending
    // pass, which updates the constraints and lays out.
    driver.advance(0);
    EXPECT_EQ(screen->constraintUpdates, 3);
    EXPECT_EQ(screen->box->frame(), QRectF(5, 5, 50, 50));
}

TEST(ViewController, AScreenThatLoadsItsViewInItsConstructorOwnsItUntilItDies) {
    auto screen = std::make_shared<ScreenLoadedInConstructor>();
    const auto view = screen->view();
    EXPECT_EQ(view->tag(), 9);
    EXPECT_EQ(view->owningController(), screen.get());
    EXPECT_EQ(view->nextResponder(), screen.get());
    view->layoutIfNeeded();
    EXPECT_EQ(screen->log->take(), (Events{"updateViewConstraints", "willLayout", "didLayout"}));
    EXPECT_EQ(screen->boxFrameAfterLayout, QRectF(10, 10, 50, 50));

    // The view outlives its screen: it is left with no controller rather
    // than a dead one, and its layout reaches no further.
    screen.reset();
    EXPECT_EQ(view->owningController(), nullptr);
    EXPECT_EQ(view->nextResponder(), nullptr);
    // Laying out again with no controller must still complete, because the hooks that would run on
    // the screen are gone with it.
    view->setNeedsLayout();
    view->layoutIfNeeded();
}

TEST(ViewController, WindowRootAppearsWhenShownAndDisappearsWhenReplaced) {
    auto log = std::make_shared<EventLog>();
    auto window = std::make_shared<Window>();
    auto first = RecordingScreen::make("A", log);
    window->setRootViewController(first);
    EXPECT_EQ(window->rootViewController(), first);
    EXPECT_EQ(window->rootView(), first->view());
    EXPECT_EQ(first->view()->frame(), window->bounds());
    // Setting the root already sizes the root view to the window's bounds, but no appearance calls
    // are sent until the window is shown.
    EXPECT_TRUE(log->take().empty()) << "a window that is not shown tells nothing";

    window->makeKeyAndVisible();
    EXPECT_EQ(log->take(), (Events{"A willAppear", "A didAppear"}));
    // Showing a window that is already visible sends no second round of appearance calls.
    window->makeKeyAndVisible();
    EXPECT_TRUE(log->take().empty());

    auto second = RecordingScreen::make("B", log);
    std::weak_ptr<ViewController> weakFirst = first;
    // Drops the test's own reference, so from here on only the window and what it schedules can
    // keep the old root alive.
    first.reset();
    window->setRootViewController(second);
    // The calls interleave: both will calls, old root first, then both did calls in the same
    // order.
    EXPECT_EQ(log->take(), (Events{"A willDisappear", "B willAppear", "A didDisappear", "B didAppear"}));
    EXPECT_EQ(weakFirst.lock()->view()->window(), nullptr);
    EXPECT_EQ(second->view()->window(), window.get());
    EXPECT_FALSE(weakFirst.expired()) << "the old root outlives the code that replaced it";
    // Zero-time advance of the main scheduler runs its pending work, and only after that is the
    // old root released.
    Scheduler::main().advance(0);
    EXPECT_TRUE(weakFirst.expired()) << "and no more";
}

TEST(ViewController, ContainmentCallsWillMoveOnAddAndDidMoveOnRemove) {
    auto log = std::make_shared<EventLog>();
    auto parent = RecordingScreen::make("P", log);
    auto child = RecordingScreen::make("C", log);
    parent->addChildViewController(child);
    EXPECT_EQ(log->take(), (Events{"C willMove"})) << "didMove is the caller's to call";
    EXPECT_EQ(child->parentViewController(), parent);
    EXPECT_EQ(parent->childViewControllers(), (std::vector<std::shared_ptr<ViewController>>{child}));

    // Removal is split: the caller sends willMove(null), and removeFromParentViewController sends
    // didMove(null) itself, as the log shows.
    child->willMoveToParentViewController(nullptr);
    child->removeFromParentViewController();
    EXPECT_EQ(log->take(), (Events{"C willMove(null)", "C didMove(null)"}));
    EXPECT_EQ(child->parentViewController(), nullptr);
    EXPECT_TRUE(parent->childViewControllers().empty());

    // Moving to another parent leaves the first.
    auto other = RecordingScreen::make("Q", log);
    parent->addChildViewController(child);
    // Adding to a second parent without removing it first moves the child, so the first parent's
    // list becomes empty.
    other->addChildViewController(child);
    EXPECT_TRUE(parent->childViewControllers().empty());
    EXPECT_EQ(child->parentViewController(), other);

    std::weak_ptr<ViewController> weakChild = child;
    child.reset();
    // If the child held its parent strongly, the two links would form a cycle and weakChild would
    // never expire.
    other.reset();
    EXPECT_TRUE(weakChild.expired()) << "a parent's link from its child is weak";
}

TEST(ViewController, ContainerForwardsAppearanceToChildrenWhoseViewsItShows) {
    auto log = std::make_shared<EventLog>();
    auto container = std::make_shared<Container>("P", log, true);
    auto shown = RecordingScreen::make("C", log);
    auto offscreen = RecordingScreen::make("D", log);
    container->embed(shown);
    // Embedded without its view, so D must stay Disappeared while C and P appear.
    container->embed(offscreen, false);
    // Discards the willMove and didMove entries from embedding so only appearance calls are
    // compared.
    log->take();

    UiDriver driver;
    driver.window().setRootViewController(container);
    // Automatic forwarding sends each child's call right after the parent's: P will, C will, P
    // did, C did.
    EXPECT_EQ(log->take(), (Events{"P willAppear", "C willAppear", "P didAppear", "C didAppear"}));
    EXPECT_EQ(shown->appearance(), ViewController::Appearance::Appeared);
    EXPECT_EQ(offscreen->appearance(), ViewController::Appearance::Disappeared);

    // Clearing the root runs the disappearance in the same interleaved order for the parent and
    // the child it shows.
    driver.window().setRootViewController(nullptr);
    EXPECT_EQ(log->take(), (Events{"P willDisappear", "C willDisappear", "P didDisappear", "C didDisappear"}));
}

TEST(ViewController, ContainerThatForwardsByHandDecidesWhoHearsWhat) {
    auto log = std::make_shared<EventLog>();
    auto container = std::make_shared<Container>("P", log, false);
    auto child = RecordingScreen::make("C", log);
    container->embed(child);
    // Each lambda captures child by reference, which stays valid because the lambdas run only
    // inside this test's scope.
    container->onWill = [&](bool appearing) { child->beginAppearanceTransition(appearing, false); };
    container->onDid = [&] { child->endAppearanceTransition(); };
    log->take();

    UiDriver driver;
    driver.window().setRootViewController(container);
    // Forwarding by hand nests C inside P: C's willAppear and didAppear both come between P's two
    // calls.
    EXPECT_EQ(log->take(), (Events{"P willAppear", "C willAppear", "C didAppear", "P didAppear"}));
    driver.window().setRootViewController(nullptr);
    // Only appearance hooks are overridden, so on removal the container forwards nothing and C
    // stays silent.
    EXPECT_EQ(log->take(), (Events{"P willDisappear", "P didDisappear"})) << "nothing is forwarded for it";
}

// Each row applies one begin or end call, then expects exactly the logged call (or none) and the
// resulting state. A call that would not move the state on is dropped silently, for example ending
// while Disappeared, beginning to disappear while already Disappeared, or repeating a begin or an
// end. A begin in the opposite direction is honoured mid-transition: from Disappearing, beginning
// to appear logs "S willAppear" and returns to Appearing.
TEST(ViewController, AppearanceCallsThatDoNotMoveTheStateOnAreIgnored) {
    using A = ViewController::Appearance;
    struct Step {
        enum { Begin, End } kind;
        // Only read for Begin steps; endAppearanceTransition takes no direction.
        bool appearing;
        const char* heard; // nullptr: ignored
        A after;
    };
    auto log = std::make_shared<EventLog>();
    auto screen = RecordingScreen::make("S", log);
    const Step steps[] = {
        {Step::End, false, nullptr, A::Disappeared},
        {Step::Begin, false, nullptr, A::Disappeared},
        {Step::Begin, true, "S willAppear", A::Appearing},
        {Step::Begin, true, nullptr, A::Appearing},
        {Step::End, false, "S didAppear", A::Appeared},
        {Step::End, false, nullptr, A::Appeared},
        {Step::Begin, true, nullptr, A::Appeared},
        {Step::Begin, false, "S willDisappear", A::Disappearing},
        // Turning back half way, as a cancelled interactive transition does.
        {Step::Begin, true, "S willAppear", A::Appearing},
        {Step::End, false, "S didAppear", A::Appeared},
    };
    int index = 0;
    for (const Step& step : steps) {
        if (step.kind == Step::Begin) {
            screen->beginAppearanceTransition(step.appearing, false);
        } else {
            screen->endAppearanceTransition();
        }
        // A null heard means the step must log nothing at all.
        EXPECT_EQ(log->take(), step.heard ? Events{step.heard} : Events{}) << "step " << index;
        EXPECT_EQ(screen->appearance(), step.after) << "step " << index;
        ++index;
    }
}

TEST(ViewController, AContainerMayAddItsChildrenInItsConstructor) {
    // Adds its child while it is made, as a container that sets itself up
    // there does.
    class Container : public ViewController {
    public:
        // Adds the child while the container is still being built, before make_shared has handed
        // it to a shared_ptr; the test checks that the child still finds this container as its
        // parent.
        explicit Container(std::shared_ptr<ViewController> child) { addChildViewController(child); }
    };
    auto child = std::make_shared<ViewController>();
    auto container = std::make_shared<Container>(child);
    EXPECT_EQ(child->parentViewController(), container);
    auto navigation = std::make_shared<NavigationController>(container);
    // The child finds the navigation controller through its parent, the container that the
    // navigation controller wraps.
    EXPECT_EQ(child->navigationController(), navigation);

    // A child that outlives its parent is left with none rather than a
    // dead one, and may join another.
    navigation.reset();
    // Releasing both the navigation controller and the container destroys the child's parent while
    // the test keeps the child alive.
    container.reset();
    EXPECT_EQ(child->parentViewController(), nullptr);
    EXPECT_EQ(child->navigationController(), nullptr);
    auto next = std::make_shared<ViewController>();
    next->addChildViewController(child);
    EXPECT_EQ(child->parentViewController(), next);
}

TEST(ViewController, FindsItsNavigationControllerThroughItsParentsAndLendsItsTitle) {
    auto screen = std::make_shared<ViewController>();
    auto inner = std::make_shared<ViewController>();
    screen->addChildViewController(inner);
    EXPECT_EQ(inner->navigationController(), nullptr);

    auto navigation = std::make_shared<NavigationController>(screen);
    EXPECT_EQ(screen->navigationController(), navigation);
    // The lookup walks up any number of parents: inner finds the navigation controller through
    // screen.
    EXPECT_EQ(inner->navigationController(), navigation);

    // setTitle also writes the title into the navigation item, whether that item already exists or
    // is made afterwards.
    screen->setTitle("Courses");
    EXPECT_EQ(screen->navigationItem().title(), "Courses");
    auto fresh = std::make_shared<ViewController>();
    fresh->setTitle("Later");
    EXPECT_EQ(fresh->navigationItem().title(), "Later") << "an item made after the title takes it";
}

} // namespace view_controller_test
