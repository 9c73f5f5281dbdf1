// Inviting the other parent and sending a link request, against the local
// service.
#include "tests/accounts/FamilyScreensFixture.h"
#include "kit/KYRequest.h"

#include "accounts/KYAccountRelateController.h"
#include "accounts/KYAccountRelateModel.h"
#include "accounts/KYInviteController.h"
#include "accounts/KYInviteModel.h"
#include "accounts/KYSpouseAccountModel.h"
#include "kit/KYAppEvents.h"

#include "platform/toolkit/text/Label.h"

#include <optional>

namespace ky_invite_screens_test {

using namespace family_screens;
using testing_support::waitUntil;

namespace {

class KYInviteScreensTest : public FamilyScreensFixture {
protected:
    // Signs the parent in and unlinks them, as a parent with no spouse.
    void signInUnlinked(const QString& phone) {
        // The attempt below runs through divorceAccountWithSpouseID with the signed-in user's
        // spouseUserID, so an already unlinked account relies on the service still answering
        // success.
        signIn(phone);
        // The value stays empty until a callback runs: true from the success callback, false from
        // the failure callback. This lets the wait tell "no answer yet" apart from a refusal.
        std::optional<bool> done;
        auto task = KYSpouseAccountModel::divorceAccountWithSpouseID(
            KYUserInfo::sharedUserInfo().spouseUserID(), [&] { done = true; },
            [&](const std::optional<QString>&) { done = false; });
        // A fatal assertion here only returns from this helper, so a test calling it keeps running
        // after a failure.
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); }));
        ASSERT_TRUE(*done);
        // Clearing the record leaves the unlink call out of any request count a test takes
        // afterwards.
        service.clearRequests();
    }
    // Gives an empty string when no attributed placeholder is set, so the comparison fails instead
    // of dereferencing null.
    static QString placeholderOf(KYAccountRelateController& screen) {
        const auto& placeholder = screen.accountRelateView()->textField()->attributedPlaceholder();
        return placeholder ? placeholder->string() : QString();
    }
};

} // namespace

TEST_F(KYInviteScreensTest, TheOtherParentIsNamedByTheUsersOwnRole) {
    struct Case {
        const char* gender;
        const char* word;
    };
    // The female and unknown genders share one word and male gets the other. For example, male
    // gives the title "邀请妈妈加入".
    const Case cases[] = {{"female", "爸爸"}, {"unknown", "爸爸"}, {"male", "妈妈"}};
    signIn(AccountEndpoints::kMotherPhone);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gender);
        // The gender is changed before each controller is created, so every new screen reads the
        // updated profile.
        KYUserInfo::sharedUserInfo().updateProfileWithDict(platform::Json::object({{"gender", c.gender}}));
        const auto invite = show(std::make_shared<KYInviteController>());
        EXPECT_EQ(invite->title(), QStringLiteral("邀请%1加入").arg(QString::fromUtf8(c.word)));
        const auto relate = show(std::make_shared<KYAccountRelateController>());
        EXPECT_EQ(placeholderOf(*relate), QStringLiteral("输入%1手机账号").arg(QString::fromUtf8(c.word)));
    }
}

TEST_F(KYInviteScreensTest, ShareRowsShowOnlyWhenTheirAppsAreInstalled) {
    signIn(AccountEndpoints::kMotherPhone);
    struct Case {
        bool wechat;
        bool qq;
    };
    // Three install states are checked: neither app, WeChat alone, and both. QQ without WeChat is
    // not covered.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        share->setInstalled(c.wechat, c.qq);
        const auto invite = show(std::make_shared<KYInviteController>());
        auto& table = *invite->tableView();
        // Hidden share rows report 0.01 rather than 0. The exact equality compares against that
        // literal double.
        EXPECT_EQ(invite->heightForRowAtIndexPath(table, {0, 0}), c.wechat ? 65 : 0.01);
        EXPECT_EQ(invite->heightForRowAtIndexPath(table, {0, 1}), c.qq ? 65 : 0.01);
        // The link-request row in section 1 keeps height 65 whatever is installed.
        EXPECT_EQ(invite->heightForRowAtIndexPath(table, {1, 0}), 65);
    }
    // This runs after the last case, with both apps installed, and waits for the model before the
    // snapshot.
    driver.waitUntilAndLayOut([&] { return top<KYInviteController>()->model() != nullptr; });
    driver.snapshotPng(QStringLiteral("KYInviteController.png"));
}

TEST_F(KYInviteScreensTest, PhoneChecksComeBeforeAnyRequestAndTheNumberIsSentTrimmed) {
    struct Case {
        const char* typed;
        const char* toast; // null: sent
    };
    // The blank and whitespace-only entries give the same toast as empty input, so the text is
    // trimmed before the empty check. The 11-digit number starting with 2 and the 10-digit number
    // are both rejected as badly formed.
    const Case cases[] = {
        {"", "请输入手机号"},
        {"   ", "请输入手机号"},
        {"23812345678", "手机号格式有误"},
        {"1381234567", "手机号格式有误"},
        {" 13812345678 ", nullptr},
    };
    signIn(AccountEndpoints::kMotherPhone);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Counts are cleared per case, so the 0 or 1 checked below belongs to this case alone.
        service.clearRequests();
        const auto relate = show(std::make_shared<KYAccountRelateController>());
        // Moving past the focus delay lets the field become first responder before text is set. A
        // rejected number must leave it focused.
        driver.advance(KYAccountRelateController::kFocusDelay);
        relate->accountRelateView()->textField()->setText(QString::fromUtf8(c.typed));
        driver.tap(*relate->accountRelateView()->button());
        if (c.toast) {
            EXPECT_TRUE(driver.noticeShown(QString::fromUtf8(c.toast)));
            EXPECT_TRUE(relate->accountRelateView()->textField()->isFirstResponder());
            EXPECT_EQ(requestCount(KYRequest::path(api::createInvite)), 0u);
        } else {
            ASSERT_TRUE(waitUntil([&] { return requestCount(KYRequest::path(api::createInvite)) == 1; }));
            // The padded entry " 13812345678 " reaches the service without its spaces.
            EXPECT_EQ(service.requestsTo(KYRequest::path(api::createInvite))[0]->formField("mobile_phone"),
                      "13812345678");
        }
        driver.advance(3);
    }
}

TEST_F(KYInviteScreensTest, ARefusedRequestKeepsTheEntryAndPostsNothing) {
    signIn(AccountEndpoints::kMotherPhone); // linked: the service refuses
    int posted = 0;
    // The subscription is held for the whole test, so any post of the event during the refused
    // request would be counted.
    auto subscription = KYAppEvents::accountRelateRequestSent().observe([&](const auto&) { ++posted; });
    const auto relate = show(std::make_shared<KYAccountRelateController>());
    relate->accountRelateView()->textField()->setText(AccountEndpoints::kNewParentPhone);
    driver.tap(*relate->accountRelateView()->button());
    // A notice appearing is the sign that the refusal has been handled; only then are the screen's
    // state and the event count checked.
    driver.waitUntilAndLayOut([&] { return anyNoticeShown(); });
    EXPECT_FALSE(relate->isSent());
    EXPECT_EQ(relate->accountRelateView()->textField()->text(), AccountEndpoints::kNewParentPhone);
    EXPECT_EQ(posted, 0);
}

TEST_F(KYInviteScreensTest, ASentRequestSlidesInAndTheInviteBeneathShowsItPending) {
    // Unlinking first is what makes the service accept the request here, unlike the refused case
    // above.
    signInUnlinked(AccountEndpoints::kMotherPhone);
    const auto invite = show(std::make_shared<KYInviteController>());
    driver.waitUntilAndLayOut([&] { return invite->model() != nullptr; });
    EXPECT_EQ(invite->model()->inviteRequest(), KYInviteRequestStatuses::None);
    EXPECT_EQ(driver.visibleCell(*invite->tableView(), {1, 0})->detailTextLabel()->text(),
              KYInviteController::kRelateDetail);
    driver.tapVisibleRow(*invite->tableView(), {1, 0});
    driver.advance(kPush);
    const auto relate = top<KYAccountRelateController>();
    ASSERT_TRUE(relate);
    relate->accountRelateView()->textField()->setText(AccountEndpoints::kFatherPhone);
    driver.tap(*relate->accountRelateView()->button());
    // Right after sending, both views are attached. The entry view is only removed once the slide
    // has run.
    driver.waitUntilAndLayOut([&] { return relate->isSent(); });
    EXPECT_TRUE(relate->resultView()->superview());
    EXPECT_TRUE(relate->accountRelateView()->superview()) << "until the confirmation is in place";
    // The extra 0.01 seconds puts the clock past the end of the slide, so the final frame and the
    // detached entry view can be checked.
    driver.advance(KYAccountRelateController::kSlideDuration + 0.01);
    EXPECT_EQ(relate->resultView()->frame(), relate->view()->bounds());
    EXPECT_FALSE(relate->accountRelateView()->superview());
    driver.snapshotPng(QStringLiteral("KYAccountRelateController-sent.png"));

    stack->pop(false);
    // The pop is not animated, and a short advance is enough for the invite beneath to report
    // Pending. The test triggers no reload itself.
    driver.advance(0.01);
    EXPECT_EQ(invite->model()->inviteRequest(), KYInviteRequestStatuses::Pending);
    EXPECT_EQ(driver.visibleCell(*invite->tableView(), {1, 0})->detailTextLabel()->text(),
              KYInviteController::kPendingDetail);
    // The pending row opens nothing.
    driver.tapVisibleRow(*invite->tableView(), {1, 0});
    driver.advance(kPush);
    // The invite is still on top, so tapping the pending row pushed no screen.
    EXPECT_EQ(top<KYInviteController>(), invite);
    driver.snapshotPng(QStringLiteral("KYInviteController-pending.png"));
}

} // namespace ky_invite_screens_test
