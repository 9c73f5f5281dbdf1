/*
 * Drives refresh headers and footers on a ScrollView through UiDriver touches and clock advances,
 * and checks their states, their frames and the content inset they add. CountingHeader records
 * each state change and how often prepare and placeSubviews run. The fixture makes a 375×667
 * scroll view over 2000 points of content and sets it as the driver's root view. Each test builds
 * a component with RefreshComponent::make and attaches it. It then checks that ending, hiding or
 * replacing the component gives the caller's inset back.
 */
#include "platform/toolkit/scroll/RefreshFooter.h"
#include "platform/toolkit/scroll/RefreshHeader.h"

#include "platform/toolkit/core/Window.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace refresh_component_test {

using namespace platform;
using testing_support::UiDriver;
using State = RefreshComponent::State;

namespace {

constexpr double kSettleTime = 2.0;

// A header that counts its hooks.
class CountingHeader : public RefreshHeader {
public:
    int prepared = 0;
    int placed = 0;
    std::vector<State> states;

    // The old state is read before the base class changes it, so setting the same state again
    // records nothing.
    void setState(State state) override {
        const State old = this->state();
        RefreshHeader::setState(state);
        if (state != old) {
            states.push_back(state);
        }
    }

protected:
    void prepare() override {
        RefreshHeader::prepare();
        // The test expects make to have run this exactly once, before the header is attached.
        ++prepared;
    }
    void placeSubviews() override { ++placed; }
};

class RefreshComponentTest : public ::testing::Test {
protected:
    RefreshComponentTest() {
        scroll->setContentSize(QSizeF(375, 2000));
        driver.setRootView(scroll);
    }

    double offsetY() const { return scroll->contentOffset().y(); }

    UiDriver driver;
    std::shared_ptr<ScrollView> scroll = View::create<ScrollView>(QRectF(0, 0, 375, 667));
    std::shared_ptr<int> target = std::make_shared<int>(0);
};

} // namespace

TEST_F(RefreshComponentTest, AHeaderUnderAnInsetArmsPastBothAndKeepsTheInsetItFoundWhenDone) {
    // Content under a 64-point bar, as on a screen in a navigation stack.
    scroll->setContentInset(EdgeInsets{64, 0, 0, 0});
    scroll->setContentOffset(QPointF(0, -64));
    int reloads = 0;
    auto header = RefreshComponent::make<CountingHeader>(target, [&] { ++reloads; });
    EXPECT_EQ(header->prepared, 1);
    scroll->setRefreshHeader(header);
    driver.window().layoutIfNeededNow();
    // The header sits its full default height above the content's origin, as wide as the scroll
    // view.
    EXPECT_EQ(header->frame(), QRectF(0, -RefreshHeader::kDefaultHeight, 375, RefreshHeader::kDefaultHeight));
    EXPECT_GT(header->placed, 0);

    // A pull that shows the header whole beyond the bar, but no further,
    // leaves it idle; further, it arms.
    driver.touchDown(QPointF(187, 200));
    double y = 200;
    // The finger moves 4 points per 16 ms frame until the offset is within 2 points of -64 -
    // kDefaultHeight. At that point the header is wholly in view under the bar, but not pulled
    // beyond it.
    while (offsetY() > -64 - RefreshHeader::kDefaultHeight + 2) {
        y += 4;
        driver.touchMove(QPointF(187, y));
        driver.advance(0.016);
        // Stops a pull that never reaches the threshold from running off the 667-point screen.
        ASSERT_LT(y, 667);
    }
    EXPECT_EQ(header->state(), State::Idle);
    // The pull goes on until the offset passes -64 - kDefaultHeight.
    while (offsetY() >= -64 - RefreshHeader::kDefaultHeight) {
        y += 4;
        driver.touchMove(QPointF(187, y));
        driver.advance(0.016);
    }
    EXPECT_EQ(header->state(), State::Pulling);
    driver.touchUp();
    EXPECT_EQ(header->state(), State::Refreshing);
    // Refreshing adds the header's height to the 64-point inset it found.
    EXPECT_EQ(scroll->contentInset().top, 64 + RefreshHeader::kDefaultHeight);
    EXPECT_EQ(reloads, 1);
    // The scroll view heard of the new inset before it planned its rest: it
    // comes straight back to the header, never past it.
    double furthestUp = offsetY();
    // 120 frames of 16 ms, about 1.9 s, record the largest offset reached while the view settles.
    for (int i = 0; i < 120; ++i) {
        driver.advance(0.016);
        furthestUp = std::max(furthestUp, offsetY());
    }
    EXPECT_EQ(offsetY(), -64 - RefreshHeader::kDefaultHeight);
    EXPECT_EQ(furthestUp, offsetY());

    header->endRefreshing();
    driver.advanceAndLayOut(kSettleTime);
    EXPECT_EQ(scroll->contentInset().top, 64);
    EXPECT_EQ(offsetY(), -64);
    // Idle is not logged first: the header starts in it, and only changes are recorded.
    EXPECT_EQ(header->states, (std::vector<State>{State::Pulling, State::Refreshing, State::Idle}));
    EXPECT_EQ(reloads, 1);
}

TEST_F(RefreshComponentTest, TheRoomTheyTakeIsGivenBackWhenHiddenOrReplaced) {
    scroll->setContentInset(EdgeInsets{20, 0, 10, 0});
    auto footer = RefreshComponent::make<RefreshFooter>(target, [] {});
    scroll->setRefreshFooter(footer);
    // The footer's height goes on top of the caller's 10-point bottom inset.
    EXPECT_EQ(scroll->contentInset().bottom, 10 + RefreshFooter::kDefaultHeight);
    EXPECT_EQ(footer->frame(), QRectF(0, 2000, 375, RefreshFooter::kDefaultHeight));
    footer->setHidden(true);
    EXPECT_EQ(scroll->contentInset().bottom, 10);
    footer->setHidden(false);
    scroll->setContentSize(QSizeF(375, 2500));
    // The footer follows the content, so after the resize it starts at 2500.
    EXPECT_EQ(footer->frame().top(), 2500) << "follows the end of the content";
    // The scroll view narrows: the strips follow.
    scroll->setFrame(QRectF(0, 0, 320, 667));
    EXPECT_EQ(footer->frame().width(), 320);
    scroll->setRefreshFooter(RefreshComponent::make<RefreshFooter>(target, [] {}));
    // Replacing a footer detaches the old one and takes back its room, so only one footer's height
    // stays added.
    EXPECT_EQ(footer->superview(), nullptr);
    EXPECT_EQ(scroll->contentInset().bottom, 10 + RefreshFooter::kDefaultHeight) << "the new one's room only";
    scroll->setRefreshFooter(nullptr);
    EXPECT_EQ(scroll->contentInset().bottom, 10);

    auto header = RefreshComponent::make<RefreshHeader>(target, [] {});
    scroll->setRefreshHeader(header);
    header->beginRefreshing();
    EXPECT_EQ(scroll->contentInset().top, 20 + RefreshHeader::kDefaultHeight);
    header->setHidden(true);
    // Hiding a refreshing header returns it to Idle and gives back its top inset.
    EXPECT_EQ(header->state(), State::Idle);
    EXPECT_EQ(scroll->contentInset().top, 20);
    header->setHidden(false);
    header->beginRefreshing();
    // Removing a header while it refreshes still leaves both insets exactly as the caller set
    // them.
    scroll->setRefreshHeader(nullptr);
    EXPECT_EQ(scroll->contentInset().top, 20);
    EXPECT_EQ(scroll->contentInset(), (EdgeInsets{20, 0, 10, 0}));
}

TEST_F(RefreshComponentTest, ARefreshingBegunFromCodeThatEndsBeforeTheHeaderIsInViewComesBackToTheContent) {
    // Begun from code, the header scrolls the list up to itself; a quick
    // answer ends the refreshing before that scroll has got there.
    struct Case {
        const char* what;
        double scrolledTo;
        double endsAfter;
        bool inWindow;
    };
    // Cases vary the starting offset, how long after beginRefreshing the refresh ends, and whether
    // the list is in the window.
    const Case cases[] = {
        {"at the top, ended before the first frame", -64, 0, true},
        {"at the top, ended midway", -64, 0.1, true},
        {"scrolled down, ended midway", 600, 0.1, true},
        {"scrolled down, ended with the header in view", 600, 1.0, true},
        {"out of the window, ended before the first frame", 600, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = View::create<ScrollView>(QRectF(0, 0, 375, 667));
        list->setContentSize(QSizeF(375, 2000));
        list->setContentInset(EdgeInsets{64, 0, 0, 0});
        list->setContentOffset(QPointF(0, c.scrolledTo));
        // With a plain View as root, the list is outside the window.
        driver.setRootView(c.inWindow ? list : View::create<View>(QRectF(0, 0, 375, 667)));
        auto header = RefreshComponent::make<RefreshHeader>(target, [] {});
        list->setRefreshHeader(header);
        header->beginRefreshing();
        // Whatever the starting offset, beginRefreshing plans a rest with the header in view under
        // the 64-point bar.
        EXPECT_EQ(list->restingContentOffset().y(), -64 - RefreshHeader::kDefaultHeight);
        // A zero endsAfter ends the refresh before any frame runs.
        if (c.endsAfter > 0) {
            driver.advance(c.endsAfter);
        }
        header->endRefreshing();
        driver.advanceAndLayOut(kSettleTime);
        // Ending gives back the header's inset and settles at -64, with the content's top under
        // the bar.
        EXPECT_EQ(list->contentInset().top, 64);
        EXPECT_EQ(list->contentOffset().y(), -64) << "the content right under the bar, the header out of view";
    }
}

} // namespace refresh_component_test
