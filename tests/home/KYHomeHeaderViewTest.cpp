/*
 * Tests the home screen header in two layouts: one panel for a user without a spouse, or two
 * overlapping panels where the back one shows only a kStrip-wide strip. The fixture builds the
 * header from figure models, records which avatar button fires, and mounts the header under the
 * UiDriver's root view. Tests drive swipes and taps, then advance the driver's clock by kSlideTime
 * so each slide ends before frames, touch flags, corner radii and label alphas are checked. Each
 * test signs in before show(), because the user's role decides titles and borders, and TearDown
 * clears that sign-in.
 */
#include "home/KYHomeHeaderView.h"

#include "kit/UIColorKYAdditions.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/text/Label.h"
#include "tests/home/HomeViewsFixture.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

namespace ky_home_header_view_test {

using namespace platform;
using home_views::Pictures;
using testing_support::UiDriver;

namespace {

constexpr double kWidth = 375; // the app's screen
// Width of the back panel's visible strip; the front panel is kWidth - kStrip = 306 wide, so front
// plus strip fill the 375 screen.
constexpr double kStrip = 69;
constexpr double kHeaderTop = 64;  // below the navigation bar
constexpr double kSlideTime = 0.3; // a slide of the panels runs to its end
// Avatar border colours; which one the user's own avatar gets depends on the role passed to
// signInAsReader.
constexpr quint32 kBlue = 0x68C2EC;
constexpr quint32 kPink = 0xFFA9A9;

// The three JSON keys are what initWithJSON reads into the figures; figures(45, 3, 2) shows up in
// the labels as 45 minutes, 3 times and 2 unfinished.
std::shared_ptr<KYHomeHeaderModel> figures(quint64 minutes, quint64 times, quint64 unfinished) {
    auto model = std::make_shared<KYHomeHeaderModel>();
    model->initWithJSON(platform::Json::object(
        {{"consumed_minutes", minutes}, {"accompany_times", times}, {"pending_tasks_count", unfinished}}));
    return model;
}

class KYHomeHeaderViewTest : public ::testing::Test {
protected:
    // Every test signs in with its own gender and spouse flag, so the signed-in state is reset
    // after each one.
    void TearDown() override { testing_support::resetSignedInApp(); }

    // Builds the header as the home screen does after an answer, in a
    // window below where the navigation bar would be.
    void show(bool withSpouse) {
        // 187 is the panel height that expectUserInFront checks; the single panel is stretched by
        // its figures to 291, as the first test checks.
        const double height = withSpouse ? 187 : 291;
        // This origin is temporary: the frame is moved down by kHeaderTop before the header joins
        // the root view.
        header = View::create<KYHomeHeaderView>(QRectF(0, 0, kWidth, height));
        auto mine = figures(45, 3, 2);
        mine->setAvatar(QUrl(pictures.address("me")));
        header->setHeaderSelfModel(mine);
        // Each button appends its own tag, so tests can check both which avatar fired and in what
        // order.
        header->selfInfoView()->avatarButton()->addTarget(noOwner, ControlEvent::TouchUpInside,
                                                          [this](Control&) { avatarTaps.push_back("mine"); });
        if (withSpouse) {
            auto mate = figures(120, 10, 0);
            mate->setAvatar(QUrl(pictures.address("mate")));
            header->setHeaderPartModel(mate);
            header->partInfoView()->avatarButton()->addTarget(noOwner, ControlEvent::TouchUpInside,
                                                              [this](Control&) { avatarTaps.push_back("mate"); });
        }
        auto root = View::create();
        root->setBackgroundColor(UIColorKYAdditions::colorWithHex(0xF3F3F3));
        header->setFrame(QRectF(0, kHeaderTop, kWidth, height));
        root->addSubview(header);
        // Setting the root view last means driver.frameOf and tapAt work in window coordinates,
        // with the header already in place.
        driver.setRootView(root);
    }

    // Waits for both avatars.
    bool avatarsArrived() {
        // The placeholder image means a picture has not loaded yet. A missing block, such as
        // partInfoView without a spouse, is skipped by the null check. The result is whatever
        // waitUntilWithBackground reports.
        return testing_support::waitUntilWithBackground([&] {
            for (const auto& block : {header->selfInfoView(), header->partInfoView()}) {
                if (block
                    && block->avatarButton()->imageForState(ControlState::Normal)
                           == Image::named("image_user_avatar")) {
                    return false;
                }
            }
            return true;
        });
    }

    // The header sits at x 0, so only y needs the kHeaderTop offset to become a window point.
    QPointF inHeader(double x, double y) const { return QPointF(x, kHeaderTop + y); }
    void swipe(bool toTheLeft) {
        // y 120 lies inside both the 187 and 291 heights. A left swipe runs from x 250 to x 30,
        // and a right swipe the reverse.
        const double y = 120;
        driver.swipe(inHeader(toTheLeft ? 250 : 30, y), inHeader(toTheLeft ? 30 : 250, y));
    }
    static bool takesTouches(const KYHomeHeaderInfoView& block) {
        // avatarButton() is called through a non-const reference. Whether the button takes touches
        // tells which panel is in front.
        return const_cast<KYHomeHeaderInfoView&>(block).avatarButton()->isUserInteractionEnabled();
    }

    // The user's panel in front, as after building.
    void expectUserInFront() {
        // Front panel at x 0 and 306 wide; the back panel starts at 306, so only its first 69
        // points are visible.
        EXPECT_EQ(header->selfView()->frame(), QRectF(0, 0, kWidth - kStrip, 187));
        EXPECT_EQ(header->parterView()->frame().x(), kWidth - kStrip);
        EXPECT_TRUE(takesTouches(*header->selfInfoView()));
        EXPECT_FALSE(takesTouches(*header->partInfoView()));
        EXPECT_EQ(header->selfInfoView()->avatarButton()->cornerRadius(), 30);
        EXPECT_EQ(header->partInfoView()->avatarButton()->cornerRadius(), 25);
        // The back avatar is 50 wide with radius 25, half its side, and sits 5 points left of its
        // panel. The front avatar's radius of 30 matches the 60-wide button checked in
        // expectSpouseInFront.
        EXPECT_EQ(header->partInfoView()->avatarButton()->frame(), QRectF(-5, 0, 50, 50));
        EXPECT_EQ(header->titleLabel2()->alpha(), 0);
        EXPECT_EQ(header->selfInfoView()->timeLabel()->alpha(), 1);
        EXPECT_EQ(header->partInfoView()->timeLabel()->alpha(), 0);
    }
    // The spouse's panel in front: only the user's strip is left, at the left edge.
    void expectSpouseInFront() {
        // x = 138 - 375 = -237 with width 306, so the panel's right edge is at 69 and only the
        // user's strip remains visible.
        EXPECT_EQ(header->selfView()->frame(), QRectF(138 - kWidth, 0, kWidth - kStrip, 187));
        // Checked in window coordinates: the visible part of the user's panel is the 69 by 187
        // strip at the header's top.
        EXPECT_EQ(driver.frameOf(*header->selfView()).intersected(driver.frameOf(*header)),
                  QRectF(0, kHeaderTop, kStrip, 187));
        EXPECT_EQ(header->parterView()->frame(), QRectF(kStrip, 0, kWidth - kStrip, 187));
        // x 375 - 138 = 237 inside a panel at -237 puts the user's info at header x 0, as wide as
        // the strip.
        EXPECT_EQ(header->selfInfoView()->frame(), QRectF(kWidth - 138, 50, 69, 110));
        // (69 - 49) / 2 = 10 centres the shrunken avatar in the strip; its radius of 24.5 is half
        // of 49.
        EXPECT_EQ(header->selfInfoView()->avatarButton()->frame(), QRectF(10, 0, 49, 49));
        EXPECT_EQ(header->selfInfoView()->unfinishLabel()->frame(), KYHomeHeaderInfoView::figureFrame(0, 64, 69));
        // (375 - 69 - 225) / 2 = 40.5 centres the 225-wide block in the 306-wide front panel.
        EXPECT_EQ(header->partInfoView()->frame(), QRectF((kWidth - kStrip - 225) / 2, 50, 225, 100));
        // (225 - 60) / 2 = 82.5 centres the 60-wide front avatar in its block.
        EXPECT_EQ(header->partInfoView()->avatarButton()->frame(), QRectF(82.5, 0, 60, 60));
        EXPECT_FALSE(takesTouches(*header->selfInfoView()));
        EXPECT_TRUE(takesTouches(*header->partInfoView()));
        EXPECT_EQ(header->selfInfoView()->avatarButton()->cornerRadius(), 24.5);
        EXPECT_EQ(header->partInfoView()->avatarButton()->cornerRadius(), 30);
        EXPECT_EQ(header->titleLabel2()->alpha(), 1);
        EXPECT_EQ(header->target2()->alpha(), 1);
        EXPECT_EQ(header->selfInfoView()->timeLabel()->alpha(), 0);
        EXPECT_EQ(header->selfInfoView()->timesLabel()->alpha(), 0);
        EXPECT_EQ(header->partInfoView()->timeLabel()->alpha(), 1);
    }

    Pictures pictures;
    UiDriver driver;
    std::shared_ptr<KYHomeHeaderView> header;
    std::vector<QString> avatarTaps;
};

TEST_F(KYHomeHeaderViewTest, WithoutASpouseOnePanelFillsTheHeaderAndNothingSlides) {
    home_views::signInAsReader("male", false);
    show(false);
    EXPECT_EQ(header->selfView()->frame(), QRectF(0, 0, kWidth, 291)) << "stretched by the figures";
    EXPECT_FALSE(header->parterView());
    EXPECT_FALSE(header->partInfoView());
    EXPECT_FALSE(header->line());
    EXPECT_EQ(header->selfInfoView()->frame(), QRectF((kWidth - 225) / 2, 50, 225, 100));
    EXPECT_EQ(header->titleLabel()->text(), "爸爸本周亲子陪伴");
    // Clipping keeps the stretched content inside the header's bounds.
    EXPECT_TRUE(header->clipsToBounds());

    // With no second panel, swipes either way and a tap near the left edge must leave every frame
    // and flag as built.
    swipe(true);
    driver.advance(kSlideTime);
    swipe(false);
    driver.advance(kSlideTime);
    driver.tapAt(inHeader(30, 120));
    driver.advance(kSlideTime);
    EXPECT_EQ(header->selfView()->frame(), QRectF(0, 0, kWidth, 291));
    EXPECT_EQ(header->selfInfoView()->frame(), QRectF((kWidth - 225) / 2, 50, 225, 100));
    EXPECT_TRUE(takesTouches(*header->selfInfoView()));
    EXPECT_EQ(header->selfInfoView()->timeLabel()->alpha(), 1);

    // The lone avatar stays tappable throughout, so exactly one "mine" tap is recorded.
    driver.tap(*header->selfInfoView()->avatarButton());
    EXPECT_EQ(avatarTaps, std::vector<QString>{"mine"});
    // The snapshot waits for the picture so it does not show the placeholder.
    ASSERT_TRUE(avatarsArrived());
    driver.snapshotPng(QStringLiteral("KYHomeHeaderView-single.png"));
}

TEST_F(KYHomeHeaderViewTest, TheFiguresReadAsTheModelGivesThem) {
    home_views::signInAsReader("female", true);
    show(true);
    const auto& mine = *header->selfInfoView();
    // With a spouse, the user's block centres in 306 points: (375 - 69 - 225) / 2 = 40.5.
    EXPECT_EQ(mine.frame(), QRectF((kWidth - kStrip - 225) / 2, 50, 225, 100));
    EXPECT_EQ(const_cast<KYHomeHeaderInfoView&>(mine).timeLabel()->text(), "时间\n45分钟");
    EXPECT_EQ(header->selfInfoView()->timesLabel()->text(), "次数\n3次");
    EXPECT_EQ(header->selfInfoView()->unfinishLabel()->text(), "未完成\n2个");
    EXPECT_EQ(header->partInfoView()->unfinishLabel()->text(), "未完成\n0个");
    EXPECT_EQ(header->partInfoView()->timeLabel()->text(), "时间\n120分钟");

    // The caption grey, the value dark, on two centred lines 3 apart.
    const auto& unfinished = header->selfInfoView()->unfinishLabel();
    // The grey run covers only the caption characters. The dark run starts at the newline: index 3
    // after the three-character caption here, and index 2 for the two-character time caption.
    const AttributedString text = unfinished->attributedText();
    EXPECT_EQ(unfinished->numberOfLines(), 2);
    EXPECT_EQ(text.attributesAt(0).foregroundColor, UIColorKYAdditions::colorWithHex(0x818181));
    EXPECT_EQ(text.attributesAt(2).foregroundColor, UIColorKYAdditions::colorWithHex(0x818181));
    EXPECT_EQ(text.attributesAt(3).foregroundColor, UIColorKYAdditions::colorWithHex(0x323332));
    EXPECT_EQ(text.attributesAt(4).foregroundColor, UIColorKYAdditions::colorWithHex(0x323332));
    EXPECT_EQ(text.attributesAt(0).font, Font::system(15));
    EXPECT_EQ(text.attributesAt(4).paragraph->lineSpacing, 3);
    const auto& time = header->selfInfoView()->timeLabel();
    EXPECT_EQ(time->attributedText().attributesAt(1).foregroundColor, UIColorKYAdditions::colorWithHex(0x818181));
    EXPECT_EQ(time->attributedText().attributesAt(2).foregroundColor, UIColorKYAdditions::colorWithHex(0x323332));

    // Side by side under the avatar, each box centred 15 below it, and
    // tall enough for both lines.
    const std::shared_ptr<Label> labels[] = {header->selfInfoView()->timeLabel(), header->selfInfoView()->timesLabel(),
                                             header->selfInfoView()->unfinishLabel()};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Three 75-wide boxes at x 0, 75 and 150 fill the 225-wide block exactly.
        EXPECT_EQ(labels[i]->frame().x(), 75 * i);
        EXPECT_EQ(labels[i]->frame().width(), 75);
        EXPECT_DOUBLE_EQ(labels[i]->frame().center().y(), 75 + 20);
        // textRectForBounds with 2 lines must be taller than two 15-point lines, so neither line
        // is cut off.
        EXPECT_GT(labels[i]->textRectForBounds(labels[i]->bounds(), 2).height(), 2 * 15) << "both lines show";
    }
    // The dividers stand in the boxes' middles at their right edges.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(labels[i]->subviews().size(), 1u);
        const QRectF divider =
            labels[i]->subviews()[0]->convertRectTo(labels[i]->subviews()[0]->bounds(), header->selfInfoView().get());
        // x 75i + 74.5 with width 0.5 puts each divider's right edge on its box's right edge; the
        // box's y 87.5 sits inside the label.
        EXPECT_EQ(divider, QRectF(75 * i + 74.5, 75 + 12.5, 0.5, 10));
    }
    // The last box has no box to its right, so it has no divider.
    EXPECT_TRUE(labels[2]->subviews().empty());

    // A task recorded as done lowers the count in place.
    header->headerSelfModel()->setUnfinished(1);
    // Passing the same model again refreshes the labels in place, and the panel frame stays where
    // it was.
    header->setHeaderSelfModel(header->headerSelfModel());
    EXPECT_EQ(header->selfInfoView()->unfinishLabel()->text(), "未完成\n1个");
    EXPECT_EQ(header->selfView()->frame(), QRectF(0, 0, kWidth - kStrip, 187));
}

TEST_F(KYHomeHeaderViewTest, TitlesAndBordersFollowTheUsersRole) {
    struct Case {
        const char* name;
        std::optional<QString> gender;
        QString ownTitle;
        quint32 ownBorder;
        QString spouseTitle;
        quint32 spouseBorder;
    };
    const Case cases[] = {
        {"a mother", "female", "妈妈本周亲子陪伴", kPink, "爸爸本周亲子陪伴", kBlue},
        {"a father", "male", "爸爸本周亲子陪伴", kBlue, "妈妈本周亲子陪伴", kPink},
        {"no role given", std::nullopt, "爸爸本周亲子陪伴", kPink, "妈妈本周亲子陪伴", kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case signs in again and calls show(), which replaces the header; TearDown runs only
        // once, after all three cases.
        home_views::signInAsReader(c.gender, true);
        show(true);
        EXPECT_EQ(header->titleLabel()->text(), c.ownTitle);
        EXPECT_EQ(header->titleLabel2()->text(), c.spouseTitle);
        EXPECT_EQ(header->selfInfoView()->avatarButton()->borderColor(), UIColorKYAdditions::colorWithHex(c.ownBorder));
        EXPECT_EQ(header->partInfoView()->avatarButton()->borderColor(),
                  UIColorKYAdditions::colorWithHex(c.spouseBorder));
        EXPECT_EQ(header->selfInfoView()->avatarButton()->borderWidth(), 1);
    }
}

TEST_F(KYHomeHeaderViewTest, TwoPanelsOverlapAndASwipeOrATapOnTheStripSlidesTheOtherToTheFront) {
    home_views::signInAsReader("male", true);
    show(true);
    EXPECT_EQ(header->parterView()->frame(), QRectF(kWidth - kStrip, 0, kWidth - kStrip, 187));
    // A 2-point line along the bottom of the front panel, at 185 of 187.
    EXPECT_EQ(header->line()->frame(), QRectF(0, 185, kWidth - kStrip, 2));
    EXPECT_EQ(header->partInfoView()->frame(), QRectF(0, 50, 69, 100));
    EXPECT_EQ(header->partInfoView()->unfinishLabel()->frame(), KYHomeHeaderInfoView::figureFrame(-5, 65, 50));
    // Exactly two subviews, with the user's panel last, so it is drawn over the spouse's.
    ASSERT_EQ(header->subviews().size(), 2u);
    EXPECT_EQ(header->subviews()[1], header->selfView()) << "the user's panel lies above";
    expectUserInFront();
    ASSERT_TRUE(avatarsArrived());
    driver.snapshotPng(QStringLiteral("KYHomeHeaderView-mine.png"));

    // A left swipe on the user's panel: the flags change when the slide ends.
    swipe(true);
    // At 0.1 seconds the slide is still running, so the touch flags must still match the starting
    // state.
    driver.advance(0.1);
    EXPECT_TRUE(takesTouches(*header->selfInfoView())) << "mid-slide the flags are as they were";
    EXPECT_TRUE(Animator::isAnimating(*header->selfView()));
    driver.advance(kSlideTime);
    expectSpouseInFront();
    driver.snapshotPng(QStringLiteral("KYHomeHeaderView-spouse.png"));

    // Another left swipe, on the spouse's panel now, and a tap on it: nothing moves.
    swipe(true);
    driver.advance(kSlideTime);
    driver.tapAt(inHeader(200, 160));
    driver.advance(kSlideTime);
    expectSpouseInFront();

    // A task recorded as done meanwhile: new figures, the spouse's panel still in front.
    header->headerSelfModel()->setUnfinished(1);
    header->setHeaderSelfModel(header->headerSelfModel());
    expectSpouseInFront();
    EXPECT_EQ(header->selfInfoView()->unfinishLabel()->text(), "未完成\n1个");

    // A tap on the user's strip slides the user's panel back.
    driver.tapAt(inHeader(35, 170));
    driver.advance(kSlideTime);
    expectUserInFront();

    // And a right swipe does the same from the spouse's side.
    swipe(true);
    driver.advance(kSlideTime);
    expectSpouseInFront();
    swipe(false);
    driver.advance(kSlideTime);
    expectUserInFront();
    // No swipe or strip tap reaches an avatar's tap handler.
    EXPECT_TRUE(avatarTaps.empty());
}

TEST_F(KYHomeHeaderViewTest, TheFrontAvatarIsTheOwnersAndTheBackAvatarCountsAsItsPanel) {
    home_views::signInAsReader("female", true);
    show(true);
    // The spouse's avatar peeks out from under the user's panel.
    const QRectF peeking = driver.frameOf(*header->partInfoView()->avatarButton());
    // The back panel starts at 306 and the avatar at -5 inside it, giving window x 301 and y 64 +
    // 50.
    EXPECT_EQ(peeking, QRectF(kWidth - kStrip - 5, kHeaderTop + 50, 50, 50));
    // The tap lands on the visible part of the back avatar; it slides the panel instead of firing
    // the avatar's handler.
    driver.tapAt(QPointF(peeking.right() - 10, peeking.center().y()));
    EXPECT_TRUE(avatarTaps.empty()) << "the back avatar is part of its panel";
    driver.advance(kSlideTime);
    expectSpouseInFront();

    // Now in front, the spouse's avatar takes touches and records "mate".
    driver.tap(*header->partInfoView()->avatarButton());
    EXPECT_EQ(avatarTaps, std::vector<QString>{"mate"});
    driver.advance(kSlideTime);
    expectSpouseInFront();

    // The user's avatar in the strip takes no touches: its panel slides back.
    driver.tap(*header->selfInfoView()->avatarButton());
    driver.advance(kSlideTime);
    expectUserInFront();
    driver.tap(*header->selfInfoView()->avatarButton());
    EXPECT_EQ(avatarTaps, (std::vector<QString>{"mate", "mine"}));
}

TEST_F(KYHomeHeaderViewTest, AvatarsShowTheirPicturesAndKeepThePlaceholderWhenOneFails) {
    // The current user's stored picture differs from the one the figures came with.
    home_views::signInAsReader("male", true, pictures.address("mate"));
    show(true);
    const auto& mine = header->selfInfoView()->avatarButton();
    const auto& mate = header->partInfoView()->avatarButton();
    EXPECT_EQ(mine->imageView()->contentMode(), ContentMode::ScaleAspectFill);
    EXPECT_TRUE(mine->clipsToBounds());
    EXPECT_EQ(mine->backgroundColor(), UIColorKYAdditions::colorWithHex(0xDCDCDC));
    ASSERT_TRUE(avatarsArrived());
    // The figures' picture wins at first; the two sizes tell the pictures apart.
    EXPECT_EQ(mine->imageForState(ControlState::Normal).bitmap().size(), QSize(120, 120));
    EXPECT_EQ(mate->imageForState(ControlState::Normal).bitmap().size(), QSize(120, 160));
    // Layout must run before the image view's frame is final enough to compare with the button
    // bounds.
    driver.window().layoutIfNeededNow();
    EXPECT_EQ(mine->imageView()->frame(), mine->bounds()) << "the picture fills the circle";

    // A picture that fails keeps the placeholder.
    auto broken = figures(0, 0, 0);
    broken->setAvatar(QUrl(pictures.address("broken")));
    // The placeholder is set at once when the model is replaced, before the failed load finishes.
    header->setHeaderPartModel(broken);
    EXPECT_TRUE(mate->imageForState(ControlState::Normal) == Image::named("image_user_avatar"));
    // Once no requests are in flight, the failed load has finished, and the placeholder must still
    // be there.
    EXPECT_TRUE(testing_support::waitUntilWithBackground([] { return ImageLoader::shared().requestsInFlight() == 0; }));
    EXPECT_TRUE(mate->imageForState(ControlState::Normal) == Image::named("image_user_avatar"));

    // The user's own picture again, from the current user.
    header->updateMyAvatar();
    EXPECT_TRUE(testing_support::waitUntilWithBackground(
        [&] { return mine->imageForState(ControlState::Normal).bitmap().size() == QSize(120, 160); }));
}

} // namespace

} // namespace ky_home_header_view_test
