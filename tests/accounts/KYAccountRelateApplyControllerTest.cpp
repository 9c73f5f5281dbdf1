// Answering a link request and unlinking, against the local service.
#include "tests/accounts/FamilyScreensFixture.h"
#include "kit/KYRequest.h"

#include "accounts/KYAccountRelateApplyController.h"
#include "accounts/KYAccountRelateModel.h"
#include "accounts/KYSpouseAccountController.h"
#include "accounts/KYSpouseAccountModel.h"
#include "controls/KYAlertController.h"

#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/text/Label.h"

#include <optional>

namespace ky_account_relate_apply_controller_test {

using namespace family_screens;
using platform::Json;
using testing_support::waitUntil;

namespace {

// Adds one helper that sets up a real pending link request through the app's own model calls. Each
// test therefore starts from a request the local service has stored, not from a made-up record.
class KYAccountRelateApplyControllerTest : public FamilyScreensFixture {
protected:
    // The mother and the father unlinked, and a request from `from` to `to`;
    // returns its id. Ends signed in as `to`.
    quint64 requestBetween(const QString& from, const QString& to) {
        // Signs in as the sender first, because both the unlink and the new request go out under
        // the signed-in user's token.
        signIn(from);
        // Stays empty until a callback runs: true on success, false on failure. This lets
        // waitUntil tell "answered" apart from "answered with success".
        std::optional<bool> done;
        // The sample parents start out linked, so they are unlinked first to let the sender send a
        // new request. The returned handle is kept so the request lives until it answers.
        auto unlink = KYSpouseAccountModel::divorceAccountWithSpouseID(
            KYUserInfo::sharedUserInfo().spouseUserID(), [&] { done = true; }, [&](const auto&) { done = false; });
        EXPECT_TRUE(waitUntil([&] { return done.has_value(); }));
        // Cleared so the next wait does not return at once on the unlink's answer.
        done.reset();
        auto send = KYAccountRelateModel::relateWithMobile(
            to, [&] { done = true; }, [&](const auto&) { done = false; });
        EXPECT_TRUE(waitUntil([&] { return done.has_value(); }));
        EXPECT_TRUE(done.value_or(false));
        // The id is read from the service's store because the request call gives none back. It
        // falls to 0 when no request was recorded, and callers assert against that.
        const auto latest = store->accounts().latestLinkRequestFrom(idOf(from));
        // Switches the signed-in user to the receiver, so the screen under test loads the request
        // as its addressee.
        testing_support::signOutLocally();
        signIn(to);
        return latest ? latest->id : 0;
    }
};

} // namespace

// Checks the greeting picked by the sender's gender: only male gets the first form, and female and
// unknown share the other. Then checks the model's parsing. Only "male" reads as male; "female",
// any other string and a missing value all read as female. The string id "12" parses to 12.
TEST_F(KYAccountRelateApplyControllerTest, TheCardGreetsByTheSendersRole) {
    EXPECT_TRUE(KYAccountRelateApplyView::greeting(KYGenderMale).startsWith("老婆，"));
    EXPECT_TRUE(KYAccountRelateApplyView::greeting(KYGenderFemale).startsWith("老公，"));
    EXPECT_TRUE(KYAccountRelateApplyView::greeting(KYGenderUnknown).startsWith("老公，"));
    struct Case {
        Json gender;
        qint64 read;
    };
    for (const Case& c : {Case{"male", KYGenderMale}, Case{"female", KYGenderFemale}, Case{"unknown", KYGenderFemale},
                          Case{Json(), KYGenderFemale}}) {
        KYAccountRelateApplyModel model;
        model.initWithJSON(
            Json::object({{"matching_request_id", "12"}, {"from_user_info", Json::object({{"gender", c.gender}})}}));
        EXPECT_EQ(model.gender(), c.read);
        EXPECT_EQ(model.requestID(), 12u);
    }
}

// The two 130-wide buttons share the width with three equal gaps. At 375 wide the gap is (375 -
// 260) / 3 ≈ 38.33, so accept sits at x 38.33 and refuse at 2 × 38.33 + 130 ≈ 206.67, 60 below the
// bubble.
TEST_F(KYAccountRelateApplyControllerTest, TheCardsGeometryFollowsTheScreen) {
    auto model = std::make_shared<KYAccountRelateApplyModel>();
    struct Case {
        double width;
        double height;
        double avatarTop;
        double bubbleWidth;
    };
    // The smallest screen (320 × 480) gets a higher avatar (30) and a narrower bubble (300) than
    // the two larger ones, which share 55 and 320.
    for (const Case& c : {Case{320, 480, 30, 300}, Case{375, 667, 55, 320}, Case{414, 736, 55, 320}}) {
        auto card = platform::View::create<KYAccountRelateApplyView>(QRectF(0, 0, c.width, c.height), model);
        card->layoutIfNeeded();
        EXPECT_EQ(card->avatarView()->frame().y(), c.avatarTop);
        EXPECT_EQ(card->tipsView()->frame().width(), c.bubbleWidth);
        EXPECT_DOUBLE_EQ(card->tipsView()->frame().center().x(), c.width / 2);
        const double gap = (c.width - 260) / 3;
        EXPECT_DOUBLE_EQ(card->acceptButton()->frame().x(), gap);
        EXPECT_DOUBLE_EQ(card->refuseButton()->frame().x(), gap * 2 + 130);
        EXPECT_DOUBLE_EQ(card->acceptButton()->frame().y(), card->tipsView()->frame().bottom() + 60);
    }
}

// Accepting makes the receiver's spouse id the sender's id and then pops the screen back to the
// root. The screen's gone state is checked after 3 seconds of driven time.
TEST_F(KYAccountRelateApplyControllerTest, AcceptingLinksTheParentsAndBringsInTheSpouse) {
    const quint64 id = requestBetween(AccountEndpoints::kMotherPhone, AccountEndpoints::kFatherPhone);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(KYUserInfo::sharedUserInfo().spouseUserID(), 0u);
    const auto screen = std::dynamic_pointer_cast<KYAccountRelateApplyController>(
        KYAccountRelateApplyController::initWithParams(Json::object({{"id", QString::number(id)}})));
    ASSERT_TRUE(screen);
    show(screen);
    driver.waitUntilAndLayOut([&] { return screen->applyView() != nullptr; });
    EXPECT_TRUE(screen->applyView()->tipsLabel()->text().startsWith("老公，")) << "the mother sent it";
    driver.snapshotPng(QStringLiteral("KYAccountRelateApplyController.png"));
    driver.tap(*screen->applyView()->acceptButton());
    driver.waitUntilAndLayOut([&] { return driver.noticeShown(KYAccountRelateApplyController::kAcceptedNotice); });
    // The spouse id is waited for rather than read at once, because it may change only after the
    // notice appears.
    ASSERT_TRUE(waitUntil([] { return KYUserInfo::sharedUserInfo().spouseUserID() != 0; }));
    EXPECT_EQ(KYUserInfo::sharedUserInfo().spouseUserID(), idOf(AccountEndpoints::kMotherPhone));
    driver.advance(3);
    EXPECT_TRUE(top<RootScreen>());
}

// A third parent opens the mother's request by its id, and then id 0. Both get the service's
// not-found notice, no card and a pop to the root. The final check proves that merely opening the
// request left it pending.
TEST_F(KYAccountRelateApplyControllerTest, SomebodyElsesRequestClosesAfterTheServicesNotice) {
    const quint64 id = requestBetween(AccountEndpoints::kMotherPhone, AccountEndpoints::kFatherPhone);
    testing_support::signOutLocally();
    signIn(AccountEndpoints::kNewParentPhone);
    for (const quint64 asked : {id, quint64(0)}) {
        SCOPED_TRACE(asked);
        const auto screen = show(KYAccountRelateApplyController::initWithRequestID(asked));
        driver.waitUntilAndLayOut([&] { return anyNoticeShown(); });
        EXPECT_FALSE(screen->applyView());
        EXPECT_TRUE(driver.noticeShown("关联请求不存在"));
        driver.advance(3);
        EXPECT_TRUE(top<RootScreen>());
    }
    EXPECT_EQ(store->accounts().linkRequest(id)->status, AccountStore::LinkStatus::Pending);
}

// The confirm action has the Cancel style, so the grey button is the one that unlinks. Keeping the
// link must send no divorce request and leave the spouse id in place. Confirming then unlinks both
// in the app and in the service's store.
TEST_F(KYAccountRelateApplyControllerTest, TheUnlinkConfirmationSendsNothingUnlessConfirmed) {
    signIn(AccountEndpoints::kMotherPhone);
    const auto page = show(std::make_shared<KYSpouseAccountController>());
    EXPECT_EQ(driver.visibleCell(*page->tableView(), {0, 1})->detailTextLabel()->text(),
              KYUserInfo::sharedUserInfo().spouseUserName());
    EXPECT_EQ(driver.visibleCell(*page->tableView(), {0, 2})->detailTextLabel()->text(),
              AccountEndpoints::kFatherPhone);
    const auto unlink = driver.buttonTitled(KYSpouseAccountController::kUnlinkTitle);
    ASSERT_TRUE(unlink);

    // Half a second lets the alert finish presenting before it is read.
    driver.tap(*unlink);
    driver.advance(0.5);
    ASSERT_TRUE(alert());
    const auto actions = alert()->actions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]->title(), KYSpouseAccountController::kConfirmTitle);
    EXPECT_EQ(actions[0]->style(), KYAlertActionStyle::Cancel) << "the grey button confirms";
    EXPECT_EQ(actions[1]->style(), KYAlertActionStyle::Default);
    driver.snapshotPng(QStringLiteral("KYSpouseAccountController-confirm.png"));
    driver.tap(*driver.buttonTitled(KYSpouseAccountController::kKeepTitle));
    driver.advance(1);
    EXPECT_FALSE(alert());
    EXPECT_EQ(requestCount(KYRequest::path(api::divorce)), 0u);
    EXPECT_NE(KYUserInfo::sharedUserInfo().spouseUserID(), 0u);

    driver.tap(*unlink);
    driver.advance(0.5);
    driver.tap(*driver.buttonTitled(KYSpouseAccountController::kConfirmTitle));
    driver.advance(1);
    driver.waitUntilAndLayOut([&] { return driver.noticeShown(KYSpouseAccountController::kUnlinkedNotice); });
    EXPECT_EQ(KYUserInfo::sharedUserInfo().spouseUserID(), 0u);
    EXPECT_EQ(store->accounts().account(idOf(AccountEndpoints::kMotherPhone))->spouseId, 0u);
    driver.advance(3);
    EXPECT_TRUE(top<RootScreen>());
}

TEST_F(KYAccountRelateApplyControllerTest, TheSpousePageWithoutASpouseSaysSoAndCloses) {
    signIn(AccountEndpoints::kNewParentPhone);
    show(std::make_shared<KYSpouseAccountController>());
    EXPECT_TRUE(driver.noticeShown(KYSpouseAccountController::kNoSpouseNotice));
    driver.advance(1.9);
    EXPECT_TRUE(top<KYSpouseAccountController>());
    driver.advance(2);
    EXPECT_TRUE(top<RootScreen>());
}

} // namespace ky_account_relate_apply_controller_test
