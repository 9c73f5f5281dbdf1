// The message centre against the local service, and its message model.
#include "tests/accounts/FamilyScreensFixture.h"
#include "kit/KYRequest.h"

#include "accounts/KYAccountRelateApplyController.h"
#include "accounts/KYMessageCenterCell.h"
#include "accounts/KYMessageCenterController.h"
#include "accounts/KYMessageCenterModel.h"
#include "accounts/KYSettingController.h"
#include "kit/KYAppEvents.h"

#include "platform/foundation/TimeZone.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/scroll/RefreshFooter.h"
#include "platform/toolkit/text/Label.h"

namespace ky_message_center_controller_test {

using namespace family_screens;
using platform::Json;
using testing_support::waitUntil;

namespace {

// SetUp subscribes to messagesRead and counts each post in readPosts. The subscription is held in
// `read`, so posts are counted for as long as the fixture lives.
class KYMessageCenterControllerTest : public FamilyScreensFixture {
protected:
    void SetUp() override {
        FamilyScreensFixture::SetUp();
        read = KYAppEvents::messagesRead().observe([this](const auto&) { ++readPosts; });
    }
    // Adds messages for the user until they have `count`, each with the link given.
    void fillMessages(const QString& phone, int count, const QString& link = {}) {
        const quint64 user = idOf(phone);
        // Counting starts from the messages the user already has, read as a first page of up to
        // 50, so a count at or below that number adds nothing. For example, with 3 stored and a
        // count of 10, this adds seven messages numbered 3 to 9.
        for (int i = int(store->messages().page(user, 0, 50).messages.size()); i < count; ++i) {
            MessageStore::Message message;
            message.title = QStringLiteral("消息%1").arg(i);
            // Content is repeated 1 to 7 times, following i mod 7, so rows differ in length. For
            // example, i = 8 gives two repeats.
            message.content = QString(QStringLiteral("内容很长。")).repeated(1 + i % 7);
            message.link = link;
            // createdAt rises by one for each message, so no two added messages share a time.
            message.createdAt = qint64(service.now()) + i;
            // A failing ASSERT here returns only from this helper; the test itself goes on
            // running.
            ASSERT_TRUE(store->messages().add(user, message).has_value());
        }
    }
    std::shared_ptr<KYMessageCenterController> showCentre() {
        centre = show(std::make_shared<KYMessageCenterController>());
        // Returns only once the first load has finished and the layout has run.
        driver.waitUntilAndLayOut([&] { return !centre->isLoading(); });
        return centre;
    }
    bool footerShown() const { return !centre->tableView()->refreshFooter()->isHidden(); }
    // The empty view counts as shown only while it sits in the view tree; its hidden flag is not
    // checked.
    bool emptyViewShown() const { return centre->noDataView()->superview() != nullptr; }

    std::shared_ptr<KYMessageCenterController> centre;
    int readPosts = 0;
    platform::Subscription read;
};

} // namespace

TEST_F(KYMessageCenterControllerTest, AFullFirstPageShowsTheFooterWhichAsksWithTheTenthId) {
    signIn(AccountEndpoints::kMotherPhone);
    fillMessages(AccountEndpoints::kMotherPhone, 12);
    showCentre();
    ASSERT_EQ(centre->messages().size(), 10u);
    EXPECT_TRUE(footerShown());
    EXPECT_FALSE(emptyViewShown());
    // Loading a non-empty first page posts messagesRead exactly once.
    EXPECT_EQ(readPosts, 1);
    const auto first = service.requestsTo(KYRequest::path(api::systemMessage));
    ASSERT_EQ(first.size(), 1u);
    // The first request sends an empty last_id and a page_size of 10.
    EXPECT_EQ(first[0]->query.queryItemValue("last_id"), "");
    EXPECT_EQ(first[0]->query.queryItemValue("page_size"), "10");
    driver.snapshotPng(QStringLiteral("KYMessageCenterController.png"));

    // The next page is requested after the id of the tenth message, the last one on the first
    // page.
    const quint64 tenth = centre->messages()[9]->messageID();
    centre->tableView()->refreshFooter()->beginRefreshing();
    driver.waitUntilAndLayOut([&] { return centre->messages().size() == 12; });
    const auto later = service.requestsTo(KYRequest::path(api::systemMessage));
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[1]->query.queryItemValue("last_id"), QString::number(tenth));
    // The second page brings the remaining 2 messages, fewer than the page size, so the footer
    // hides and stops refreshing.
    EXPECT_FALSE(footerShown()) << "no more pages";
    EXPECT_FALSE(centre->tableView()->refreshFooter()->isRefreshing());
    EXPECT_EQ(readPosts, 1) << "only the first page reads";

    // A longer text makes a taller row.
    const auto& messages = centre->messages();
    const auto byLength = [](const auto& a, const auto& b) { return a->content().size() < b->content().size(); };
    const auto shortest = *std::min_element(messages.begin(), messages.end(), byLength);
    const auto longest = *std::max_element(messages.begin(), messages.end(), byLength);
    const double width = centre->tableView()->bounds().width();
    // Row height grows with the content at a fixed width. With 12 messages of 1 to 7 repeats, the
    // longest and shortest rows differ by more than 10 points.
    EXPECT_GT(longest->rowHeight(width), shortest->rowHeight(width) + 10);
}

TEST_F(KYMessageCenterControllerTest, AnEmptyFirstPageShowsTheEmptyViewAndPostsNothing) {
    signIn(AccountEndpoints::kNewParentPhone);
    showCentre();
    EXPECT_TRUE(centre->messages().empty());
    EXPECT_TRUE(emptyViewShown());
    // The empty view fills the window height minus the navigation bar and kNoDataBottomInset.
    EXPECT_EQ(centre->noDataView()->frame().height(), driver.window().bounds().height()
                                                          - platform::NavigationBar::kHeight
                                                          - KYMessageCenterController::kNoDataBottomInset);
    EXPECT_TRUE(driver.findByText<platform::Label>(QStringLiteral("暂无消息~")));
    EXPECT_FALSE(footerShown());
    // An empty first page reads nothing, so no messagesRead is posted.
    EXPECT_EQ(readPosts, 0);
    driver.snapshotPng(QStringLiteral("KYMessageCenterController-empty.png"));
}

TEST_F(KYMessageCenterControllerTest, ALaterEmptyPageNeverCoversTheMessages) {
    signIn(AccountEndpoints::kMotherPhone);
    fillMessages(AccountEndpoints::kMotherPhone, 10);
    // The service says more exist, but the next page is empty.
    showCentre();
    ASSERT_EQ(centre->messages().size(), 10u);
    ASSERT_FALSE(footerShown());
    // The footer is hidden, so loadMore is called directly to fetch the empty next page.
    centre->loadMore();
    driver.waitUntilAndLayOut([&] { return !centre->isLoading(); });
    EXPECT_EQ(centre->messages().size(), 10u);
    // The empty answer keeps all ten rows and never adds the empty view.
    EXPECT_FALSE(emptyViewShown());
}

TEST_F(KYMessageCenterControllerTest, ATapHandsTheLinkToTheRouterAsItIs) {
    signIn(AccountEndpoints::kMotherPhone);
    const quint64 mother = idOf(AccountEndpoints::kMotherPhone);
    MessageStore::Message empty;
    empty.title = QStringLiteral("无链接");
    empty.content = QStringLiteral("没有链接的消息");
    empty.createdAt = qint64(service.now());
    ASSERT_TRUE(store->messages().add(mother, empty));
    MessageStore::Message linked = empty;
    linked.title = QStringLiteral("设置");
    linked.link = QStringLiteral("kylum://setting");
    ASSERT_TRUE(store->messages().add(mother, linked));
    showCentre();
    ASSERT_GE(centre->messages().size(), 2u);
    // The linked message was added last yet shows in row 0, so the list puts the later-added
    // message first.
    EXPECT_EQ(centre->messages()[0]->link(), "kylum://setting");
    driver.tapVisibleRow(*centre->tableView(), {0, 0});
    driver.advance(kPush);
    EXPECT_TRUE(top<KYSettingController>());
    stack->pop(false);
    driver.advance(0.01);
    // An empty link is the router's to refuse: nothing opens.
    EXPECT_EQ(centre->messages()[1]->link(), "");
    driver.tapVisibleRow(*centre->tableView(), {0, 1});
    driver.advance(kPush);
    // The centre is still on top, so tapping the row with an empty link pushed nothing.
    EXPECT_EQ(top<KYMessageCenterController>(), centre);
}

TEST(KYMessageCenterModelTest, TimesAreWrittenInTheProcessZoneWhateverTheHostsZone) {
    const platform::TimeZone saved = platform::TimeZone::defaultZone();
    // As the app sets it at start.
    platform::TimeZone::setDefaultZone(platform::TimeZone::fixed(8 * 3600));
    struct Case {
        Json createdAt;
        const char* time;
    };
    // A zero and a missing created_at both print as the epoch in the +8 zone, which is 08:00:00. A
    // numeric string is parsed as seconds as well.
    const Case cases[] = {
        {Json(0), "1970-01-01 08:00:00"}, {Json(), "1970-01-01 08:00:00"}, {Json("1797442200"), "2026-12-17 01:30:00"}};
    for (const Case& c : cases) {
        KYMessageCenterModel model;
        model.initWithJSON(
            Json::object({{"id", Json()}, {"created_at", c.createdAt}, {"title", "t"}, {"content", Json()}}));
        EXPECT_EQ(model.time(), c.time);
        // A null id reads as 0.
        EXPECT_EQ(model.messageID(), 0u);
        // With null content, the row height is kRowExtra alone.
        EXPECT_EQ(model.rowHeight(375), KYMessageCenterModel::kRowExtra);
    }
    // Restores the saved zone so later tests start from the same one. Failed EXPECTs do not return
    // early, so this line always runs.
    platform::TimeZone::setDefaultZone(saved);
}

} // namespace ky_message_center_controller_test
