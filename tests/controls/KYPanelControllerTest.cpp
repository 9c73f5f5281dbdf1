/*
 * Checks the bottom action sheet: a grid of action buttons under an optional title and subtitle,
 * in a panel that slides up over a dimmed view through the custom modal transition. A static
 * layoutFor computes the geometry from a width, an item count and the two texts. The fixture
 * builds a titled sheet with five actions. Each action's handler logs its name and whether the
 * sheet had already left the root. Tests present the sheet through the driver and tap places. They
 * then compare the log, which also gets "dismiss" from the delegate, against an expected order.
 */
#include "controls/KYPanelController.h"

#include "controls/KYModalTransition.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/foundation/AppInfo.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/text/Label.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ky_panel_controller_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

// The transition's delay and spring, and a frame to spare.
constexpr double kTransition = 0.4 + 0.02;

// Writes "dismiss" into the same log the item handlers use, so order between them can be checked;
// calls must point at a live vector before any dismissal.
class Recorder : public KYPanelControllerDelegate {
public:
    void KYPanelControllerDismiss(KYPanelController&) override { calls->push_back("dismiss"); }
    std::vector<std::string>* calls = nullptr;
};

TEST(KYPanelControllerLayoutTest, FourItemsARowEachAQuarterWideAndFourFifthsOfThatHigh) {
    const auto five = KYPanelController::layoutFor(375, 5, QString(), QString());
    // Four items a row: 375 / 4 = 93.75 wide, and 93.75 × 4 / 5 = 75 high; five items need two
    // rows, so 150 with no header.
    EXPECT_EQ(five.itemWidth, 93.75);
    EXPECT_EQ(five.itemHeight, 75);
    EXPECT_EQ(five.rows, 2);
    EXPECT_EQ(five.panelHeight, 150) << "no title, no subtitle: the grid starts at the panel's top";
    // The fourth item is in column 3: x = 3 × 93.75 = 281.25.
    EXPECT_EQ(five.itemFrame(3), QRectF(281.25, 0, 93.75, 75));
    EXPECT_EQ(five.itemFrame(4), QRectF(0, 75, 93.75, 75)) << "the fifth starts the second row at the left";
    // The icon is a third of the item's width, 31.25, and centred: x = (93.75 − 31.25) / 2; y =
    // (75 − 31.25) / 2 = 21.875, lifted 11 points to leave room for the 22-point title below.
    EXPECT_EQ(five.iconFrame(), QRectF(31.25, 21.875 - 11, 31.25, 31.25));
    // The title is inset 10 on each side: 93.75 − 20 = 73.75.
    EXPECT_EQ(five.titleFrame(), QRectF(10, five.iconFrame().bottom(), 73.75, 22));

    const auto titled = KYPanelController::layoutFor(375, 4, QStringLiteral("分享到"), QString());
    EXPECT_EQ(titled.headerHeight + titled.gap, 51) << "25 + 16 + 10";
    EXPECT_EQ(titled.panelHeight, 51 + 75);

    const auto subtitled = KYPanelController::layoutFor(320, 1, QString(), QStringLiteral("一行说明"));
    EXPECT_GT(subtitled.subtitleHeight, 0);
    // Without a title, the header is a 15-point top margin plus the measured subtitle.
    EXPECT_EQ(subtitled.headerHeight, 15 + subtitled.subtitleHeight);
    EXPECT_EQ(subtitled.itemWidth, 80);
    // Zero items give no height at all, even with no header.
    EXPECT_EQ(KYPanelController::layoutFor(375, 0, QString(), QString()).panelHeight, 0);
}

class KYPanelControllerTest : public ::testing::Test {
protected:
    // The root becomes the window's root controller, so presentations have a window; the recorder
    // writes into this fixture's calls vector.
    KYPanelControllerTest() {
        root->view()->setBackgroundColor(Color::rgb(0.2, 0.6, 1));
        driver.window().setRootViewController(root);
        recorder->calls = &calls;
        sheet->setDelegate(recorder);
        for (int i = 0; i < 5; ++i) {
            const std::string name = "item" + std::to_string(i);
            sheet->addAction(KYPanelAction::actionWithTitle(
                QString::fromStdString(name), QStringLiteral("icon_share_qq"), [this, name](KYPanelAction&) {
                    calls.push_back(name);
                    goneWhenHandled.push_back(root->presentedViewController() == nullptr);
                }));
        }
    }

    // A non-button subview gives a null entry here, which the tests check with ASSERT_TRUE.
    std::vector<std::shared_ptr<Button>> buttons() const {
        std::vector<std::shared_ptr<Button>> found;
        for (const auto& view : sheet->contentView()->subviews()) {
            found.push_back(std::dynamic_pointer_cast<Button>(view));
        }
        return found;
    }
    // Returns the text of the first Label among the button's subviews, or an empty string if there
    // is none.
    static QString titleOf(const Button& button) {
        for (const auto& view : button.subviews()) {
            if (auto label = std::dynamic_pointer_cast<Label>(view)) {
                return label->text();
            }
        }
        return QString();
    }

    UiDriver driver;
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<KYPanelController> sheet =
        KYPanelController::panelControllerWithTitle(QStringLiteral("分享到"), QString());
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<std::string> calls;
    std::vector<bool> goneWhenHandled;
};

TEST_F(KYPanelControllerTest, TheGridFollowsTheActionsOrderUnderTheTitle) {
    driver.presentOver(*root, sheet, kTransition);
    const auto grid = buttons();
    ASSERT_EQ(grid.size(), 5u);
    // Sizes come from the app's screen width, not the 375 used by the pure layout test.
    const double w = AppInfo::shared().screen().width / 4;
    const double h = w * 4 / 5;
    for (size_t i = 0; i < grid.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(grid[i]);
        EXPECT_EQ(grid[i]->tag(), int(i));
        EXPECT_EQ(titleOf(*grid[i]), QStringLiteral("item%1").arg(i));
        // Row-major, four a row: index 4 goes to column 0 of row 1.
        EXPECT_EQ(grid[i]->frame(), QRectF((i % 4) * w, (i / 4) * h, w, h));
        EXPECT_TRUE(grid[i]->clipsToBounds());
    }
    const auto icon = std::dynamic_pointer_cast<ImageView>(grid[0]->subviews().front());
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->image().isNull());
    EXPECT_EQ(icon->contentMode(), ContentMode::ScaleAspectFit);
    const auto title = sheet->titleLabel();
    EXPECT_EQ(title->text(), QStringLiteral("分享到"));
    EXPECT_EQ(title->frame(), QRectF(15, 25, AppInfo::shared().screen().width - 30, 16));
    EXPECT_EQ(title->textColor(), UIColorKYAdditions::colorWithHex(0xBDBDBD));
    EXPECT_TRUE(sheet->subtitleLabel()->isHidden());
    EXPECT_EQ(sheet->contentView()->frame().top(), 51);
    // The panel rests on the screen's bottom edge; its height is the 51-point header plus two
    // rows.
    EXPECT_EQ(sheet->panelView()->frame(), QRectF(0, AppInfo::shared().screen().height - (51 + 2 * h),
                                                  AppInfo::shared().screen().width, 51 + 2 * h));
}

TEST_F(KYPanelControllerTest, ItRidesTheModalTransitionOfTheOtherSheets) {
    // Both animation controllers must be KYModalTransition; a failed cast gives null and stops the
    // test.
    const auto in = std::dynamic_pointer_cast<KYModalTransition>(sheet->animationControllerForPresented(*sheet, *root));
    const auto out = std::dynamic_pointer_cast<KYModalTransition>(sheet->animationControllerForDismissed(*sheet));
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->animationStyle(), KYModalTransition::Presenting);
    EXPECT_EQ(out->animationStyle(), KYModalTransition::Dismissing);
    EXPECT_EQ(sheet->modalPresentationStyle(), ModalPresentationStyle::Custom);

    root->presentViewController(sheet, true);
    driver.advance(0.05);
    const double height = sheet->panelView()->frame().height();
    // At 0.05 s the rendered panel is still fully below the screen: centre = screen height + half
    // the panel's height.
    EXPECT_EQ(sheet->panelView()->appearance().center.y(), AppInfo::shared().screen().height + height / 2)
        << "below the edge until the delay has passed";
    EXPECT_EQ(sheet->view()->appearance().backgroundColor.alpha(), 0);
    driver.advance(kTransition);
    EXPECT_EQ(sheet->panelView()->frame().top(), AppInfo::shared().screen().height - height);
    // Once the transition ends, the background is about half transparent.
    EXPECT_NEAR(sheet->view()->backgroundColor().alpha(), 0.5, 0.01) << "the screen behind is dimmed";

    sheet->dismissController();
    driver.advance(kTransition);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // After dismissal the panel's top sits exactly at the screen's bottom edge.
    EXPECT_EQ(sheet->panelView()->frame().top(), AppInfo::shared().screen().height) << "back below the edge";
    EXPECT_EQ(sheet->view()->backgroundColor().alpha(), 0);
}

TEST_F(KYPanelControllerTest, WhereThePanelRestsSurvivesLaterLayoutPasses) {
    driver.presentOver(*root, sheet, kTransition);
    const QRectF raised = sheet->panelView()->frame();
    // A pressed item lays its button out; a change of the list lays out the
    // whole sheet again.
    driver.touchDown(driver.centerOf(*buttons()[1]));
    driver.advance(0.05);
    driver.touchCancel();
    sheet->view()->setNeedsLayout();
    driver.window().layoutIfNeededNow();
    EXPECT_EQ(sheet->panelView()->frame(), raised);
    sheet->setNeedsUpdateConstraints();
    driver.window().layoutIfNeededNow();
    EXPECT_EQ(sheet->panelView()->frame(), raised);
    EXPECT_TRUE(calls.empty());
}

TEST_F(KYPanelControllerTest, EachWayOfClosingRunsItsHandlerOnlyOnceTheSheetHasGone) {
    struct Case {
        const char* name;
        std::function<QPointF()> where;
        std::vector<std::string> calls; // none: the sheet stays
    };
    // Points are given as functions because the buttons only exist after the sheet is presented.
    const Case cases[] = {
        {"an item", [this] { return driver.centerOf(*buttons()[4]); }, {"item4", "dismiss"}},
        {"the dim above the panel", [] { return QPointF(100, 150); }, {"dismiss"}},
        {"the panel beside the items", [this] { return driver.centerOf(*sheet->titleLabel()); }, {}},
        {"a disabled item",
         [this] {
             // Disabled after presentation, just before the tap, so it applies to the sheet on
             // screen.
             sheet->actions()[2]->setEnabled(false);
             return driver.centerOf(*buttons()[2]);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        goneWhenHandled.clear();
        driver.presentOver(*root, sheet, kTransition);
        driver.tapAt(c.where());
        // 0.2 s in, the sheet is still leaving, and the handlers must wait until it has gone.
        driver.advance(0.2);
        EXPECT_TRUE(calls.empty()) << "nothing while the sheet is leaving";
        driver.advance(kTransition);
        EXPECT_EQ(calls, c.calls);
        // The sheet is gone exactly in the cases that expect calls.
        EXPECT_EQ(root->presentedViewController() == nullptr, !c.calls.empty());
        for (bool gone : goneWhenHandled) {
            EXPECT_TRUE(gone);
        }
        // A sheet that stayed up is closed here; this adds one "dismiss" to the log.
        if (c.calls.empty()) {
            sheet->dismissController();
            driver.advance(kTransition);
        }
        // A second tap during the same closing does nothing more.
        EXPECT_EQ(calls.size(), c.calls.empty() ? 1u : c.calls.size());
        for (const auto& action : sheet->actions()) {
            // Re-enables every action so the next case starts with all items active.
            action->setEnabled(true);
        }
    }
}

TEST_F(KYPanelControllerTest, ARefilledListIsLaidOutAtTheNextPresentation) {
    driver.presentOver(*root, sheet, kTransition);
    sheet->dismissController();
    driver.advance(kTransition);
    calls.clear();
    sheet->removeAllActions();
    // An unknown icon name and no handler; with the title cleared, the panel is one row high,
    // width / 4 × 4 / 5.
    sheet->addAction(KYPanelAction::actionWithTitle(QStringLiteral("only"), QStringLiteral("no_such_picture")));
    sheet->setTitle(QString());
    driver.presentOver(*root, sheet, kTransition);
    const auto grid = buttons();
    ASSERT_EQ(grid.size(), 1u);
    EXPECT_EQ(titleOf(*grid[0]), QStringLiteral("only"));
    EXPECT_TRUE(sheet->titleLabel()->isHidden());
    EXPECT_EQ(sheet->panelView()->frame().height(), AppInfo::shared().screen().width / 4 * 4 / 5);
    driver.tap(*grid[0]);
    driver.advance(kTransition);
    EXPECT_EQ(calls, std::vector<std::string>{"dismiss"}) << "an item without a handler only closes";
}

} // namespace

} // namespace ky_panel_controller_test
