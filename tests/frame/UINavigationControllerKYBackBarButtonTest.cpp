/*
 * Tests the hook that asks the top screen before the bar's back button pops it. A screen
 * implementing KYBackBarButtonProtocol can veto by returning false; it then stays, and the bar's
 * subviews fade back to full alpha over kRestoreDuration. Screens that allow the pop, or don't
 * implement the protocol, are popped with animation, and pops made in code never ask. The
 * fixture's destructor clears NavigationController's should-pop handler, so the hook installed in
 * its constructor doesn't carry over to other tests.
 */
#include "frame/UINavigationControllerKYBackBarButton.h"

#include "frame/KYBackBarButtonProtocol.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/navigation/NavigationBar.h"
#include "platform/ui/navigation/NavigationController.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <memory>

using namespace platform;
using testing_support::UiDriver;

namespace {

// A screen that counts how often it is asked and answers as told.
class VetoingScreen : public ViewController, public KYBackBarButtonProtocol {
public:
    explicit VetoingScreen(bool allows) : allows_(allows) {}
    bool clickBackBarButton() override {
        ++asked;
        return allows_;
    }
    int asked = 0;

private:
    bool allows_;
};

class UINavigationControllerKYBackBarButtonTest : public ::testing::Test {
protected:
    UINavigationControllerKYBackBarButtonTest() {
        UINavigationControllerKYBackBarButton::install();
        nav = std::make_shared<NavigationController>(root);
        driver.window().setRootViewController(nav);
    }
    ~UINavigationControllerKYBackBarButtonTest() override { NavigationController::setShouldPopItemHandler({}); }

    void push(const std::shared_ptr<ViewController>& screen) {
        nav->push(screen, false);
        // Lays out at once so the bar shows the pushed screen's back button before tapBack looks
        // for it.
        driver.window().layoutIfNeededNow();
    }
    void tapBack() {
        auto back = nav->navigationBar()->backButton();
        ASSERT_TRUE(back);
        driver.tap(*back);
    }

    UiDriver driver;
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<NavigationController> nav;
};

} // namespace

TEST_F(UINavigationControllerKYBackBarButtonTest, AVetoKeepsTheScreenAndUndimsTheBar) {
    const auto screen = std::make_shared<VetoingScreen>(false);
    push(screen);
    const auto parts = nav->navigationBar()->subviews();
    ASSERT_FALSE(parts.empty());
    // As the tap left them: dimmed.
    for (const auto& part : parts) {
        part->setAlpha(0.2);
    }
    tapBack();
    EXPECT_EQ(screen->asked, 1);
    // Half the restore time in, the alpha must lie strictly between the dimmed 0.2 and 1, which
    // shows an animation rather than a jump.
    driver.advance(UINavigationControllerKYBackBarButton::kRestoreDuration / 2);
    const double halfway = parts.front()->appearance().alpha;
    EXPECT_GT(halfway, 0.2);
    EXPECT_LT(halfway, 1);
    driver.advance(UINavigationControllerKYBackBarButton::kRestoreDuration / 2);
    for (const auto& part : parts) {
        EXPECT_EQ(part->appearance().alpha, 1);
    }
    // A further second passes so that any late pop would already have happened; the vetoing screen
    // must still be on top.
    driver.advance(1);
    EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(UINavigationControllerKYBackBarButtonTest, AScreenThatAllowsItOrDoesNotAskIsPoppedAnimated) {
    for (const bool adopts : {true, false}) {
        SCOPED_TRACE(adopts ? "allows" : "does not ask");
        std::shared_ptr<ViewController> screen =
            adopts ? std::make_shared<VetoingScreen>(true) : std::make_shared<ViewController>();
        push(screen);
        tapBack();
        if (adopts) {
            EXPECT_EQ(std::static_pointer_cast<VetoingScreen>(screen)->asked, 1);
        }
        // The pop starts at once: the stack already holds only root while the transition runs.
        EXPECT_TRUE(nav->isTransitioning());
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        driver.advance(NavigationController::kTransitionDuration + 0.1);
        EXPECT_EQ(nav->topViewController(), root);
    }
}

TEST_F(UINavigationControllerKYBackBarButtonTest, APopInCodeNeverAsks) {
    const auto screen = std::make_shared<VetoingScreen>(false);
    push(screen);
    nav->pop(true);
    driver.advance(1);
    EXPECT_EQ(screen->asked, 0);
    EXPECT_EQ(nav->topViewController(), root);
}
