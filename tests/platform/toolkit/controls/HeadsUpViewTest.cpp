/*
 * Tests HeadsUpView: the size and placement of its box, a custom view above the text, the fade in
 * and out with removal and a single hidden callback, and hiding every HUD in a host. The fixture's
 * host is 300 x 200. addHud adds a HUD to it with a margin of 10 and 14-point text and lays it out
 * at once, and advance moves the main scheduler on, which drives the animations and their
 * completions.
 */
#include "platform/toolkit/controls/HeadsUpView.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/text/TextEngine.h"

#include <gtest/gtest.h>

namespace heads_up_view_test {

using namespace platform;

namespace {

constexpr double kMargin = 10;
// Past the end of an animation and the main-queue turn of its completion.
constexpr double kAfterAnimation = HeadsUpView::kAnimationDuration + 0.05;

class HeadsUpViewTest : public ::testing::Test {
protected:
    std::shared_ptr<HeadsUpView> addHud(const QString& text) {
        // addedTo adds the HUD to the host; several calls stack several HUDs on the same host.
        auto hud = HeadsUpView::addedTo(*host);
        hud->setMargin(kMargin);
        hud->setDetailsFont(Font::system(14));
        hud->setDetailsText(text);
        hud->layoutIfNeeded();
        return hud;
    }
    static void advance(double seconds) { Scheduler::main().advance(seconds); }

    std::shared_ptr<View> host = View::create(QRectF(0, 0, 300, 200));
};

} // namespace

TEST_F(HeadsUpViewTest, TheBoxHugsItsTextWrappedAtTheWidthLessFourMarginsInTheMiddle) {
    const QString text = QStringLiteral("a notice long enough to need more than one line in the box");
    const auto hud = addHud(text);
    EXPECT_EQ(hud->frame(), host->bounds());
    // Text wraps at 300 - 4 * 10 = 260 points; the box adds one margin on each side of it.
    const QSizeF textSize = TextEngine::size(text, Font::system(14), 300 - 4 * kMargin);
    // Guards the case: the text must really wrap onto more than one line.
    ASSERT_GT(textSize.height(), TextEngine::size(QStringLiteral("a"), Font::system(14)).height());

    const QRectF box = hud->boxView()->bounds();
    EXPECT_NEAR(box.width(), textSize.width() + 2 * kMargin, 0.01);
    EXPECT_NEAR(box.height(), textSize.height() + 2 * kMargin, 0.01);
    // The box is centred on the host at (150, 100), while the HUD itself covers the host.
    EXPECT_EQ(hud->boxView()->center(), QPointF(150, 100));
    EXPECT_EQ(hud->detailsLabel()->frame().topLeft(), QPointF(kMargin, kMargin));
}

TEST_F(HeadsUpViewTest, ACustomViewSitsAboveTheTextOrAloneWithoutOne) {
    struct Case {
        QString text;
        bool labelShown;
    };
    // With text and without it; an empty text hides the label and drops the spacing.
    for (const Case& c : {Case{QStringLiteral("保存成功"), true}, Case{QString(), false}}) {
        const auto hud = addHud(c.text);
        hud->setMode(HeadsUpView::Mode::CustomView);
        auto icon = View::create(QRectF(0, 0, 36, 36));
        hud->setCustomView(icon);
        hud->layoutIfNeeded();

        const QSizeF textSize = c.labelShown ? TextEngine::size(c.text, Font::system(14)) : QSizeF(0, 0);
        const double spacing = c.labelShown ? HeadsUpView::kContentSpacing : 0;
        const QRectF box = hud->boxView()->bounds();
        // Height stacks the 36-point icon, the spacing, the text and two margins; width is the
        // wider of icon and text plus two margins.
        EXPECT_NEAR(box.height(), 36 + spacing + textSize.height() + 2 * kMargin, 0.01);
        EXPECT_NEAR(box.width(), std::max(36.0, textSize.width()) + 2 * kMargin, 0.01);
        EXPECT_EQ(icon->superview().get(), hud->boxView().get());
        EXPECT_NEAR(icon->frame().center().x(), box.width() / 2, 0.01);
        EXPECT_EQ(icon->frame().top(), kMargin);
        EXPECT_EQ(!hud->detailsLabel()->isHidden(), c.labelShown);
        if (c.labelShown) {
            EXPECT_NEAR(hud->detailsLabel()->frame().top(), kMargin + 36 + spacing, 0.01);
        }
        // Removing the HUD keeps the next case from sharing the host with it.
        hud->removeFromSuperview();
    }
}

TEST_F(HeadsUpViewTest, ItFadesInAndOutThenLeavesItsHostAndSaysSoOnce) {
    const auto hud = addHud(QStringLiteral("好的"));
    int hidden = 0;
    hud->setRemovesFromSuperviewOnHide(true);
    hud->setHiddenCallback([&] { ++hidden; });
    EXPECT_EQ(hud->alpha(), 0); // not shown yet: takes no touches

    hud->show(true);
    EXPECT_TRUE(hud->isShowing());
    advance(HeadsUpView::kAnimationDuration / 2);
    EXPECT_GT(hud->appearance().alpha, 0);
    EXPECT_LT(hud->appearance().alpha, 1);
    // Halfway through, the box is still scaled below full size as it grows in.
    EXPECT_LT(hud->boxView()->appearance().transform.m11(), 1);
    advance(HeadsUpView::kAnimationDuration);
    EXPECT_EQ(hud->appearance().alpha, 1);
    // Once fully shown, the HUD takes hit tests over its whole host.
    EXPECT_EQ(host->hitTest(QPointF(10, 10), nullptr), hud); // covers its host

    hud->hide(true);
    EXPECT_FALSE(hud->isShowing());
    // The HUD stays in its host until the hide animation completes.
    EXPECT_EQ(hud->superview(), host);
    advance(kAfterAnimation);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(hud->superview(), nullptr);
    advance(1);
    // The callback does not run again after the HUD has left its host.
    EXPECT_EQ(hidden, 1);
}

TEST_F(HeadsUpViewTest, AShowDuringAHideKeepsItUp) {
    const auto hud = addHud(QStringLiteral("好的"));
    int hidden = 0;
    hud->setRemovesFromSuperviewOnHide(true);
    hud->setHiddenCallback([&] { ++hidden; });
    hud->show(false);
    hud->hide(true);
    advance(HeadsUpView::kAnimationDuration / 2);
    // Showing again in the middle of the hide stops the removal and the callback, and the HUD ends
    // fully opaque.
    hud->show(true);
    advance(1);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(hud->superview(), host);
    EXPECT_EQ(hud->appearance().alpha, 1);
}

TEST_F(HeadsUpViewTest, HideAllHidesAndRemovesOnlyDirectSubviews) {
    const auto first = addHud(QStringLiteral("一"));
    const auto second = addHud(QStringLiteral("二"));
    auto band = View::create(QRectF(0, 0, 300, 50));
    host->addSubview(band);
    const auto nested = HeadsUpView::addedTo(*band);
    for (const auto& hud : {first, second, nested}) {
        hud->show(false);
    }
    // allIn finds only HUDs that are direct subviews, in the order they were added; the one in
    // band is not included.
    EXPECT_EQ(HeadsUpView::allIn(*host), (std::vector<std::shared_ptr<HeadsUpView>>{first, second}));

    // Returns the number of HUDs it hid; the nested one stays in band and keeps showing.
    EXPECT_EQ(HeadsUpView::hideAllIn(*host, true), 2u);
    advance(kAfterAnimation);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(nested->superview(), band);
    EXPECT_TRUE(nested->isShowing());
}

} // namespace heads_up_view_test
