// The personal page against the local service.
#include "tests/accounts/FamilyScreensFixture.h"
#include "kit/KYRequest.h"

#include "accounts/KYInviteController.h"
#include "accounts/KYMeController.h"
#include "accounts/KYSettingController.h"
#include "accounts/KYSpouseAccountController.h"
#include "kit/KYAppEvents.h"
#include "kit/KYTableViewCell.h"
#include "kit/KYUserInfoRequests.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/text/Label.h"

namespace ky_me_controller_test {

using namespace family_screens;
using platform::NavigationController;
using testing_support::waitUntil;

namespace {

// A screen that runs without the system bar.
class OwnBarScreen : public KYViewController {
public:
    // Turning the custom bar on in the constructor is what the bar test depends on: pushing this
    // screen over the page must leave the system bar hidden.
    OwnBarScreen() { setCustomNavigationBar(true); }
};

// Each test signs in, then calls showPage before answered or spouseDetail, because both helpers
// read `page` and expect it to be set.
class KYMeControllerTest : public FamilyScreensFixture {
protected:
    // Keeps the shown page in `page` as well as returning it, so the helpers and the wait lambdas
    // can reach it later.
    std::shared_ptr<KYMeController> showPage() {
        page = show(std::make_shared<KYMeController>());
        return page;
    }
    // The page's model stays null until the home-page answer is applied, so a non-null model means
    // the answer has arrived, and the driver then lays the page out.
    void answered() {
        driver.waitUntilAndLayOut([&] { return page->model() != nullptr; });
    }
    // Reads the detail text of row 0 in section 0, the spouse row. That row must be on screen,
    // because the result of visibleCell is used without a check.
    QString spouseDetail() { return driver.visibleCell(*page->tableView(), {0, 0})->detailTextLabel()->text(); }

    std::shared_ptr<KYMeController> page;
};

} // namespace

// The same page stays open throughout, and the spouse row's detail and destination must follow the
// shared user info as it changes.
TEST_F(KYMeControllerTest, TheSpouseRowTurnsWithTheLinkWithoutReopening) {
    signIn(AccountEndpoints::kMotherPhone);
    showPage();
    answered();
    EXPECT_TRUE(stack->isNavigationBarHidden());
    EXPECT_EQ(page->nameLabel()->text(), KYUserInfo::sharedUserInfo().userName());
    EXPECT_EQ(spouseDetail(), "");
    driver.snapshotPng(QStringLiteral("KYMeController.png"));

    // Unlinked elsewhere: the row invites, and opens the invite screen.
    KYUserInfo::sharedUserInfo().removeSpouseInfo();
    // Removing the spouse from the shared info is enough to change the row's detail, with no new
    // page and no new home-page answer.
    EXPECT_EQ(spouseDetail(), KYMeController::kInviteDetail);
    driver.tapVisibleRow(*page->tableView(), {0, 0});
    driver.advance(kPush);
    EXPECT_TRUE(top<KYInviteController>());
    // An unanimated pop followed by a short advance brings the page back on top before the next
    // tap.
    stack->pop(false);
    driver.advance(0.01);

    // Linked again by the reloaded record: the row opens the spouse page.
    auto reload = KYUserInfoRequests::refreshUserInfo(
        KYUserInfo::sharedUserInfo(), [](const platform::Json&) {}, [](const auto&) {});
    // The refresh answers asynchronously, so the test waits until the reloaded record gives a
    // nonzero spouse id before checking the row again.
    ASSERT_TRUE(waitUntil([] { return KYUserInfo::sharedUserInfo().spouseUserID() != 0; }));
    EXPECT_EQ(spouseDetail(), "");
    driver.tapVisibleRow(*page->tableView(), {0, 0});
    driver.advance(kPush);
    EXPECT_TRUE(top<KYSpouseAccountController>());
}

// The badge is 0 before the answer. After the answer it equals the store's unread count for the
// mother, which must be above 0. Posting messagesRead then clears it at once.
TEST_F(KYMeControllerTest, TheBadgeCountsUnreadMessagesAndClearsWhenTheyAreRead) {
    signIn(AccountEndpoints::kMotherPhone);
    showPage();
    EXPECT_EQ(meBadge(*page), 0u) << "before the answer";
    // The contact button is hidden until an answer arrives.
    EXPECT_TRUE(page->contactService()->isHidden());
    answered();
    EXPECT_EQ(meBadge(*page), quint64(store->messages().unreadCount(idOf(AccountEndpoints::kMotherPhone))));
    EXPECT_GT(meBadge(*page), 0u);
    EXPECT_FALSE(page->contactService()->isHidden());
    KYAppEvents::messagesRead().post({});
    EXPECT_EQ(meBadge(*page), 0u);
}

TEST_F(KYMeControllerTest, AFailedAnswerShowsNoContactButtonAndNoMessage) {
    signIn(AccountEndpoints::kMotherPhone);
    // The two faults run one after another, each on the home-page path and each with a freshly
    // shown page; the recorded requests are cleared between rounds.
    for (const LocalService::Fault fault : {LocalService::Fault::Http500, LocalService::Fault::NotJson}) {
        service.setFault(fault, KYRequest::path(api::myHomePage));
        showPage();
        // The wait is on isQuerying rather than on the model, because a failed answer never sets a
        // model.
        ASSERT_TRUE(waitUntil([&] { return !page->isQuerying(); }));
        driver.window().layoutIfNeededNow();
        // The half-second advance gives a notice time to appear, so the check that none is shown
        // means something.
        driver.advance(0.5);
        EXPECT_FALSE(page->model());
        EXPECT_TRUE(page->contactService()->isHidden());
        EXPECT_FALSE(anyNoticeShown());
        EXPECT_EQ(meBadge(*page), 0u);
        service.clearRequests();
    }
}

TEST_F(KYMeControllerTest, AnOrdinaryScreenShowsTheBarAndOneWithItsOwnKeepsItHidden) {
    signIn(AccountEndpoints::kMotherPhone);
    showPage();
    answered();
    EXPECT_TRUE(stack->isNavigationBarHidden());

    stack->push(std::make_shared<OwnBarScreen>(), false);
    driver.advance(0.01);
    EXPECT_TRUE(stack->isNavigationBarHidden());
    stack->pop(false);
    driver.advance(0.01);
    EXPECT_TRUE(stack->isNavigationBarHidden());

    driver.tap(*page->settingButton());
    driver.advance(kPush);
    ASSERT_TRUE(top<KYSettingController>());
    EXPECT_FALSE(stack->isNavigationBarHidden());
    stack->pop(false);
    driver.advance(0.01);
    EXPECT_TRUE(stack->isNavigationBarHidden());
}

TEST_F(KYMeControllerTest, AnEdgeSwipeGoesBackWithTheBarHidden) {
    signIn(AccountEndpoints::kMotherPhone);
    showPage();
    answered();
    driver.advance(1);
    ASSERT_TRUE(stack->isNavigationBarHidden());
    const double middle = driver.window().bounds().height() / 2;
    // The drag starts 3 points from the left edge at mid-height and ends at 80% of the window
    // width, which counts as a back swipe from the edge.
    driver.drag(QPointF(3, middle), QPointF(driver.window().bounds().width() * 0.8, middle));
    driver.advance(1);
    EXPECT_TRUE(top<RootScreen>());
    // Back on the root, the bar shows again, even though the page had hidden it.
    EXPECT_FALSE(stack->isNavigationBarHidden());
}

TEST_F(KYMeControllerTest, LeavingThePageDestroysIt) {
    signIn(AccountEndpoints::kMotherPhone);
    std::weak_ptr<KYMeController> weak = showPage();
    answered();
    // The fixture's strong reference is dropped first, so the weak pointer can expire only once
    // the stack and window also let go.
    page.reset();
    driver.tap(*top<KYMeController>()->backButton());
    driver.advance(1);
    // Running the main scheduler until it is idle lets deferred releases finish before the weak
    // pointer is checked.
    platform::Scheduler::main().runUntilIdle();
    EXPECT_TRUE(top<RootScreen>());
    EXPECT_TRUE(weak.expired());
}

} // namespace ky_me_controller_test
