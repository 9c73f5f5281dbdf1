// The family link walked as the parents would, against the local service:
// from the home's "me" button through the personal page, unlinking, a
// link request by phone number, the message centre and the answer.
#include "accounts/KYAccountRelateApplyController.h"
#include "accounts/KYAccountRelateController.h"
#include "accounts/KYAuthManager.h"
#include "accounts/KYInviteController.h"
#include "accounts/KYMeController.h"
#include "accounts/KYMessageCenterController.h"
#include "accounts/KYSpouseAccountController.h"
#include "api/KYEndpoints.h"
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "kit/KYRequest.h"
#include "kit/KYTableViewCell.h"
#include "kit/KYUserInfo.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeController.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "shell/KYTabBarController.h"
#include "tests/accounts/FamilyScreensFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"
#include "controls/KYAlertController.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/services/ShareClient.h"
#include "platform/testing/RecordingShareClient.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/scroll/TableView.h"
#include "platform/toolkit/text/Label.h"

#include <gtest/gtest.h>

namespace family_link_walk_test {

using platform::NavigationController;
using testing_support::waitUntil;

namespace {

using family_screens::kPush;

// Fixture for the family walk: it adds a tab-bar container as the signed-in root and clears the
// home cache around each test, so one test's cached home never reaches the next.
class FamilyLinkWalkTest : public family_screens::FamilyScreensFixture {
protected:
    void SetUp() override {
        FamilyScreensFixture::SetUp();
        KYHomeCache::removeOnSignOut();
        KYHomeCache::remove();
    }
    void TearDown() override {
        FamilyScreensFixture::TearDown();
        // The base teardown runs first; the cache is removed after it so that nothing written
        // while the screens were released is left for the next test.
        KYHomeCache::remove();
    }
    // Also drops the container that signInAs built, so it is released together with the screens
    // the base fixture releases.
    void releaseScreens() override {
        FamilyScreensFixture::releaseScreens();
        container.reset();
    }

    // Signs the parent in and shows the signed-in root with its home.
    void signInAs(const QString& phone) {
        // A blank root goes in first and queued work is run to idle, so the previous parent's tab
        // bar and its pending work are gone before the local sign-out and the new sign-in.
        driver.window().setRootViewController(std::make_shared<platform::ViewController>());
        platform::Scheduler::main().runUntilIdle();
        testing_support::signOutLocally();
        KYHomeCache::remove();
        // The sign-in reply has to be a JSON object. The container is built only after this and
        // setFromAuth, so the home it shows loads with this parent signed in.
        ASSERT_TRUE(testing_support::signInByPhone(service, *accounts, phone).isObject());
        KYAuthManager::setFromAuth();
        container = std::make_shared<KYTabBarController>();
        driver.window().setRootViewController(container);
        driver.window().layoutIfNeededNow();
        // Each sign-in makes a new container, so the navigation stack is taken again here and the
        // previous one is never reused.
        stack = container->navigation();
        ASSERT_TRUE(stack);
        const auto home = std::dynamic_pointer_cast<KYHomeController>(stack->topViewController());
        ASSERT_TRUE(home);
        // Nothing is tapped until the home has finished loading; the Me button is not pressed
        // mid-load.
        ASSERT_TRUE(waitUntil([&] { return !home->loading(); }));
        layOutAndTick();
    }
    // Lays the window out, then lets a frame's worth of time pass.
    void layOutAndTick() {
        driver.window().layoutIfNeededNow();
        driver.advance(0.01);
    }
    // Opens the Me screen from the home's right bar button and waits for its query to finish. It
    // uses EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions that return
    // void. It returns null on failure, so each caller asserts on the result.
    std::shared_ptr<KYMeController> openMe() {
        const auto home = top<KYHomeController>();
        EXPECT_TRUE(home);
        driver.tap(*home->rightBarButton());
        driver.advance(kPush);
        const auto me = top<KYMeController>();
        EXPECT_TRUE(me);
        // With no Me screen on top there is nothing to wait for, and the null pointer is never
        // dereferenced.
        if (me) {
            EXPECT_TRUE(waitUntil([&] { return !me->isQuerying(); }));
            layOutAndTick();
        }
        return me;
    }
    // Taps a row on screen and lets the screen it opens come in.
    void openRow(platform::TableView& table, const platform::IndexPath& path) {
        driver.tapVisibleRow(table, path);
        driver.advance(kPush);
        layOutAndTick();
    }

    // The shared pointer to the signed-in root, so releaseScreens can drop it.
    std::shared_ptr<KYTabBarController> container;
};

} // namespace

// The four sign-ins alternate father, mother, father, mother against one service, so each part
// reads what the one before it left behind.
TEST_F(FamilyLinkWalkTest, TheParentsUnlinkAndLinkAgainByARequest) {
    // The father reads his messages, then unlinks from the spouse page.
    signInAs(AccountEndpoints::kFatherPhone);
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-01-home-father.png"));
    auto me = openMe();
    ASSERT_TRUE(me);
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-02-me-father.png"));
    // Row {1, 0} of the Me table opens the message centre. Reading it here is what takes the badge
    // to zero in the check after the pop.
    openRow(*me->tableView(), {1, 0});
    auto centre = top<KYMessageCenterController>();
    ASSERT_TRUE(centre);
    ASSERT_TRUE(waitUntil([&] { return !centre->isLoading(); }));
    layOutAndTick();
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-03-messages-father.png"));
    // The pop is not animated, so no transition time has to pass before the Me screen is checked.
    stack->pop(false);
    layOutAndTick();
    EXPECT_EQ(meBadge(*me), 0u);

    // While the father is linked, row {0, 0} opens the spouse page.
    openRow(*me->tableView(), {0, 0});
    const auto spousePage = top<KYSpouseAccountController>();
    ASSERT_TRUE(spousePage);
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-04-spouse-page.png"));
    const auto unlink = driver.buttonTitled(KYSpouseAccountController::kUnlinkTitle);
    ASSERT_TRUE(unlink);
    driver.tap(*unlink);
    driver.advance(0.5);
    ASSERT_TRUE(alert());
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-05-unlink-confirm.png"));
    // Choosing keep first proves that the alert alone sends no divorce request; only the second
    // round confirms.
    driver.tap(*driver.buttonTitled(KYSpouseAccountController::kKeepTitle));
    driver.advance(1);
    EXPECT_TRUE(service.requestsTo(KYRequest::path(api::divorce)).empty()) << "keeping the link sends nothing";
    driver.tap(*unlink);
    driver.advance(0.5);
    driver.tap(*driver.buttonTitled(KYSpouseAccountController::kConfirmTitle));
    driver.advance(1);
    // The unlink counts as done only once the shared user info has cleared the spouse id.
    ASSERT_TRUE(waitUntil([] { return KYUserInfo::sharedUserInfo().spouseUserID() == 0; }));
    layOutAndTick();
    EXPECT_TRUE(driver.noticeShown(KYSpouseAccountController::kUnlinkedNotice));
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-06-unlinked.png"));
    // Three seconds let the notice pass and the spouse page close; the same Me instance is
    // expected back on top.
    driver.advance(3);
    ASSERT_EQ(top<KYMeController>(), me);
    EXPECT_EQ(driver.visibleCell(*me->tableView(), {0, 0})->detailTextLabel()->text(), KYMeController::kInviteDetail);
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-07-me-unlinked.png"));

    // The mother sends a request to the father's number.
    signInAs(AccountEndpoints::kMotherPhone);
    me = openMe();
    ASSERT_TRUE(me);
    // The mother's row shows the invite detail too, because the unlink done as the father holds
    // for her on the service.
    EXPECT_EQ(driver.visibleCell(*me->tableView(), {0, 0})->detailTextLabel()->text(), KYMeController::kInviteDetail);
    // With no spouse, the same row opens the invite screen instead of a spouse page.
    openRow(*me->tableView(), {0, 0});
    const auto invite = top<KYInviteController>();
    ASSERT_TRUE(invite);
    ASSERT_TRUE(waitUntil([&] { return invite->model() != nullptr; }));
    layOutAndTick();
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-08-invite.png"));
    openRow(*invite->tableView(), {1, 0});
    const auto relate = top<KYAccountRelateController>();
    ASSERT_TRUE(relate);
    // The relate screen's focus delay passes before the number is set in its text field.
    driver.advance(KYAccountRelateController::kFocusDelay);
    relate->accountRelateView()->textField()->setText(AccountEndpoints::kFatherPhone);
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-09-relate.png"));
    driver.tap(*relate->accountRelateView()->button());
    ASSERT_TRUE(waitUntil([&] { return relate->isSent(); }));
    // After the send, the slide-out is waited out with 10 ms to spare, and the relate view is
    // expected to be off its superview.
    driver.advance(KYAccountRelateController::kSlideDuration + 0.01);
    EXPECT_FALSE(relate->accountRelateView()->superview());
    layOutAndTick();
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-10-relate-sent.png"));
    stack->pop(false);
    layOutAndTick();
    // Back on the invite screen, row {1, 0} now shows the pending detail.
    EXPECT_EQ(driver.visibleCell(*invite->tableView(), {1, 0})->detailTextLabel()->text(),
              KYInviteController::kPendingDetail);
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-11-invite-pending.png"));

    // The father finds it in the message centre and accepts.
    signInAs(AccountEndpoints::kFatherPhone);
    me = openMe();
    ASSERT_TRUE(me);
    // One unread message for the father: the mother's request.
    EXPECT_EQ(meBadge(*me), 1u);
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-12-me-badge.png"));
    openRow(*me->tableView(), {1, 0});
    centre = top<KYMessageCenterController>();
    ASSERT_TRUE(centre);
    ASSERT_TRUE(waitUntil([&] { return !centre->isLoading(); }));
    layOutAndTick();
    ASSERT_FALSE(centre->messages().empty());
    // The request is expected as the first message, with the fixed title.
    EXPECT_EQ(centre->messages().front()->title(), "账号关联申请");
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-13-messages-request.png"));
    openRow(*centre->tableView(), {0, 0});
    const auto apply = top<KYAccountRelateApplyController>();
    ASSERT_TRUE(apply);
    ASSERT_TRUE(waitUntil([&] { return apply->applyView() != nullptr; }));
    layOutAndTick();
    EXPECT_TRUE(apply->applyView()->tipsLabel()->text().startsWith("老公，")) << "the mother sent it";
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-14-request-card.png"));
    driver.tap(*apply->applyView()->acceptButton());
    // Acceptance is checked in two ways: the notice is shown, and the father's spouse id becomes
    // the mother's account id.
    ASSERT_TRUE(waitUntil([&] { return driver.noticeShown(KYAccountRelateApplyController::kAcceptedNotice); }));
    ASSERT_TRUE(
        waitUntil([&] { return KYUserInfo::sharedUserInfo().spouseUserID() == idOf(AccountEndpoints::kMotherPhone); }));
    layOutAndTick();
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-15-accepted.png"));
    driver.advance(3);
    // After three seconds the request card is gone and the message centre is on top again.
    EXPECT_EQ(top<KYMessageCenterController>(), centre);
    stack->pop(false);
    layOutAndTick();
    // While linked, the first row of the Me screen shows an empty detail instead of the invite
    // text.
    EXPECT_EQ(driver.visibleCell(*me->tableView(), {0, 0})->detailTextLabel()->text(), "");
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-16-me-linked.png"));

    // The mother's spouse page shows the father.
    signInAs(AccountEndpoints::kMotherPhone);
    me = openMe();
    ASSERT_TRUE(me);
    openRow(*me->tableView(), {0, 0});
    const auto mothersSpousePage = top<KYSpouseAccountController>();
    ASSERT_TRUE(mothersSpousePage);
    // Row {0, 2} of the mother's spouse page shows the father's phone, and the spouse name comes
    // from the father's account in the service store.
    EXPECT_EQ(driver.visibleCell(*mothersSpousePage->tableView(), {0, 2})->detailTextLabel()->text(),
              AccountEndpoints::kFatherPhone);
    EXPECT_EQ(KYUserInfo::sharedUserInfo().spouseUserName(),
              store->accounts().account(idOf(AccountEndpoints::kFatherPhone))->name);
    driver.snapshotPng(QStringLiteral("FamilyLinkWalk-17-mothers-spouse-page.png"));
}

} // namespace family_link_walk_test
