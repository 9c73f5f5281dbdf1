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
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "kit/KYTableViewCell.h"
#include "kit/KYUserInfo.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeController.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "shell/KYTabBarController.h"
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

using platform::NavigationController;
using testing_support::UiDriver;
using testing_support::waitUntil;

namespace {

const QString kSecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");
constexpr double kPush = NavigationController::kTransitionDuration + 0.02;

class FamilyLinkWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& settings = platform::Settings::shared();
        settings.set(KYAuthManager::kClientSecretSetting, kSecret);
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        KYCommonData::shareInstance().setServerTimestampOffset(0);
        accounts = AccountEndpoints::install(service);
        accounts->setClientSecret(kSecret);
        auto opened =
            ServiceStore::open(testing_support::makeTestFolder("family-walk") + "/service.sqlite", service.now());
        ASSERT_TRUE(opened.ok());
        store = std::shared_ptr<ServiceStore>(std::move(opened).value());
        courses = CourseEndpoints::install(service, accounts, store);
        settings.set("service_base_url", service.baseUrl());
        settings.set("image_base_url", service.baseUrl() + CourseEndpoints::kPicturesFolder);
        platform::ShareClient::setShared(std::make_shared<platform::RecordingShareClient>());
        KYAuthManager::install();
        KYHomeCache::removeOnSignOut();
        KYHomeCache::remove();
    }
    void TearDown() override {
        driver.window().setRootViewController(std::make_shared<platform::ViewController>());
        KYLoading::hideLoading();
        platform::Scheduler::main().runUntilIdle();
        testing_support::resetSignedInApp();
        KYHomeCache::remove();
    }

    // Signs the parent in and shows the signed-in root with its home.
    void signInAs(const QString& phone) {
        driver.window().setRootViewController(std::make_shared<platform::ViewController>());
        platform::Scheduler::main().runUntilIdle();
        testing_support::signOutLocally();
        KYHomeCache::remove();
        ASSERT_TRUE(testing_support::signInByPhone(service, *accounts, phone).isObject());
        KYAuthManager::setFromAuth();
        container = std::make_shared<KYTabBarController>();
        driver.window().setRootViewController(container);
        driver.window().layoutIfNeededNow();
        stack = container->navigation();
        ASSERT_TRUE(stack);
        const auto home = std::dynamic_pointer_cast<KYHomeController>(stack->topViewController());
        ASSERT_TRUE(home);
        ASSERT_TRUE(waitUntil([&] { return !home->loading(); }));
        settle();
    }
    void settle() {
        driver.window().layoutIfNeededNow();
        driver.advance(0.01);
    }
    template <class Screen>
    std::shared_ptr<Screen> top() const {
        return std::dynamic_pointer_cast<Screen>(stack->topViewController());
    }
    std::shared_ptr<KYMeController> openMe() {
        const auto home = top<KYHomeController>();
        EXPECT_TRUE(home);
        driver.tap(*home->rightBarButton());
        driver.advance(kPush);
        const auto me = top<KYMeController>();
        EXPECT_TRUE(me);
        if (me) {
            EXPECT_TRUE(waitUntil([&] { return !me->isQuerying(); }));
            settle();
        }
        return me;
    }
    std::shared_ptr<platform::TableViewCell> cellAt(platform::TableView& table, int section, int row) {
        driver.window().layoutIfNeededNow();
        for (const auto& cell : table.visibleCells()) {
            const auto path = table.indexPathForCell(*cell);
            if (path && path->section == section && path->row == row) {
                return cell;
            }
        }
        return nullptr;
    }
    void tapRow(platform::TableView& table, int section, int row) {
        const auto cell = cellAt(table, section, row);
        ASSERT_TRUE(cell);
        driver.tap(*cell);
        driver.advance(kPush);
        settle();
    }
    std::shared_ptr<platform::Button> buttonTitled(const QString& title) const {
        return std::dynamic_pointer_cast<platform::Button>(driver.find([&](const platform::View& view) {
            const auto* button = dynamic_cast<const platform::Button*>(&view);
            return button && button->currentTitle() == title;
        }));
    }
    bool noticeShown(const QString& text) const {
        return driver.find([&](const platform::View& view) {
            const auto* hud = dynamic_cast<const platform::HeadsUpView*>(&view);
            return hud && hud->detailsText() == text;
        }) != nullptr;
    }
    std::shared_ptr<KYAlertController> alert() const {
        return std::dynamic_pointer_cast<KYAlertController>(
            driver.window().rootViewController()->presentedViewController());
    }
    void snapshot(const char* name) {
        driver.snapshotPng(QStringLiteral("FamilyLinkWalk-%1.png").arg(QString::fromLatin1(name)));
    }
    quint64 badgeOf(KYMeController& me) {
        const auto cell = std::dynamic_pointer_cast<KYTableViewCell>(cellAt(*me.tableView(), 1, 0));
        return cell ? cell->badge() : 999;
    }
    quint64 idOf(const QString& phone) const { return store->accounts().accountWithPhone(phone)->id; }

    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts;
    std::shared_ptr<ServiceStore> store;
    std::shared_ptr<CourseEndpoints> courses;
    UiDriver driver;
    std::shared_ptr<KYTabBarController> container;
    std::shared_ptr<NavigationController> stack;
};

} // namespace

TEST_F(FamilyLinkWalkTest, TheParentsUnlinkAndLinkAgainByARequest) {
    // The father reads his messages, then unlinks from the spouse page.
    signInAs(AccountEndpoints::kFatherPhone);
    snapshot("01-home-father");
    auto me = openMe();
    ASSERT_TRUE(me);
    snapshot("02-me-father");
    tapRow(*me->tableView(), 1, 0);
    auto centre = top<KYMessageCenterController>();
    ASSERT_TRUE(centre);
    ASSERT_TRUE(waitUntil([&] { return !centre->isLoading(); }));
    settle();
    snapshot("03-messages-father");
    stack->pop(false);
    settle();
    EXPECT_EQ(badgeOf(*me), 0u);

    tapRow(*me->tableView(), 0, 0);
    const auto spousePage = top<KYSpouseAccountController>();
    ASSERT_TRUE(spousePage);
    snapshot("04-spouse-page");
    const auto unlink = buttonTitled(KYSpouseAccountController::kUnlinkTitle);
    ASSERT_TRUE(unlink);
    driver.tap(*unlink);
    driver.advance(0.5);
    ASSERT_TRUE(alert());
    snapshot("05-unlink-confirm");
    driver.tap(*buttonTitled(KYSpouseAccountController::kKeepTitle));
    driver.advance(1);
    EXPECT_TRUE(service.requestsTo("/api/account/divorce").empty()) << "keeping the link sends nothing";
    driver.tap(*unlink);
    driver.advance(0.5);
    driver.tap(*buttonTitled(KYSpouseAccountController::kConfirmTitle));
    driver.advance(1);
    ASSERT_TRUE(waitUntil([] { return KYUserInfo::sharedUserInfo().spouseUserID() == 0; }));
    settle();
    EXPECT_TRUE(noticeShown(KYSpouseAccountController::kUnlinkedNotice));
    snapshot("06-unlinked");
    driver.advance(3);
    ASSERT_EQ(top<KYMeController>(), me);
    EXPECT_EQ(cellAt(*me->tableView(), 0, 0)->detailTextLabel()->text(), KYMeController::kInviteDetail);
    snapshot("07-me-unlinked");

    // The mother sends a request to the father's number.
    signInAs(AccountEndpoints::kMotherPhone);
    me = openMe();
    ASSERT_TRUE(me);
    EXPECT_EQ(cellAt(*me->tableView(), 0, 0)->detailTextLabel()->text(), KYMeController::kInviteDetail);
    tapRow(*me->tableView(), 0, 0);
    const auto invite = top<KYInviteController>();
    ASSERT_TRUE(invite);
    ASSERT_TRUE(waitUntil([&] { return invite->model() != nullptr; }));
    settle();
    snapshot("08-invite");
    tapRow(*invite->tableView(), 1, 0);
    const auto relate = top<KYAccountRelateController>();
    ASSERT_TRUE(relate);
    driver.advance(KYAccountRelateController::kFocusDelay);
    relate->accountRelateView()->textField()->setText(AccountEndpoints::kFatherPhone);
    snapshot("09-relate");
    driver.tap(*relate->accountRelateView()->button());
    ASSERT_TRUE(waitUntil([&] { return relate->isSent(); }));
    driver.advance(KYAccountRelateController::kSlideDuration + 0.01);
    EXPECT_FALSE(relate->accountRelateView()->superview());
    settle();
    snapshot("10-relate-sent");
    stack->pop(false);
    settle();
    EXPECT_EQ(cellAt(*invite->tableView(), 1, 0)->detailTextLabel()->text(), KYInviteController::kPendingDetail);
    snapshot("11-invite-pending");

    // The father finds it in the message centre and accepts.
    signInAs(AccountEndpoints::kFatherPhone);
    me = openMe();
    ASSERT_TRUE(me);
    EXPECT_EQ(badgeOf(*me), 1u);
    snapshot("12-me-badge");
    tapRow(*me->tableView(), 1, 0);
    centre = top<KYMessageCenterController>();
    ASSERT_TRUE(centre);
    ASSERT_TRUE(waitUntil([&] { return !centre->isLoading(); }));
    settle();
    ASSERT_FALSE(centre->messages().empty());
    EXPECT_EQ(centre->messages().front()->title(), "账号关联申请");
    snapshot("13-messages-request");
    tapRow(*centre->tableView(), 0, 0);
    const auto apply = top<KYAccountRelateApplyController>();
    ASSERT_TRUE(apply);
    ASSERT_TRUE(waitUntil([&] { return apply->applyView() != nullptr; }));
    settle();
    EXPECT_TRUE(apply->applyView()->tipsLabel()->text().startsWith("老公，")) << "the mother sent it";
    snapshot("14-request-card");
    driver.tap(*apply->applyView()->acceptButton());
    ASSERT_TRUE(waitUntil([&] { return noticeShown(KYAccountRelateApplyController::kAcceptedNotice); }));
    ASSERT_TRUE(
        waitUntil([&] { return KYUserInfo::sharedUserInfo().spouseUserID() == idOf(AccountEndpoints::kMotherPhone); }));
    settle();
    snapshot("15-accepted");
    driver.advance(3);
    EXPECT_EQ(top<KYMessageCenterController>(), centre);
    stack->pop(false);
    settle();
    EXPECT_EQ(cellAt(*me->tableView(), 0, 0)->detailTextLabel()->text(), "");
    snapshot("16-me-linked");

    // The mother's spouse page shows the father.
    signInAs(AccountEndpoints::kMotherPhone);
    me = openMe();
    ASSERT_TRUE(me);
    tapRow(*me->tableView(), 0, 0);
    const auto mothersSpousePage = top<KYSpouseAccountController>();
    ASSERT_TRUE(mothersSpousePage);
    EXPECT_EQ(cellAt(*mothersSpousePage->tableView(), 0, 2)->detailTextLabel()->text(), AccountEndpoints::kFatherPhone);
    EXPECT_EQ(KYUserInfo::sharedUserInfo().spouseUserName(),
              store->accounts().account(idOf(AccountEndpoints::kFatherPhone))->name);
    snapshot("17-mothers-spouse-page");
}
