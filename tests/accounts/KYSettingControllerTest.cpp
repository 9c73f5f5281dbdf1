// Settings and about against the local service.
#include "tests/accounts/FamilyScreensFixture.h"

#include "accounts/KYAboutController.h"
#include "accounts/KYLoginController.h"
#include "accounts/KYSettingController.h"
#include "service/family/FamilyEndpoints.h"
#include "shell/KYTabBarController.h"
#include "controls/KYActionSheet.h"
#include "kit/KYSchemeUrl.h"
#include "web/KYWebViewController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/testing/RecordingUrlOpener.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/ImageLoader.h"
#include "platform/toolkit/text/Label.h"

#include <optional>

namespace ky_setting_controller_test {

using namespace family_screens;
using platform::ImageLoader;
using platform::NavigationController;
using testing_support::waitUntil;

namespace {

class KYSettingControllerTest : public FamilyScreensFixture {
protected:
    void TearDown() override {
        // Both the shared opener and the two store-page settings are put back to empty here, so an
        // opener or store page set by one test cannot reach the next one.
        platform::UrlOpener::setShared(nullptr);
        auto& settings = platform::Settings::shared();
        settings.set(KYSettingController::kStorePageFormatSetting, platform::Json());
        settings.set(KYSettingController::kStoreIdentifierSetting, platform::Json());
        FamilyScreensFixture::TearDown();
    }
    // Loads the picture through the app's loader; true once it arrived.
    bool load(const QUrl& url) {
        // Stays empty until the loader calls back; the subscription is held for as long as the
        // wait runs.
        std::optional<bool> loaded;
        auto subscription = ImageLoader::shared().load(url, [&](const auto& image) { loaded = image.ok(); });
        // False both when the wait gives up and when the picture arrived but was not ok; the
        // short-circuit means *loaded is read only once it holds a value.
        return waitUntil([&] { return loaded.has_value(); }) && *loaded;
    }
    // The row of the settings list showing this title; -1 when none does.
    int rowTitled(KYSettingController& screen, const QString& title) {
        // Only cells the driver finds visible are compared, so a title in a row that is off screen
        // also gives -1.
        auto& table = *screen.tableView();
        for (int row = 0; row < table.numberOfRowsInSection(0); ++row) {
            const auto cell = driver.visibleCell(table, {0, row});
            if (cell && cell->textLabel()->text() == title) {
                return row;
            }
        }
        return -1;
    }
    std::shared_ptr<KYActionSheet> sheet() const {
        // Whatever the root screen presents, cast to an action sheet; null when nothing is
        // presented or it is another kind of screen.
        return std::dynamic_pointer_cast<KYActionSheet>(
            driver.window().rootViewController()->presentedViewController());
    }
};

// An about screen with a description of the given length.
class LongAbout : public KYAboutController {
public:
    explicit LongAbout(int repeats) : repeats_(repeats) {}

protected:
    // The base description copied repeats_ times in a row, so 3 gives the text three times over
    // and a taller header than the plain about screen.
    QString description() const override { return kDescription.repeated(repeats_); }

private:
    int repeats_;
};

} // namespace

// After the loads below, the mother's picture is in memory and on disk and the father's only on
// disk; the test expects clearing to empty the disk but keep memory.
TEST_F(KYSettingControllerTest, ClearingTheCacheNoticesAfterASecondAndPicturesComeAgainFromTheNetwork) {
    signIn(AccountEndpoints::kMotherPhone);
    const QUrl inMemory(service.baseUrl() + CourseEndpoints::kPicturesFolder + "/" + AccountEndpoints::kMotherAvatar);
    const QUrl onDisk(service.baseUrl() + CourseEndpoints::kPicturesFolder + "/" + AccountEndpoints::kFatherAvatar);
    ASSERT_TRUE(load(inMemory));
    ASSERT_TRUE(load(onDisk));
    ImageLoader::shared().purgeMemory();
    // Purging memory first and then loading again leaves this picture in memory, read back from
    // the disk.
    ASSERT_TRUE(load(inMemory)); // from the disk, into memory again
    // Forgets the requests made so far, so the counts below only see what happens after clearing.
    service.clearRequests();

    const auto settings = show(std::make_shared<KYSettingController>());
    const int clean = rowTitled(*settings, KYSettingController::kCleanTitle);
    ASSERT_GE(clean, 0);
    // The overlay appears at the tap and is still up 0.05 s before kClearDelay with no notice; 0.1
    // s later the notice is there, and one second after that the overlay is gone.
    driver.tapVisibleRow(*settings->tableView(), {0, clean});
    EXPECT_TRUE(overlayShown());
    driver.advance(KYSettingController::kClearDelay - 0.05);
    EXPECT_TRUE(overlayShown());
    EXPECT_FALSE(driver.noticeShown(KYSettingController::kClearedNotice));
    driver.advance(0.1);
    EXPECT_TRUE(driver.noticeShown(KYSettingController::kClearedNotice));
    driver.advance(1);
    EXPECT_FALSE(overlayShown());

    // In memory: at once, without asking. Only on disk: asked for again.
    EXPECT_FALSE(ImageLoader::shared().cachedImage(inMemory).isNull());
    ASSERT_TRUE(load(inMemory));
    ASSERT_TRUE(load(onDisk));
    // Exactly one new fetch for the disk-only picture and none for the in-memory one.
    const auto asked = service.requestsTo(CourseEndpoints::kPicturesFolder + "/" + AccountEndpoints::kFatherAvatar);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(service.requestsTo(CourseEndpoints::kPicturesFolder + "/" + AccountEndpoints::kMotherAvatar).empty());
}

// Only an https format together with a non-empty identifier adds the rating row: then the rows are
// about 0, rating 1, clean 2; otherwise about 0 and clean 1.
TEST_F(KYSettingControllerTest, TheRatingRowIsThereOnlyWithAnHttpsStorePageAndOpensIt) {
    signIn(AccountEndpoints::kMotherPhone);
    auto opener = std::make_shared<platform::RecordingUrlOpener>();
    platform::UrlOpener::setShared(opener);
    struct Case {
        const char* format;
        const char* identifier;
        bool opens;
    };
    const Case cases[] = {{"https://apps.example.com/app/id%1", "1234567890", true},
                          {"itms-apps://itunes.example.com/app/id%1", "1234567890", false},
                          {"http://apps.example.com/app/id%1", "1234567890", false},
                          {"", "1234567890", false},
                          {"https://apps.example.com/app/id%1", "", false},
                          {nullptr, nullptr, false}}; // as installed: neither is set
    auto& settings = platform::Settings::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "no setting");
        settings.set(KYSettingController::kStorePageFormatSetting,
                     c.format ? platform::Json(c.format) : platform::Json());
        settings.set(KYSettingController::kStoreIdentifierSetting,
                     c.identifier ? platform::Json(c.identifier) : platform::Json());
        const auto screen = show(std::make_shared<KYSettingController>());
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), c.opens ? 3 : 2);
        EXPECT_EQ(rowTitled(*screen, KYSettingController::kAboutTitle), 0);
        const int grade = rowTitled(*screen, KYSettingController::kGradeTitle);
        EXPECT_EQ(grade, c.opens ? 1 : -1);
        EXPECT_EQ(rowTitled(*screen, KYSettingController::kCleanTitle), c.opens ? 2 : 1);
        // Pictures are taken only for the opening case and for the case with neither setting.
        if (c.opens || !c.format) {
            driver.snapshotPng(QStringLiteral("KYSettingController.%1.png").arg(c.opens ? "rating" : "installed"));
        }
        if (grade >= 0) {
            // Each tap on the rating row must hand exactly one URL to the opener.
            const size_t before = opener->openedURLs().size();
            driver.tapVisibleRow(*screen->tableView(), {0, grade});
            EXPECT_EQ(opener->openedURLs().size(), before + 1);
        }
        EXPECT_FALSE(anyNoticeShown());
    }
    ASSERT_FALSE(opener->openedURLs().empty());
    // The %1 in the format is filled with the identifier: ".../app/id%1" and "1234567890" give
    // ".../app/id1234567890".
    EXPECT_EQ(opener->openedURLs().back(), QUrl("https://apps.example.com/app/id1234567890"));
}

// The desktop opener passes the URL to the launcher; a launcher returning false is expected to
// bring up kNoBrowserToast, and one returning true no notice at all.
TEST_F(KYSettingControllerTest, TheRatingRowHandsTheStorePageToTheDesktopAndSaysSoWhenNothingTakesIt) {
    signIn(AccountEndpoints::kMotherPhone);
    auto& settings = platform::Settings::shared();
    settings.set(KYSettingController::kStorePageFormatSetting, platform::Json("https://apps.example.com/app/id%1"));
    settings.set(KYSettingController::kStoreIdentifierSetting, platform::Json("1234567890"));
    for (const bool handled : {true, false}) {
        SCOPED_TRACE(handled ? "a browser" : "no browser");
        std::vector<QUrl> launched;
        platform::UrlOpener::setShared(std::make_shared<platform::DesktopUrlOpener>([&](const QUrl& url) {
            launched.push_back(url);
            return handled;
        }));
        const auto screen = show(std::make_shared<KYSettingController>());
        const int grade = rowTitled(*screen, KYSettingController::kGradeTitle);
        ASSERT_GE(grade, 0);
        driver.tapVisibleRow(*screen->tableView(), {0, grade});
        EXPECT_EQ(launched, std::vector<QUrl>{QUrl("https://apps.example.com/app/id1234567890")});
        EXPECT_EQ(driver.notices(),
                  handled ? std::vector<QString>() : std::vector<QString>{KYSchemeUrl::kNoBrowserToast});
        if (!handled) {
            driver.snapshotPng(QStringLiteral("KYSettingController.no-browser.png"));
        }
        // Running the clock a second past the HUD's default duration must clear the toast before
        // the next case.
        driver.advance(UIViewControllerKYHUD::kDefaultDuration + 1);
        EXPECT_FALSE(anyNoticeShown());
    }
}

// The sign-out sheet has two actions: index 1 leaves the person signed in with the settings screen
// on top, index 0 signs out and puts a navigation stack led by the sign-in screen at the root.
TEST_F(KYSettingControllerTest, TheSignOutSheetCancelsOrEndsOnTheSignInScreen) {
    platform::UserDefaults::standard().setBool(true, KYAuthManager::kStartInitedKey);
    signIn(AccountEndpoints::kMotherPhone);
    KYAuthManager::setFromAuth();
    auto container = std::make_shared<KYTabBarController>();
    driver.window().setRootViewController(container);
    driver.window().layoutIfNeededNow();
    const auto navigation = container->navigation();
    ASSERT_TRUE(navigation);
    const auto settings = std::make_shared<KYSettingController>();
    navigation->push(settings, false);
    // Lets the pushed settings screen lay out in the window so that its sign-out button can be
    // found by title.
    driver.advance(0.01);
    driver.window().layoutIfNeededNow();

    const auto signOut = driver.buttonTitled(KYSettingController::kSignOutTitle);
    ASSERT_TRUE(signOut);
    driver.tap(*signOut);
    driver.advance(0.5);
    auto shown = sheet();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->actions().size(), 2u);
    driver.snapshotPng(QStringLiteral("KYSettingController-signout.png"));
    driver.tap(*shown->actionButtons()[1]); // 取消
    driver.advance(0.5);
    EXPECT_FALSE(sheet());
    EXPECT_TRUE(KYUserInfo::sharedUserInfo().isLogin());
    EXPECT_EQ(navigation->topViewController(), settings);
    EXPECT_EQ(driver.window().rootViewController(), container);

    driver.tap(*signOut);
    driver.advance(0.5);
    shown = sheet();
    ASSERT_TRUE(shown);
    driver.tap(*shown->actionButtons()[0]); // 确定
    driver.advance(0.5);
    EXPECT_FALSE(KYUserInfo::sharedUserInfo().isLogin());
    const auto root = std::dynamic_pointer_cast<NavigationController>(driver.window().rootViewController());
    ASSERT_TRUE(root);
    EXPECT_TRUE(std::dynamic_pointer_cast<KYLoginController>(root->viewControllers().front()));
}

// The header's height must equal headerHeight for the window's width and text; three copies of the
// text must add more than 40 points, and the first row must start at or below the header.
TEST_F(KYSettingControllerTest, TheAboutHeaderGrowsWithItsTextAndTheRowsStartBelowIt) {
    signIn(AccountEndpoints::kMotherPhone);
    const auto about = show(std::make_shared<KYAboutController>());
    const double shortHeight = about->headView()->frame().height();
    driver.snapshotPng(QStringLiteral("KYAboutController.png"));
    const auto longer = show(std::make_shared<LongAbout>(3));
    const double longHeight = longer->headView()->frame().height();
    const double width = driver.window().bounds().width();
    EXPECT_DOUBLE_EQ(shortHeight, KYAboutController::headerHeight(width, KYAboutController::kDescription));
    EXPECT_DOUBLE_EQ(longHeight, KYAboutController::headerHeight(width, KYAboutController::kDescription.repeated(3)));
    EXPECT_GT(longHeight, shortHeight + 40);
    const auto firstRow = driver.visibleCell(*longer->tableView(), {0, 0});
    ASSERT_TRUE(firstRow);
    EXPECT_GE(firstRow->frame().y(), longHeight);
}

TEST_F(KYSettingControllerTest, TheAgreementsOpenTheServicesPagesWithTheirText) {
    signIn(AccountEndpoints::kMotherPhone);
    const auto about = show(std::make_shared<KYAboutController>());
    const QString paths[] = {FamilyEndpoints::kUseAgreementPath, FamilyEndpoints::kPrivacyAgreementPath};
    // Row 0 opens the use agreement and row 1 the privacy agreement, both under the service's base
    // URL.
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        driver.tapVisibleRow(*about->tableView(), {0, row});
        driver.advance(kPush);
        const auto page = top<KYWebViewController>();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->url(), service.baseUrl() + paths[row]);
        // Popping without animation brings the about screen back so the next row can be tapped.
        stack->pop(false);
        driver.advance(0.01);
    }
}

} // namespace ky_setting_controller_test
