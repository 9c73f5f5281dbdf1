/*
 * Tests the navigation controller on a test window: the order of appearance callbacks for push,
 * pop, popToRoot and setViewControllers; the slide and parallax of an animated push; the back
 * button's veto hook and how the bar recovers after a veto; the lifetime of popped screens; hiding
 * the bar; the edge swipe; and the desktop ways back, past sheets, text fields and arrows screens
 * draw themselves. Screens write their lifecycle events into a shared EventLog, which tests drain
 * with take() so each check sees only the events since the previous one. The fixture starts with
 * root A on screen and an empty log; pushed() adds a screen, runs any animation to its end and
 * drains the log.
 */
#include "platform/toolkit/navigation/NavigationController.h"

#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationItem.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/core/WindowHost.h"
#include "platform/toolkit/text/TextField.h"
#include "platform/toolkit/text/Label.h"
#include "tests/platform/toolkit/RecordingScreen.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WaysBack.h"

#include <gtest/gtest.h>

#include <functional>

namespace navigation_controller_test {

using namespace platform;
using testing_support::EventLog;
using testing_support::kWaysBack;
using testing_support::RecordingScreen;
using testing_support::UiDriver;
using testing_support::WayBack;
using Events = std::vector<std::string>;

namespace {

// Animated steps below are timed against the controller's own transition length.
constexpr double kDuration = NavigationController::kTransitionDuration;
// An animation that starts off the animation clock's frame grid (after a
// tap's hold, say) can end one frame after its duration.
constexpr double kAnimationEndSlack = 1 / Animator::kFrameRate;

class Screen : public RecordingScreen {
public:
    using RecordingScreen::RecordingScreen;
    // Titled by its name, so the bar and back button show A, B and so on.
    static std::shared_ptr<Screen> make(const std::string& name, const std::shared_ptr<EventLog>& log) {
        auto screen = std::make_shared<Screen>(name, log);
        screen->setTitle(QString::fromStdString(name));
        return screen;
    }

    // The answer to the back button's question; false vetoes the pop.
    bool allowsBack = true;
    // How many times the back button asked this screen.
    int backAsked = 0;
    // What the screen does while it answers the back button.
    std::function<void()> whileAsked;
    bool hidesStatusBar = false;

    // ViewController:
    void viewDidLoad() override { record("didLoad"); }
    // Counts the ask and runs whileAsked before answering, so a test can act in the middle of a
    // veto.
    bool shouldPopOnBackButton() override {
        ++backAsked;
        if (whileAsked) {
            whileAsked();
        }
        return allowsBack;
    }
    // Read when the window asks this screen about the status bar.
    bool prefersStatusBarHidden() const override { return hidesStatusBar; }
};

class NavigationControllerTest : public ::testing::Test {
protected:
    NavigationControllerTest() {
        root = Screen::make("A", log);
        nav = std::make_shared<NavigationController>(root);
        driver.window().setRootViewController(nav);
        driver.window().layoutIfNeededNow();
        // Drains the root's appearance events so each test starts from an empty log.
        log->take();
    }

    std::shared_ptr<Screen> pushed(const std::string& name, bool animated = false) {
        auto screen = Screen::make(name, log);
        nav->push(screen, animated);
        if (animated) {
            // Runs the slide to its end so the screen has appeared before the log is drained.
            driver.advance(kDuration);
        }
        driver.window().layoutIfNeededNow();
        log->take();
        return screen;
    }

    void tapBack() {
        // Lays out first so the bar has built the back button for the current top.
        driver.window().layoutIfNeededNow();
        auto back = nav->navigationBar()->backButton();
        ASSERT_TRUE(back);
        driver.tap(*back);
    }

    UiDriver driver;
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    std::shared_ptr<Screen> root;
    std::shared_ptr<NavigationController> nav;
};

} // namespace

TEST_F(NavigationControllerTest, PushAndPopTellTheScreensInTheSystemsOrder) {
    // The same push and pop in both modes; animated, the log splits at the end of the slide.
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "immediate");
        auto b = Screen::make("B", log);
        nav->push(b, animated);
        EXPECT_EQ(nav->topViewController(), b) << "the stack changes at once";
        if (animated) {
            // The will-events and the load come at once; the did-events wait for the slide to end.
            EXPECT_EQ(log->take(), (Events{"B willMove", "B didLoad", "A willDisappear", "B willAppear"}));
            driver.advance(kDuration);
            EXPECT_EQ(log->take(), (Events{"A didDisappear", "B didAppear", "B didMove"}));
        } else {
            EXPECT_EQ(log->take(), (Events{"B willMove", "B didLoad", "A willDisappear", "B willAppear",
                                           "A didDisappear", "B didAppear", "B didMove"}));
        }
        EXPECT_EQ(b->parentViewController(), nav);
        EXPECT_EQ(b->view()->superview(), nav->view());
        // Only the top screen's view stays in the container after the push.
        EXPECT_EQ(root->view()->superview(), nullptr) << "the covered screen's view leaves";
        // The window is 375 by 667, so the screen gets the height left under the bar.
        EXPECT_EQ(b->view()->frame(), QRectF(0, NavigationBar::kHeight, 375, 667 - NavigationBar::kHeight))
            << "the screen starts below the bar";

        EXPECT_EQ(nav->pop(animated), b);
        EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root}));
        if (animated) {
            // A pop mirrors the push: willMove(null) first, the did-events and didMove(null) at
            // the end.
            EXPECT_EQ(log->take(), (Events{"B willMove(null)", "B willDisappear", "A willAppear"}));
            driver.advance(kDuration);
            EXPECT_EQ(log->take(), (Events{"B didDisappear", "A didAppear", "B didMove(null)"}));
        } else {
            EXPECT_EQ(log->take(), (Events{"B willMove(null)", "B willDisappear", "A willAppear", "B didDisappear",
                                           "A didAppear", "B didMove(null)"}));
        }
        EXPECT_EQ(b->parentViewController(), nullptr);
        EXPECT_EQ(b->view()->superview(), nullptr);
        // The covered screen moved left during the push; after the pop its frame is the content
        // frame again.
        EXPECT_EQ(root->view()->frame(), nav->contentFrame()) << "the parallax offset is undone";
    }
    EXPECT_EQ(nav->pop(false), nullptr) << "the root never pops";
    // The refused pop tells no screen anything.
    EXPECT_TRUE(log->take().empty());
}

TEST_F(NavigationControllerTest, AnAnimatedPushSlidesForItsDurationAndIgnoresAnotherPush) {
    auto b = Screen::make("B", log);
    nav->push(b, true);
    auto c = Screen::make("C", log);
    nav->push(c, true);
    // The second push arrives while the first slides, so C is never pushed and never loaded.
    EXPECT_EQ(nav->topViewController(), b) << "a push during a push is dropped";

    // 0.15 s into the slide.
    driver.advance(0.15);
    const double width = nav->view()->bounds().width();
    // The drawn appearance, not the model frame, shows where views are mid-slide; left edge is
    // centre x minus half the width.
    const double bLeft = b->view()->appearance().center.x() - width / 2;
    const double aLeft = root->view()->appearance().center.x() - width / 2;
    EXPECT_GT(bLeft, 0);
    EXPECT_LT(bLeft, width);
    EXPECT_LT(aLeft, 0) << "the covered screen moves left";
    EXPECT_GT(aLeft, -width * NavigationController::kParallaxFraction);
    // B has moved width - bLeft from its start, and the covered screen moves kParallaxFraction of
    // that to the left.
    EXPECT_NEAR(aLeft, -(width - bLeft) * NavigationController::kParallaxFraction, 0.01)
        << "a third as far as the new screen";

    // Still sliding at 0.3 s; the next advance takes the total to exactly kDuration.
    driver.advance(0.15);
    EXPECT_TRUE(nav->isTransitioning());
    EXPECT_EQ(b->appearance(), ViewController::Appearance::Appearing);
    driver.advance(kDuration - 0.3);
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(b->appearance(), ViewController::Appearance::Appeared);
    EXPECT_FALSE(c->isViewLoaded());
    // B ends centred in the container.
    EXPECT_EQ(b->view()->appearance().center.x(), width / 2);
}

TEST_F(NavigationControllerTest, TheBackButtonAsksTheTopScreenAndCodePopsNever) {
    auto b = pushed("B");
    b->allowsBack = false;
    tapBack();
    // A full duration, so any pop that had started would have finished.
    driver.advance(kDuration);
    EXPECT_EQ(b->backAsked, 1);
    EXPECT_EQ(nav->topViewController(), b) << "the screen said no";
    EXPECT_TRUE(log->take().empty());

    b->allowsBack = true;
    tapBack();
    EXPECT_TRUE(nav->isTransitioning()) << "the back button pops animated";
    // The tap's hold moves the slide off the frame grid, hence the slack.
    driver.advance(kDuration + kAnimationEndSlack);
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(b->backAsked, 2);
    EXPECT_EQ(nav->topViewController(), root);

    auto c = pushed("C");
    c->allowsBack = false;
    // Pops from code skip the hook even though C would veto.
    EXPECT_EQ(nav->pop(false), c);
    auto d = pushed("D");
    d->allowsBack = false;
    // Only D is above the root here, so popToRoot returns one screen.
    EXPECT_EQ(nav->popToRoot(false).size(), 1u);
    EXPECT_EQ(c->backAsked + d->backAsked, 0);
}

TEST_F(NavigationControllerTest, AfterAVetoTheBarFadesItsOwnViewsBackIn) {
    auto b = pushed("B");
    const std::shared_ptr<View> back = nav->navigationBar()->backButton();
    ASSERT_TRUE(back);
    const auto content = back->superview();
    ASSERT_TRUE(content);
    b->allowsBack = false;
    // Dimmed while the tap is answered, by whatever the screen does then.
    b->whileAsked = [&] {
        // Dims the bar's content and the button, as a screen might while it shows something of its
        // own.
        content->setAlpha(0.2);
        back->setAlpha(0.2);
    };
    tapBack();
    EXPECT_EQ(b->backAsked, 1);
    EXPECT_FALSE(nav->isTransitioning());

    // Midway through the restore both alphas are between the dimmed 0.2 and 1, so the bar animates
    // them back.
    driver.advance(NavigationBar::kVetoRestoreDuration / 2);
    for (const auto& view : {content, back}) {
        EXPECT_GT(view->appearance().alpha, 0.2);
        EXPECT_LT(view->appearance().alpha, 1);
    }
    driver.advance(NavigationBar::kVetoRestoreDuration / 2 + kAnimationEndSlack);
    for (const auto& view : {content, back}) {
        // Both the model alpha and the drawn alpha end at 1.
        EXPECT_EQ(view->alpha(), 1);
        EXPECT_EQ(view->appearance().alpha, 1);
    }
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(nav->navigationBar()->backButton(), back) << "the same content stays";
    // No highlight is left over from the tap.
    EXPECT_FALSE(nav->navigationBar()->backButton()->isHighlighted());
}

TEST_F(NavigationControllerTest, AVetoThatPopsTheScreenItselfLeavesTheBarToTheSlide) {
    auto b = pushed("B");
    const auto leaving = nav->navigationBar()->backButton()->superview();
    b->allowsBack = false;
    // The hook pops animated from code while answering no.
    b->whileAsked = [&] { nav->pop(true); };
    tapBack();
    EXPECT_EQ(b->backAsked, 1);
    ASSERT_TRUE(nav->isTransitioning());
    EXPECT_EQ(nav->topViewController(), root);

    // The leaving content fades with the slide: nothing restores it.
    EXPECT_EQ(leaving->alpha(), 0) << "heading for clear";
    driver.advance(kDuration / 2);
    // Midway through the slide the leaving content is well on its way out.
    EXPECT_LT(leaving->appearance().alpha, 0.75);
    driver.advance(kDuration / 2 + kAnimationEndSlack);
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(leaving->superview(), nullptr);
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr) << "the root's content, with no back button";
    // The incoming title's container is fully shown.
    EXPECT_EQ(nav->navigationBar()->titleView()->superview()->appearance().alpha, 1);
}

TEST_F(NavigationControllerTest, PopToRootAndSetViewControllersMoveOnlyTheScreensThatShow) {
    auto b = pushed("B");
    auto c = pushed("C");
    auto d = pushed("D");
    // Returns the popped screens from bottom to top.
    EXPECT_EQ(nav->popToRoot(false), (std::vector<std::shared_ptr<ViewController>>{b, c, d}));
    // Every popped screen gets willMove(null) first; only the top one disappears while the root
    // appears; then each gets didMove(null) in stack order.
    EXPECT_EQ(log->take(),
              (Events{"B willMove(null)", "C willMove(null)", "D willMove(null)", "D willDisappear", "A willAppear",
                      "D didDisappear", "A didAppear", "B didMove(null)", "C didMove(null)", "D didMove(null)"}));
    EXPECT_EQ(nav->childViewControllers(), (std::vector<std::shared_ptr<ViewController>>{root}));

    // A new top comes in as a push; screens below it wait to be loaded.
    auto x = Screen::make("X", log);
    auto y = Screen::make("Y", log);
    // Only the new top Y loads and appears; X below it gets willMove and didMove but stays
    // unloaded.
    nav->setViewControllers({root, x, y}, true);
    driver.advance(kDuration);
    EXPECT_EQ(log->take(), (Events{"X willMove", "Y willMove", "Y didLoad", "A willDisappear", "Y willAppear",
                                   "A didDisappear", "Y didAppear", "X didMove", "Y didMove"}));
    EXPECT_FALSE(x->isViewLoaded());
    // The back button is named by the screen just below the top.
    EXPECT_EQ(nav->navigationBar()->backButton()->currentTitle(), "X");

    // A top that was in the stack comes back as a pop.
    nav->setViewControllers({x}, false);
    // X loads now, as it becomes the top, while A and Y leave the stack.
    EXPECT_EQ(log->take(),
              (Events{"A willMove(null)", "Y willMove(null)", "X didLoad", "Y willDisappear", "X willAppear",
                      "Y didDisappear", "X didAppear", "A didMove(null)", "Y didMove(null)"}));
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{x}));
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);

    // The same top: nothing shows differently, the bar gains its back button.
    nav->setViewControllers({root, x}, false);
    // The root is added below X: parent events only, no appearance events.
    EXPECT_EQ(log->take(), (Events{"A willMove", "A didMove"}));
    EXPECT_EQ(nav->navigationBar()->backButton()->currentTitle(), "A");
    // popTo returns the screens above the target.
    EXPECT_EQ(nav->popTo(root, false), (std::vector<std::shared_ptr<ViewController>>{x}));
}

TEST_F(NavigationControllerTest, APoppedScreenIsDestroyedWithItsItemsAndButtons) {
    std::weak_ptr<Screen> weakB;
    std::weak_ptr<BarButtonItem> weakItem;
    int saved = 0;
    {
        auto b = Screen::make("B", log);
        // The action holds B only weakly, so it leaves B's lifetime to the rest of the code.
        auto save = BarButtonItem::withTitle(QStringLiteral("保存"), [&saved, weak = std::weak_ptr(b)](BarButtonItem&) {
            if (auto screen = weak.lock()) {
                ++saved;
            }
        });
        b->navigationItem().setRightBarButtonItem(save);
        b->navigationItem().setBackBarButtonItem(BarButtonItem::withTitle(QStringLiteral("上页")));
        b->navigationItem().setTitleView(View::create(QRectF(0, 0, 80, 30)));
        weakB = b;
        weakItem = save;
        // The test's strong references to B and its item end with this block.
        nav->push(b, true);
    }
    driver.advance(kDuration);
    driver.window().layoutIfNeededNow();
    // Taps the save item's button.
    driver.tap(*nav->navigationBar()->rightItemViews().front());
    EXPECT_EQ(saved, 1);
    // Pushes C and pops back, so B's bar content is built a second time before B leaves.
    pushed("C", true);
    nav->pop(true);
    driver.advance(kDuration);

    tapBack();
    // Pops B with the back button.
    driver.advance(kDuration + kAnimationEndSlack);
    driver.advance(0); // the window lets go of replaced trees a turn later
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_TRUE(weakB.expired());
    EXPECT_TRUE(weakItem.expired());

    // Nor does the controller keep itself alive through its bar, its
    // recogniser or its screens.
    std::weak_ptr<NavigationController> weakNav = nav;
    std::weak_ptr<ViewController> weakRoot = root;
    // Drops the test's references, then the window's, and lets a turn pass so the window releases
    // its tree.
    nav.reset();
    root.reset();
    driver.window().setRootViewController(nullptr);
    driver.advance(0);
    EXPECT_TRUE(weakNav.expired());
    EXPECT_TRUE(weakRoot.expired());
}

TEST_F(NavigationControllerTest, HidingTheBarAnimatedGivesTheScreenTheWholeView) {
    auto b = pushed("B");
    nav->setNavigationBarHidden(true, true);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    driver.advance(NavigationController::kBarHideDuration / 2);
    EXPECT_FALSE(nav->navigationBar()->isHidden()) << "still sliding up";
    // A centre above half the bar's height means the bar has moved up.
    EXPECT_LT(nav->navigationBar()->appearance().center.y(), NavigationBar::kHeight / 2);
    driver.advance(NavigationController::kBarHideDuration / 2);
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    // With the bar hidden the screen fills the whole 375 by 667 window.
    EXPECT_EQ(b->view()->frame(), QRectF(0, 0, 375, 667));

    // The next screen comes in under the hidden bar too.
    auto c = pushed("C", true);
    EXPECT_EQ(c->view()->frame(), QRectF(0, 0, 375, 667));

    nav->setNavigationBarHidden(false, false);
    EXPECT_FALSE(nav->navigationBar()->isHidden());
    EXPECT_EQ(nav->navigationBar()->frame(), QRectF(0, 0, 375, NavigationBar::kHeight));
    // Showing the bar again puts it back at the top and the screen under it.
    EXPECT_EQ(c->view()->frame(), QRectF(0, NavigationBar::kHeight, 375, 667 - NavigationBar::kHeight));
}

TEST_F(NavigationControllerTest, TheEdgeSwipePopsPastHalfwayOrOnAFlickAndCancelsOtherwise) {
    struct Case {
        const char* name;
        QPointF start;
        std::vector<double> moves; // x positions, 0.05 s apart
        double restBeforeLift;     // a rest kills the velocity
        bool pops;
    };
    // Past half pops even at rest; short with a rest cancels; short flick pops on its speed though
    // under half; flicked back passes half but is moving left and cancels; off the edge starts at
    // x = 40, is checked against kInteractiveEdgeWidth below, and must not pop.
    const std::vector<Case> cases = {
        {"past half", {5, 300}, {60, 150, 240}, 0.5, true},
        {"short", {5, 300}, {60, 120}, 0.5, false},
        {"short flick", {5, 300}, {40, 100}, 0, true},
        {"flicked back", {5, 300}, {200, 300, 300, 240}, 0, false},
        {"off the edge", {40, 300}, {150, 250, 300}, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = pushed("B");
        driver.touchDown(c.start);
        for (double x : c.moves) {
            driver.advance(0.05);
            driver.touchMove(QPointF(x, c.start.y()));
        }
        // Only a touch starting in the edge strip begins an interactive pop.
        if (c.start.x() <= NavigationController::kInteractiveEdgeWidth) {
            EXPECT_TRUE(nav->isTransitioning());
            // The screen follows the finger.
            EXPECT_DOUBLE_EQ(b->view()->frame().left(), c.moves.back() - c.start.x());
            // The screen below is put back in the container so it shows during the swipe.
            EXPECT_EQ(root->view()->superview(), nav->view());
        } else {
            EXPECT_FALSE(nav->isTransitioning());
        }
        // A rest before lifting drops the velocity, so only the position decides.
        driver.advance(c.restBeforeLift);
        driver.touchUp();
        driver.advance(kDuration);
        EXPECT_FALSE(nav->isTransitioning());
        EXPECT_EQ(nav->topViewController(), c.pops ? std::shared_ptr<ViewController>(root) : b);
        EXPECT_EQ(b->backAsked, 0) << "the swipe does not ask the back-button hook";
        const Events events = log->take();
        if (c.pops) {
            EXPECT_EQ(events, (Events{"B willMove(null)", "B willDisappear", "A willAppear", "B didDisappear",
                                      "A didAppear", "B didMove(null)"}));
        } else if (!events.empty()) {
            EXPECT_EQ(events, (Events{"B willMove(null)", "B willDisappear", "A willAppear", "A willDisappear",
                                      "B willAppear", "A didDisappear", "B didAppear", "B didMove"}));
            EXPECT_EQ(b->view()->frame(), nav->contentFrame());
            EXPECT_EQ(root->view()->superview(), nullptr);
            EXPECT_EQ(nav->navigationBar()->titleView()->alpha(), 1);
            // Pops B so the next case starts again from the root.
            nav->pop(false);
            log->take();
        }
    }
}

TEST_F(NavigationControllerTest, TheEdgeSwipeNeverStartsAtTheRootAndTheAppsDelegateDecides) {
    // At the root a drag from the edge starts nothing.
    driver.drag(QPointF(5, 300), QPointF(300, 300));
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_TRUE(log->take().empty());

    struct Refuse : GestureRecognizerDelegate {
        int asked = 0;
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override {
            ++asked;
            return false;
        }
    };
    auto refuse = std::make_shared<Refuse>();
    nav->interactivePopGestureRecognizer()->setDelegate(refuse);
    auto b = pushed("B");
    driver.drag(QPointF(5, 300), QPointF(300, 300));
    driver.advance(kDuration);
    // The delegate is asked once when the drag would begin; its refusal leaves B on top.
    EXPECT_EQ(refuse->asked, 1);
    EXPECT_EQ(nav->topViewController(), b);
}

TEST_F(NavigationControllerTest, PushedScreensFindTheirContainerWhichAnswersForTheTop) {
    auto b = Screen::make("B", log);
    b->hidesStatusBar = true;
    // Not in any stack yet.
    EXPECT_EQ(b->navigationController(), nullptr);
    nav->push(b, false);
    EXPECT_EQ(b->navigationController(), nav);
    // The window passes the status-bar question down to the stack's top screen.
    EXPECT_EQ(driver.window().topViewControllerForSystemQuestions(SystemQuestion::StatusBar), b);
    EXPECT_TRUE(driver.window().prefersStatusBarHidden());
    nav->pop(false);
    EXPECT_FALSE(driver.window().prefersStatusBarHidden());
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(nav->visibleViewController(), root);
}

TEST(NavigationControllerWiredInConstructor, AStackBuiltAndLoadedWhileBeingMadeWorksOnScreen) {
    // Pushes its second screen and loads its view while being made, as a
    // subclass that sets itself up in its constructor does.
    class Stack : public NavigationController {
    public:
        Stack(std::shared_ptr<ViewController> root, std::shared_ptr<ViewController> second)
            : NavigationController(std::move(root)) {
            // Runs before make_shared returns, so no shared pointer to the controller exists yet.
            push(std::move(second), false);
            view()->setTag(3);
        }
    };
    auto log = std::make_shared<EventLog>();
    auto a = Screen::make("A", log);
    auto b = Screen::make("B", log);
    auto nav = std::make_shared<Stack>(a, b);
    // No appearance events, as nothing is on a window yet; B loads once the controller's view is
    // made.
    EXPECT_EQ(log->take(), (Events{"A willMove", "A didMove", "B willMove", "B didMove", "B didLoad"}));
    EXPECT_EQ(b->navigationController(), nav);
    EXPECT_EQ(b->view()->superview(), nav->view());

    UiDriver driver;
    driver.window().setRootViewController(nav);
    driver.window().layoutIfNeededNow();
    // The item handler left with each screen follows its title.
    b->setTitle("Bee");
    driver.window().layoutIfNeededNow();
    auto title = std::dynamic_pointer_cast<Label>(nav->navigationBar()->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Bee");
    // The back button and the slide back run on callbacks set up then.
    driver.tap(*nav->navigationBar()->backButton());
    // The back button pops animated; the slack covers the tap's hold.
    driver.advance(kDuration + kAnimationEndSlack);
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{a}));
    EXPECT_EQ(a->view()->superview(), nav->view());
}

TEST_F(NavigationControllerTest, TheDesktopWaysBackDoWhatTheBackButtonDoesAndNothingWhereThereIsNone) {
    // Each way back below is used through this host around the driver's window.
    WindowHost host(driver.sharedWindow());
    // Each way back starts over from a stack of root, B and C.
    for (const WayBack& way : kWaysBack) {
        SCOPED_TRACE(way.name);
        nav->popToRoot(false);
        auto b = pushed("B");
        auto c = pushed("C");
        auto back = [&] {
            way.use(host);
            // Long enough for any animated pop to finish.
            driver.advance(kDuration + kAnimationEndSlack);
        };

        // Where the screen hides its back button, or the bar is hidden,
        // nothing happens and nobody is asked.
        c->navigationItem().setHidesBackButton(true);
        back();
        EXPECT_EQ(nav->topViewController(), c);
        c->navigationItem().setHidesBackButton(false);
        // Hidden without animation, so the next attempt sees a bar already gone.
        nav->setNavigationBarHidden(true, false);
        back();
        EXPECT_EQ(nav->topViewController(), c);
        nav->setNavigationBarHidden(false, false);
        // Neither blocked attempt asked C.
        EXPECT_EQ(c->backAsked, 0);

        // A screen that vetoes the back button is asked, and stays.
        c->allowsBack = false;
        back();
        EXPECT_EQ(c->backAsked, 1);
        EXPECT_EQ(nav->topViewController(), c);

        // Otherwise it goes back, one screen each time, down to the root.
        c->allowsBack = true;
        back();
        EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root, b}));
        // The second way back reaches the root; the third finds nothing to pop.
        back();
        back();
        EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root}));
        // The root has no back button, so it is never asked.
        EXPECT_EQ(root->backAsked, 0);
    }
}

TEST_F(NavigationControllerTest, TheWayBackBelongsToTheFrontScreenAndGoesPastATextFieldThatLeavesIt) {
    WindowHost host(driver.sharedWindow());
    auto b = pushed("B");
    // A sheet presented over the stack: its own stack, at its root.
    auto sheetRoot = Screen::make("S", log);
    auto sheet = std::make_shared<NavigationController>(sheetRoot);
    // Presented without animation, then given the present time to settle.
    nav->presentViewController(sheet, false);
    driver.advance(ViewController::kPresentDuration);
    ASSERT_EQ(nav->presentedViewController(), sheet);
    for (const WayBack& way : kWaysBack) {
        SCOPED_TRACE(way.name);
        // The sheet is at its root, so there is nothing to pop in it, and the stack underneath is
        // not touched either.
        way.use(host);
        driver.advance(kDuration + kAnimationEndSlack);
        EXPECT_EQ(nav->topViewController(), b) << "the screen under the sheet stays";
        EXPECT_EQ(b->backAsked, 0);
    }

    // A screen pushed on the sheet, editing a field: Escape, which the field
    // leaves alone, and Alt+Left, which would otherwise move its caret, both
    // go back; the field keeps its text and caret.
    for (const WayBack& way : kWaysBack) {
        SCOPED_TRACE(way.name);
        auto form = Screen::make("F", log);
        sheet->push(form, false);
        driver.window().layoutIfNeededNow();
        auto field = View::create<TextField>(QRectF(20, 100, 200, 40));
        form->view()->addSubview(field);
        field->setText(QStringLiteral("138"));
        // The field must be first responder so the keys would reach it first.
        ASSERT_TRUE(field->becomeFirstResponder());
        const auto caret = field->selectedRange();
        way.use(host);
        EXPECT_EQ(field->text(), QStringLiteral("138"));
        EXPECT_EQ(field->selectedRange(), caret);
        driver.advance(kDuration + kAnimationEndSlack);
        // The way back popped the form off the sheet, not the screen under it.
        EXPECT_EQ(sheet->topViewController(), sheetRoot);
        EXPECT_EQ(nav->topViewController(), b);
    }
}

TEST_F(NavigationControllerTest, TheWaysBackTapTheArrowAScreenDrawsInPlaceOfTheBarsOwn) {
    WindowHost host(driver.sharedWindow());
    for (const WayBack& way : kWaysBack) {
        SCOPED_TRACE(way.name);
        nav->popToRoot(false);
        nav->setNavigationBarHidden(false, false);
        auto b = pushed("B");
        // A screen without the bar, its arrow a child screen's (a page in a
        // container): the innermost arrow answers, with its own action.
        auto page = Screen::make("P", log);
        b->addChildViewController(page);
        b->view()->addSubview(page->view());
        // Child containment done by hand: add the child, add its view, then tell it it moved.
        page->didMoveToParentViewController(b.get());
        // The bar is hidden, leaving the screen's own arrow as the only back control.
        nav->setNavigationBarHidden(true, false);
        auto arrow = View::create<Button>();
        arrow->setFrame(QRectF(0, 20, 44, 44));
        int taps = 0;
        arrow->addTarget(page, ControlEvent::TouchUpInside, [&](Control&) {
            ++taps;
            // The arrow's action pops animated.
            nav->pop(true);
        });
        page->view()->addSubview(arrow);
        page->setBackArrow(arrow);
        driver.window().layoutIfNeededNow();

        // Hidden, or held back, it is not there: nothing happens.
        arrow->setHidden(true);
        way.use(host);
        arrow->setHidden(false);
        arrow->setEnabled(false);
        way.use(host);
        arrow->setEnabled(true);
        driver.advance(kDuration + kAnimationEndSlack);
        // Neither the hidden nor the disabled arrow was tapped.
        EXPECT_EQ(taps, 0);
        EXPECT_EQ(nav->topViewController(), b);

        // Faded out with controls that hide themselves, it is still there.
        arrow->setAlpha(0);
        way.use(host);
        driver.advance(kDuration + kAnimationEndSlack);
        // The fully transparent arrow was tapped once, and its action popped B.
        EXPECT_EQ(taps, 1);
        EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{root}));
        EXPECT_EQ(b->backAsked, 0) << "the arrow's action, not the bar's veto hook";
    }
}

} // namespace navigation_controller_test
