// The first-run parent-role screen, as the root the app picks for a
// signed-in parent who never said who they are.
#include "accounts/KYAuthManager.h"
#include "accounts/KYBabyIdentityController.h"
#include "accounts/KYParentIdentityController.h"
#include "kit/UIColorKYAdditions.h"
#include "controls/KYButton.h"

#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/text/Label.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <memory>

namespace ky_parent_identity_controller_test {

using platform::Button;
using platform::Json;
using platform::NavigationController;
using testing_support::UiDriver;
using UIColorKYAdditions::colorWithHex;

namespace {

// A push takes the navigation transition plus 0.02 seconds of slack. Tests advance by this much
// after a tap that pushes a screen.
constexpr double kPush = NavigationController::kTransitionDuration + 0.02;

class KYParentIdentityControllerTest : public ::testing::Test {
protected:
    // The screen-size settings are saved here and restored in the destructor. Marking the start as
    // done and signing in with filledUpProfile false makes the app's root choice land on this
    // screen.
    KYParentIdentityControllerTest()
        : savedWidth(platform::Settings::shared().value("screen_width")),
          savedHeight(platform::Settings::shared().value("screen_height")) {
        platform::UserDefaults::standard().setBool(true, KYAuthManager::kStartInitedKey);
        testing_support::LocalSignIn noIdentity;
        noIdentity.filledUpProfile = false;
        testing_support::signInLocally(noIdentity);
    }
    // The driver is reset first, so its window is gone before the size settings are restored and
    // the signed-in app is reset.
    ~KYParentIdentityControllerTest() override {
        driver.reset();
        platform::Settings::shared().set("screen_width", savedWidth);
        platform::Settings::shared().set("screen_height", savedHeight);
        testing_support::resetSignedInApp();
    }

    // The root the app picks now, in a window of the given screen size.
    std::shared_ptr<KYParentIdentityController> show(double width = 375, double height = 667) {
        // The size settings are written before a new driver is made. Each call replaces the
        // earlier driver and its window.
        platform::Settings::shared().set("screen_width", width);
        platform::Settings::shared().set("screen_height", height);
        driver = std::make_unique<UiDriver>();
        driver->window().setRootViewController(KYAuthManager::rootViewController());
        driver->window().layoutIfNeededNow();
        driver->advance(0.01);
        // Returns null when the root is not a navigation stack or when its top screen is not this
        // one.
        stack = std::dynamic_pointer_cast<NavigationController>(driver->window().rootViewController());
        return stack ? std::dynamic_pointer_cast<KYParentIdentityController>(stack->topViewController()) : nullptr;
    }
    // Which role button holds the check mark; 0 when it is hidden.
    int checkedTag() const {
        const auto check = driver->findByTag(KYParentIdentityView::kCheckMarkTag);
        if (!check || check->isHidden()) {
            return 0;
        }
        // The check mark sits inside a role button, so its superview's tag names that button. It
        // returns -1 when the check mark has no superview.
        return check->superview() ? check->superview()->tag() : -1;
    }

    Json savedWidth;
    Json savedHeight;
    std::unique_ptr<UiDriver> driver;
    std::shared_ptr<NavigationController> stack;
};

} // namespace

TEST_F(KYParentIdentityControllerTest, StartsWithNoRoleAndTheNextButtonOff) {
    const auto screen = show();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(stack->isNavigationBarHidden());
    // A parentType of 0 means no role has been chosen yet, and the next button stays disabled.
    EXPECT_EQ(screen->identityView()->parentType(), 0);
    EXPECT_EQ(checkedTag(), 0);
    const auto next = driver->findByTag<Button>(KYParentIdentityView::kNextTag);
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(next->currentTitle(), "下一步");
    EXPECT_EQ(driver->findByTag<Button>(KYParentIdentityView::kMotherTag)->currentTitle(), "妈妈");
    EXPECT_EQ(driver->findByTag<Button>(KYParentIdentityView::kFatherTag)->currentTitle(), "爸爸");
    EXPECT_TRUE(driver->findByText<platform::Label>("选择你的身份"));
    EXPECT_TRUE(driver->findByText<platform::Label>("定制家庭陪伴计划"));
    driver->snapshotPng(QStringLiteral("KYParentIdentityController.png"));
}

TEST_F(KYParentIdentityControllerTest, ChoosingARoleMovesTheCheckMarkAndRingsThePicture) {
    struct Step {
        int tapped;
        qint64 parentType;
    };
    // Father, father again (nothing changes), mother, father.
    const Step steps[] = {{KYParentIdentityView::kFatherTag, 2},
                          {KYParentIdentityView::kFatherTag, 2},
                          {KYParentIdentityView::kMotherTag, 1},
                          {KYParentIdentityView::kFatherTag, 2}};
    const auto screen = show();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tapped);
        driver->tap(*driver->findByTag<Button>(step.tapped));
        // The role not tapped in this step; it must end up unselected and ringed in the other
        // colour.
        const int other = step.tapped == KYParentIdentityView::kMotherTag ? KYParentIdentityView::kFatherTag
                                                                          : KYParentIdentityView::kMotherTag;
        EXPECT_EQ(screen->identityView()->parentType(), step.parentType);
        EXPECT_EQ(checkedTag(), step.tapped);
        EXPECT_TRUE(driver->findByTag<Button>(step.tapped)->isSelected());
        EXPECT_FALSE(driver->findByTag<Button>(other)->isSelected());
        // After a tap the button is selected but not left highlighted.
        EXPECT_FALSE(driver->findByTag<Button>(step.tapped)->isHighlighted());
        // The chosen button's picture border and title use colorWithHex(0x6ADDC0); the other
        // button's border uses colorWithHex(0x818181).
        EXPECT_EQ(driver->findByTag<Button>(step.tapped)->imageView()->borderColor(), colorWithHex(0x6ADDC0));
        EXPECT_EQ(driver->findByTag<Button>(other)->imageView()->borderColor(), colorWithHex(0x818181));
        EXPECT_EQ(driver->findByTag<Button>(step.tapped)->currentTitleColor(), colorWithHex(0x6ADDC0));
        // Once any role is chosen, next stays enabled, even after the chosen role is tapped again.
        EXPECT_TRUE(driver->findByTag<Button>(KYParentIdentityView::kNextTag)->isEnabled());
    }
    driver->snapshotPng(QStringLiteral("KYParentIdentityController-father.png"));
}

TEST_F(KYParentIdentityControllerTest, NextPushesTheBabyStageWithTheChosenRole) {
    const auto screen = show();
    driver->tap(*driver->findByTag<Button>(KYParentIdentityView::kMotherTag));
    driver->tap(*driver->findByTag<Button>(KYParentIdentityView::kNextTag));
    driver->advance(kPush);
    const auto next = std::dynamic_pointer_cast<KYBabyIdentityController>(stack->topViewController());
    ASSERT_TRUE(next);
    // Choosing mother hands parentType 1 to the baby stage; choosing father gives 2, as in the
    // steps above.
    EXPECT_EQ(next->parentType(), 1);

    // Back again: the choice is still there.
    stack->pop(false);
    driver->advance(0.01);
    // Coming back hides the bar again and keeps the mother's check mark and parentType.
    EXPECT_TRUE(stack->isNavigationBarHidden());
    EXPECT_EQ(screen->identityView()->parentType(), 1);
    EXPECT_EQ(checkedTag(), KYParentIdentityView::kMotherTag);
}

TEST_F(KYParentIdentityControllerTest, VerticalGapsScaleWithTheScreenHeight) {
    struct Case {
        double width;
        double height;
    };
    const Case cases[] = {{375, 667}, {320, 568}, {414, 736}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        show(c.width, c.height);
        // Vertical gaps scale by height divided by 667, while horizontal positions centre on the
        // width. At a height of 568 the scale is about 0.8516, so the title's top is about 80.9.
        const double scale = c.height / 667;
        const auto title = driver->findByText<platform::Label>("选择你的身份");
        ASSERT_TRUE(title);
        EXPECT_DOUBLE_EQ(title->frame().top(), 95 * scale);
        // The title is 200 wide and centred. At a width of 375 its left edge is 87.5.
        EXPECT_EQ(title->frame().left(), (c.width - 200) / 2);
        const auto subtitle = driver->findByText<platform::Label>("定制家庭陪伴计划");
        const auto mother = driver->findByTag<Button>(KYParentIdentityView::kMotherTag);
        const auto father = driver->findByTag<Button>(KYParentIdentityView::kFatherTag);
        EXPECT_DOUBLE_EQ(mother->frame().top(), subtitle->frame().bottom() + 75 * scale);
        // Two 80-wide buttons with a 75 gap take 235 in all and are centred. At a width of 375 the
        // mother button's left edge is 70.
        EXPECT_EQ(mother->frame().left(), (c.width - 160 - 75) / 2);
        // The father button is 80 × 110. It sits 75 to the right of the mother button, on the same
        // top line.
        EXPECT_EQ(father->frame(), QRectF(mother->frame().right() + 75, mother->frame().top(), 80, 110));
        const auto next = driver->findByTag<Button>(KYParentIdentityView::kNextTag);
        // The next button is 240 wide, and its top is 165 × scale below the mother button's
        // bottom.
        EXPECT_DOUBLE_EQ(next->frame().top(), mother->frame().bottom() + 165 * scale);
        EXPECT_EQ(next->frame().width(), 240);
    }
    // About 81 points on a 568-point screen.
    show(320, 568);
    // 95 × 568 / 667 is about 80.9, which is within 0.5 of 81.
    EXPECT_NEAR(driver->findByText<platform::Label>("选择你的身份")->frame().top(), 81, 0.5);
}

} // namespace ky_parent_identity_controller_test
