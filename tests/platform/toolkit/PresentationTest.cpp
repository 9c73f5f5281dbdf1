/*
 * Exercises modal presentation and dismissal of view controllers in a window driven on the
 * driver's manual clock. Every screen is a RecordingScreen that writes its appearance callbacks to
 * one shared EventLog, and each test drains that log with take() to check the exact order of will
 * and did callbacks and completion handlers. For custom transitions, HeldAnimator and
 * HeldTransitions replace the built-in animation, so the test decides when, and whether, a
 * transition completes. Beyond callback order, the tests check which screens' views sit in the
 * window and which requests are refused while another runs or outside a window. Through weak
 * pointers, they also check that finished presentations release their screens.
 */
#include "platform/toolkit/navigation/PresentationController.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/navigation/ViewControllerTransitioning.h"

#include "platform/toolkit/core/Window.h"
#include "tests/platform/toolkit/RecordingScreen.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

namespace presentation_test {

using namespace platform;
using testing_support::EventLog;
using testing_support::RecordingScreen;
using testing_support::UiDriver;
using Events = std::vector<std::string>;

namespace {

// Half of the built-in present and dismiss duration, for looking at a full-screen transition
// mid-way; two halves plus 0.01 s step past its end.
constexpr double kHalfway = ViewController::kPresentDuration / 2;

// Holds on to the transition it is given so that the test decides when it
// completes. Presenting, it puts the presented view in the container, as
// animators do.
class HeldAnimator : public AnimatedTransitioning {
public:
    explicit HeldAnimator(bool presenting) : presenting_(presenting) {}
    double transitionDuration(const TransitionContext&) const override { return 0.5; }
    // Counts runs and keeps the context so complete() can finish it later; when presenting, it
    // puts the incoming view into the container itself.
    void animateTransition(const std::shared_ptr<TransitionContext>& context) override {
        ++runs;
        this->context = context;
        if (presenting_) {
            context->containerView()->addSubview(context->toViewController()->view());
        }
    }
    // std::exchange clears context before completeTransition runs, so the animator stops holding
    // the finished transition; false reports a cancelled one.
    void complete(bool didComplete = true) { std::exchange(context, nullptr)->completeTransition(didComplete); }

    std::shared_ptr<TransitionContext> context;
    int runs = 0;

private:
    bool presenting_;
};

class HeldTransitions : public ViewControllerTransitioning {
public:
    // Returns the same animator object each time, so runs and context carry over across
    // presentations that use one HeldTransitions.
    std::shared_ptr<AnimatedTransitioning> animationControllerForPresented(ViewController&, ViewController&) override {
        return presenting;
    }
    std::shared_ptr<AnimatedTransitioning> animationControllerForDismissed(ViewController&) override {
        return dismissing;
    }
    std::shared_ptr<HeldAnimator> presenting = std::make_shared<HeldAnimator>(true);
    std::shared_ptr<HeldAnimator> dismissing = std::make_shared<HeldAnimator>(false);
};

class PresentationTest : public ::testing::Test {
protected:
    // Runs after the members are built, so root, already made with the shared log, becomes the
    // window's root controller.
    PresentationTest() { driver.window().setRootViewController(root); }

    std::shared_ptr<RecordingScreen> screen(const char* name) { return RecordingScreen::make(name, log); }
    // Runs `completion` into the log.
    std::function<void()> logged(const char* what) {
        // Captures the shared_ptr by copy, so the completion can still write to the log whenever
        // the presentation calls it.
        return [log = log, what] { log->add(what); };
    }
    bool inWindow(const std::shared_ptr<ViewController>& screen) const {
        // isViewLoaded is checked first, so a screen whose view never loaded counts as off the
        // window.
        return screen->isViewLoaded() && screen->view()->window() == &driver.window();
    }

    // Declared before root, so it exists when root's initialiser passes it to screen(); members
    // are initialised in declaration order.
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    std::shared_ptr<RecordingScreen> root = screen("A");
    UiDriver driver;
};

} // namespace

TEST_F(PresentationTest, FullScreenSlidesUpAndTheRootDisappearsThenComesBackOnDismissal) {
    // Drops the events from setting up the root, so the first take() holds only the
    // presentation's.
    log->take();
    auto presented = screen("B");
    root->presentViewController(presented, true, logged("presented"));
    // The will callbacks come at once; the did callbacks wait for the animation to end.
    EXPECT_EQ(log->take(), (Events{"A willDisappear", "B willAppear"}));
    EXPECT_TRUE(presented->isBeingPresented());
    EXPECT_EQ(root->presentedViewController(), presented);
    EXPECT_EQ(presented->presentingViewController(), root);

    driver.advance(kHalfway);
    // The top edge of the presented view as drawn now: appearance centre y minus half the height.
    const double shownTop = presented->view()->appearance().center.y() - presented->view()->bounds().height() / 2;
    EXPECT_GT(shownTop, 0);
    EXPECT_LT(shownTop, driver.window().bounds().height()) << "half way up the screen";
    EXPECT_TRUE(log->take().empty());
    EXPECT_TRUE(inWindow(root)) << "the presenter shows under it until the end";

    driver.advance(kHalfway + 0.01);
    EXPECT_EQ(log->take(), (Events{"A didDisappear", "B didAppear", "presented"}));
    EXPECT_FALSE(presented->isBeingPresented());
    EXPECT_FALSE(inWindow(root));
    EXPECT_EQ(presented->view()->frame(), driver.window().bounds());

    presented->dismissViewController(true, logged("dismissed"));
    EXPECT_EQ(log->take(), (Events{"B willDisappear", "A willAppear"}));
    EXPECT_TRUE(presented->isBeingDismissed());
    EXPECT_TRUE(inWindow(root)) << "the presenter is back under the leaving screen";
    EXPECT_EQ(driver.window().subviews().front(), root->view()) << "in its place below everything";

    driver.advance(ViewController::kPresentDuration + 0.01);
    EXPECT_EQ(log->take(), (Events{"B didDisappear", "A didAppear", "dismissed"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(inWindow(presented));
    EXPECT_EQ(driver.window().subviews().size(), 1u) << "the container has gone";

    std::weak_ptr<ViewController> weak = presented;
    presented.reset();
    // A zero-length clock step runs anything queued on it before the weak pointer is checked.
    driver.advance(0);
    EXPECT_TRUE(weak.expired()) << "nothing keeps a dismissed screen";
}

TEST_F(PresentationTest, CustomPresentationRunsOnItsAnimatorAndLeavesThePresenterAlone) {
    auto transitions = std::make_shared<HeldTransitions>();
    auto presented = screen("B");
    presented->setModalPresentationStyle(ModalPresentationStyle::Custom);
    presented->setTransitioningDelegate(transitions);
    log->take();

    root->presentViewController(presented, true, logged("presented"));
    ASSERT_EQ(transitions->presenting->runs, 1);
    const auto& context = *transitions->presenting->context;
    EXPECT_EQ(context.fromViewController(), root);
    EXPECT_EQ(context.toViewController(), presented);
    EXPECT_TRUE(context.isAnimated());
    EXPECT_EQ(context.containerView()->superview().get(), &driver.window());
    // The Custom style leaves the presenter alone, so A gets no willDisappear and only B's
    // willAppear is logged.
    EXPECT_EQ(log->take(), (Events{"B willAppear"}));

    // Five seconds is far past any built-in duration, yet nothing is logged because the animator
    // has not completed.
    driver.advance(5);
    EXPECT_TRUE(log->take().empty()) << "nothing finishes until the animator says so";
    auto intruder = screen("X");
    // Both requests arrive while the presentation is still running; their completions are checked
    // again at the end of the test.
    presented->presentViewController(intruder, false, logged("intruder presented"));
    root->dismissViewController(false, logged("dismissed early"));
    EXPECT_EQ(presented->presentedViewController(), nullptr) << "refused while the transition runs";
    EXPECT_EQ(root->presentedViewController(), presented);

    transitions->presenting->complete();
    EXPECT_EQ(log->take(), (Events{"B didAppear", "presented"}));
    EXPECT_TRUE(inWindow(root)) << "the presenter stays on screen";
    EXPECT_EQ(root->appearance(), ViewController::Appearance::Appeared);

    presented->dismissViewController(true, logged("dismissed"));
    ASSERT_EQ(transitions->dismissing->runs, 1);
    EXPECT_EQ(transitions->dismissing->context->fromViewController(), presented);
    EXPECT_EQ(transitions->dismissing->context->toViewController(), root);
    // A second dismissal, then a new presentation from root, both while the dismissal runs; the
    // animator's run count staying at 1 shows neither started.
    presented->dismissViewController(true, logged("dismissed twice"));
    root->presentViewController(intruder, false, logged("intruder presented"));
    EXPECT_EQ(transitions->dismissing->runs, 1) << "a second dismissal is refused";
    transitions->dismissing->complete();
    // B's willDisappear was logged when the dismissal began, and the log has not been taken since,
    // so it comes first here.
    EXPECT_EQ(log->take(), (Events{"B willDisappear", "B didDisappear", "dismissed"}));
    driver.advance(1);
    EXPECT_TRUE(log->take().empty()) << "refused requests never complete";
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(driver.window().subviews().size(), 1u);
}

TEST_F(PresentationTest, CustomPresentationWithoutAnAnimatorHappensAtOnce) {
    auto presented = screen("B");
    presented->setModalPresentationStyle(ModalPresentationStyle::Custom);
    log->take();
    root->presentViewController(presented, true, logged("presented"));
    // With no animator there is no wait: will, did and the completion all arrive within
    // presentViewController.
    EXPECT_EQ(log->take(), (Events{"B willAppear", "B didAppear", "presented"}));
    EXPECT_EQ(presented->view()->frame(), driver.window().bounds());
    EXPECT_TRUE(inWindow(presented));
    EXPECT_TRUE(inWindow(root));
}

TEST_F(PresentationTest, CancelledTransitionsPutEverythingBack) {
    auto transitions = std::make_shared<HeldTransitions>();
    auto presented = screen("B");
    presented->setTransitioningDelegate(transitions); // full screen, custom animation
    log->take();

    root->presentViewController(presented, true, logged("presented"));
    // After the will callbacks already sent, cancelling sends the opposite ones (B disappears, A
    // appears), and the "presented" completion never runs.
    transitions->presenting->complete(false);
    EXPECT_EQ(log->take(), (Events{"A willDisappear", "B willAppear", "B willDisappear", "A willAppear",
                                   "B didDisappear", "A didAppear"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(inWindow(root));
    EXPECT_FALSE(inWindow(presented));

    // The same screen can be presented again after a cancelled attempt, and this time it
    // completes.
    root->presentViewController(presented, true, logged("presented"));
    transitions->presenting->complete();
    log->take();
    presented->dismissViewController(true, logged("dismissed"));
    // A cancelled dismissal sends the opposite callbacks, leaving B presented and A covered.
    transitions->dismissing->complete(false);
    EXPECT_EQ(log->take(), (Events{"B willDisappear", "A willAppear", "B willAppear", "A willDisappear", "B didAppear",
                                   "A didDisappear"}));
    EXPECT_EQ(root->presentedViewController(), presented);
    EXPECT_FALSE(inWindow(root)) << "covered again";
}

TEST_F(PresentationTest, DismissingFromTheBottomTakesTheWholeStackAndAnimatesOnlyTheTop) {
    auto b = screen("B");
    auto c = screen("C");
    auto d = screen("D");
    c->setModalPresentationStyle(ModalPresentationStyle::Custom);
    // Non-animated presentations finish at once, leaving the stack A, B, C, D.
    root->presentViewController(b, false);
    b->presentViewController(c, false);
    c->presentViewController(d, false);
    ASSERT_EQ(c->presentedViewController(), d);
    log->take();

    root->dismissViewController(true, logged("dismissed"));
    // B still showed under the custom C; C had gone under the full-screen D.
    EXPECT_EQ(log->take(), (Events{"D willDisappear", "B willDisappear", "A willAppear"}));
    EXPECT_TRUE(inWindow(root));
    EXPECT_TRUE(inWindow(d)) << "the top one leaves on screen";
    // Only the top screen animates out; B and C leave the window as soon as the dismissal starts.
    EXPECT_FALSE(inWindow(b));
    EXPECT_FALSE(inWindow(c));
    driver.advance(kHalfway);
    EXPECT_TRUE(log->take().empty());
    driver.advance(kHalfway + 0.01);
    // D, B and A in the same order as their will callbacks, then the single completion.
    EXPECT_EQ(log->take(), (Events{"D didDisappear", "B didDisappear", "A didAppear", "dismissed"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(driver.window().subviews().size(), 1u);

    const std::weak_ptr<ViewController> gone[] = {b, c, d};
    b.reset();
    c.reset();
    d.reset();
    driver.advance(0);
    for (const auto& weak : gone) {
        EXPECT_TRUE(weak.expired());
    }
}

TEST_F(PresentationTest, DismissGoesFromWhatTheAskedScreenPresentsOrFromTheScreenItself) {
    struct Case {
        int asked;   // 0 is the root, 3 the top
        int remains; // screens left presented above the root
    };
    // With A, B, C, D: asking D, which presents nothing, dismisses D and leaves B and C; asking C
    // dismisses D, also leaving 2; asking B leaves 1; asking A leaves 0.
    for (const Case c : {Case{3, 2}, Case{2, 2}, Case{1, 1}, Case{0, 0}}) {
        std::vector<std::shared_ptr<ViewController>> chain{root};
        for (const char* name : {"B", "C", "D"}) {
            auto next = screen(name);
            chain.back()->presentViewController(next, false);
            chain.push_back(next);
        }
        bool completed = false;
        // Non-animated, so the completion must already have run when this returns.
        chain[size_t(c.asked)]->dismissViewController(false, [&] { completed = true; });
        EXPECT_TRUE(completed);
        int remaining = 0;
        for (auto p = root->presentedViewController(); p; p = p->presentedViewController()) {
            // Walks the presented chain from the root and checks each screen is the one presented
            // at that depth.
            EXPECT_EQ(p, chain[size_t(++remaining)]);
        }
        EXPECT_EQ(remaining, c.remains) << "asked screen " << c.asked;
        EXPECT_TRUE(inWindow(chain[size_t(c.remains)])) << "the new top shows";
        // Clears the stack so the next case builds a fresh chain on the same root.
        root->dismissViewController(false);
    }
}

TEST_F(PresentationTest, ChildrenPresentThroughTheTopOfTheirTree) {
    auto container = screen("P");
    auto child = screen("C");
    container->addChildViewController(child);
    container->view()->addSubview(child->view());
    child->didMoveToParentViewController(container.get());
    // The container replaces A as root, with child already inside it.
    driver.window().setRootViewController(container);

    // A modal that is itself a container, whose child closes it.
    auto modal = screen("M");
    auto modalChild = screen("N");
    modal->addChildViewController(modalChild);
    modal->view()->addSubview(modalChild->view());
    // Asked by child, the presentation is made by the top of its tree, container, and child
    // reports the same presented screen.
    child->presentViewController(modal, false);
    EXPECT_EQ(container->presentedViewController(), modal);
    EXPECT_EQ(child->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), container);
    // modalChild answers through its parent, so it also sees container as its presenter.
    EXPECT_EQ(modalChild->presentingViewController(), container);

    auto second = screen("S");
    child->presentViewController(second, false, logged("presented twice"));
    EXPECT_EQ(second->presentingViewController(), nullptr) << "the tree already presents";
    log->take();
    // Asked from inside the modal's tree, this closes the modal; each parent's callback comes
    // before its child's.
    modalChild->dismissViewController(false, logged("closed"));
    EXPECT_EQ(log->take(), (Events{"M willDisappear", "N willDisappear", "P willAppear", "C willAppear",
                                   "M didDisappear", "N didDisappear", "P didAppear", "C didAppear", "closed"}));
    EXPECT_EQ(container->presentedViewController(), nullptr);

    // Not in a window: refused.
    auto loose = screen("L");
    // loose is in no window, so the request is refused and its completion never logs.
    loose->presentViewController(second, false, logged("presented from nowhere"));
    EXPECT_EQ(loose->presentedViewController(), nullptr);
    EXPECT_TRUE(log->take().empty());
}

TEST_F(PresentationTest, ReplacingTheRootEndsItsPresentations) {
    auto presented = screen("B");
    root->presentViewController(presented, false);
    log->take();
    auto next = screen("N");
    // Setting a new root ends B's presentation within this call, with no clock advance needed.
    driver.window().setRootViewController(next);
    EXPECT_EQ(log->take(), (Events{"B willDisappear", "N willAppear", "B didDisappear", "N didAppear"}))
        << "the covered root had already disappeared";
    EXPECT_EQ(driver.window().subviews().size(), 1u);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    std::weak_ptr<ViewController> weakRoot = root;
    std::weak_ptr<ViewController> weakPresented = presented;
    root.reset();
    presented.reset();
    // Both expire, so neither the window nor the ended presentation keeps them.
    driver.advance(0);
    EXPECT_TRUE(weakRoot.expired());
    EXPECT_TRUE(weakPresented.expired());
}

TEST_F(PresentationTest, TheTopFullScreenScreenAnswersForTheWindow) {
    class Asking : public RecordingScreen {
    public:
        using RecordingScreen::RecordingScreen;
        bool prefersStatusBarHidden() const override { return true; }
        int supportedInterfaceOrientations() const override { return OrientationMaskAllButUpsideDown; }
    };
    class Holder : public RecordingScreen {
    public:
        using RecordingScreen::RecordingScreen;
        std::shared_ptr<ViewController> child;
        // Forwards only the status-bar question to child; orientation stays with the Holder
        // itself.
        std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const override { return child; }
    };
    Window& window = driver.window();
    // With only A as root, the window reports the status bar shown and portrait only.
    EXPECT_FALSE(window.prefersStatusBarHidden());
    EXPECT_EQ(window.supportedInterfaceOrientations(), OrientationPortrait);

    auto full = std::make_shared<Holder>("F", log);
    full->child = std::make_shared<Asking>("G", log);
    full->addChildViewController(full->child);
    root->presentViewController(full, false);
    // F is full screen and on top and delegates the status-bar question, so G answers it and hides
    // the bar.
    EXPECT_EQ(window.topViewControllerForSystemQuestions(SystemQuestion::StatusBar), full->child);
    EXPECT_TRUE(window.prefersStatusBarHidden());
    EXPECT_EQ(window.topViewControllerForSystemQuestions(SystemQuestion::Orientation), full)
        << "each question has its own child";

    auto custom = std::make_shared<Asking>("K", log);
    custom->setModalPresentationStyle(ModalPresentationStyle::Custom);
    full->presentViewController(custom, false);
    EXPECT_EQ(window.topViewControllerForSystemQuestions(SystemQuestion::Orientation), full)
        << "a custom presentation leaves the answers to what is under it";
    custom->setCapturesSystemQuestions(true);
    EXPECT_EQ(window.topViewControllerForSystemQuestions(SystemQuestion::Orientation), custom)
        << "unless it captures them";
    // Now that K captures the questions, its orientation mask is the window's answer.
    EXPECT_EQ(window.supportedInterfaceOrientations(), OrientationMaskAllButUpsideDown);
}

TEST_F(PresentationTest, AWindowGoingAwayTakesDownWhatItsScreensPresentWhileItIsWhole) {
    // The window is the last owner of a screen that presents another: its
    // presentation takes its views down as the window goes away.
    auto other = std::make_unique<UiDriver>();
    auto presented = screen("B");
    std::weak_ptr<ViewController> weakPresented = presented;
    {
        auto presenter = screen("P");
        other->window().setRootViewController(presenter);
        other->advance(0);
        presented->setModalPresentationStyle(ModalPresentationStyle::Custom);
        presenter->presentViewController(presented, false);
        ASSERT_EQ(presented->view()->window(), &other->window());
    }
    // Destroying the driver destroys its window; presented's view should then be off any window
    // but still inside its container, which has no superview.
    other.reset();
    EXPECT_EQ(presented->view()->window(), nullptr);
    ASSERT_NE(presented->view()->superview(), nullptr) << "still in its presentation's container";
    EXPECT_EQ(presented->view()->superview()->superview(), nullptr);
}

} // namespace presentation_test
