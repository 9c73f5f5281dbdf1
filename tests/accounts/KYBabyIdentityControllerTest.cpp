// The first-run baby-stage screen, reached from the parent-role screen as a
// newly signed-up parent reaches it, saving against the local service (its
// accounts and the family's store) through the real HTTP stack.
#include "accounts/KYAuthManager.h"
#include "accounts/KYBabyIdentityController.h"
#include "accounts/KYIdentityModel.h"
#include "accounts/KYParentIdentityController.h"
#include "api/KYEndpoints.h"
#include "kit/KYAppEvents.h"
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "kit/KYRequest.h"
#include "kit/KYUserInfo.h"
#include "kit/NSDateKYAdditions.h"
#include "kit/UIColorKYAdditions.h"
#include "shell/KYTabBarController.h"
#include "controls/KYCalendarPickerController.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/DatePicker.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/text/Label.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace ky_baby_identity_controller_test {

using platform::Button;
using platform::Date;
using platform::DatePicker;
using platform::Json;
using platform::NavigationController;
using testing_support::UiDriver;
using testing_support::waitUntil;
using UIColorKYAdditions::colorWithHex;
using View = KYBabyIdentityView;

namespace {

// Set on both the app's settings and the account endpoints, so token requests pass the service's
// client check.
const QString kSecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");
const QString kSavePath = KYRequest::path(api::filledUpProfile);
// The record fetch, counted after each finish to prove that exactly one reload follows the save.
const QString kUserInfoPath = KYRequest::path(api::userInfo);
// The navigation transition plus a small margin, enough time for a push or a pop to land.
constexpr double kPush = NavigationController::kTransitionDuration + 0.02;
// The sheet's delay and spring, and a frame to spare.
constexpr double kSheet = 0.4 + 0.02;
// Three seconds lets a turned wheel come to rest and report its day before the test reads it.
constexpr double kSettle = 3;
// The date picker's year wheel. Turning it moves a day by a year whatever
// the day (the other wheels stop at their month's or year's end): a year
// back is always a birthday on offer, a year ahead a due date past the last
// one on offer, which the picker brings back to that last one.
constexpr int kYearWheel = 0;

// Formats a day the same way the date button's title and the saved baby_birthday field do, so
// tests can compare them as strings.
QString day(Date date) {
    return NSDateKYAdditions::dateFormat(date, QStringLiteral("yyyy-MM-dd"));
}

// Builds everything in the constructor: the service with account and course endpoints, a fresh
// per-test store file, and app state cleared of leftovers from earlier tests.
class KYBabyIdentityControllerTest : public ::testing::Test {
protected:
    KYBabyIdentityControllerTest() {
        auto& settings = platform::Settings::shared();
        settings.set("service_base_url", service.baseUrl());
        settings.set(KYAuthManager::kClientSecretSetting, kSecret);
        accounts->setClientSecret(kSecret);
        // The store is opened at the service's clock in a folder of its own. If it fails, courses
        // stays null and the tests that need it assert on that.
        auto opened =
            ServiceStore::open(testing_support::makeTestFolder("baby-identity") + "/service.sqlite", service.now());
        EXPECT_TRUE(opened.ok());
        if (opened.ok()) {
            courses =
                CourseEndpoints::install(service, accounts, std::shared_ptr<ServiceStore>(std::move(opened).value()));
        }
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        KYCommonData::shareInstance().setServerTimestampOffset(0);
        platform::UserDefaults::standard().setBool(true, KYAuthManager::kStartInitedKey);
        // Clears a pending login callback and the auth flag left by earlier tests before the
        // manager is installed again.
        KYViewController::resetPendingLoginCallbackForTesting();
        KYAuthManager::resetFromAuthForTesting();
        KYAuthManager::install();
        KYUserInfo::sharedUserInfo().reset();
    }
    // Releases the driver first, so the window and its screens are gone before the signed-in app
    // is reset.
    ~KYBabyIdentityControllerTest() override {
        driver.reset();
        testing_support::resetSignedInApp();
    }

    // A parent who never said who they are signs in by phone, the app shows
    // the root it chooses, the role is tapped and "下一步" opens the screen.
    std::shared_ptr<KYBabyIdentityController> open(qint64 role = KYGenderFemale,
                                                   const QString& phone = AccountEndpoints::kNewParentPhone) {
        testing_support::signInByPhone(service, *accounts, phone);
        driver = std::make_unique<UiDriver>();
        driver->window().setRootViewController(KYAuthManager::rootViewController());
        driver->window().layoutIfNeededNow();
        // A short advance lets the first layout pass and any queued work run.
        driver->advance(0.01);
        stack = std::dynamic_pointer_cast<NavigationController>(driver->window().rootViewController());
        if (!stack || !std::dynamic_pointer_cast<KYParentIdentityController>(stack->topViewController())) {
            ADD_FAILURE() << "the parent-role screen is not the root";
            return nullptr;
        }
        // Any role other than female taps the father.
        driver->tapTag(role == KYGenderFemale ? KYParentIdentityView::kMotherTag : KYParentIdentityView::kFatherTag);
        driver->tapTag(KYParentIdentityView::kNextTag);
        driver->advance(kPush);
        // Waits for the push to land before reading the top of the stack.
        return std::dynamic_pointer_cast<KYBabyIdentityController>(stack->topViewController());
    }
    // The date button, and the sheet it opened.
    std::shared_ptr<KYCalendarPickerController> openPicker(KYBabyIdentityController& screen) {
        // Returns null when no calendar sheet is presented after the sheet time.
        driver->tapTag(View::kDateTag);
        driver->advance(kSheet);
        return std::dynamic_pointer_cast<KYCalendarPickerController>(screen.presentedViewController());
    }
    // "开启你的亲子时光", then the save and the reload run to their end.
    void finish() {
        // Records the fetch count first, then waits for the loading overlay to leave the view
        // tree, which marks the end of the save and the reload.
        reloadsBefore = service.requestsTo(kUserInfoPath).size();
        driver->tapTag(View::kFinishTag);
        ASSERT_TRUE(waitUntil([&] { return !KYLoading::sharedInstance()->superview(); }));
        // Extra time for whatever the screen does once loading ends, such as a notice or a root
        // change.
        driver->advance(0.5);
    }
    bool onSignedInRoot() const {
        // The tab bar as the window's root marks the signed-in, profile-set state.
        return std::dynamic_pointer_cast<KYTabBarController>(driver->window().rootViewController()) != nullptr;
    }
    // The one save's form fields, in their order.
    std::vector<std::pair<QString, QString>> savedForm() const {
        // Expects exactly one save and keeps the fields in order, so tests check field order as
        // well as values. Returns an empty form when nothing was saved.
        const auto saves = service.requestsTo(kSavePath);
        EXPECT_EQ(saves.size(), 1u);
        return saves.empty() ? std::vector<std::pair<QString, QString>>{} : saves.back()->formFields();
    }

    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts = AccountEndpoints::install(service);
    std::shared_ptr<CourseEndpoints> courses;
    std::unique_ptr<UiDriver> driver;
    std::shared_ptr<NavigationController> stack;
    // The record fetches before the last finish (the sign-in makes one).
    size_t reloadsBefore = 0;
};

using Form = std::vector<std::pair<QString, QString>>;

} // namespace

// Checks the starting state: no stage chosen, check mark hidden, gender and date rows hidden, the
// boy preselected but hidden, and finish off until a stage allows it.
TEST_F(KYBabyIdentityControllerTest, StartsWithNoStageAndTheFinishButtonOff) {
    const auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->parentType(), KYGenderFemale);
    EXPECT_FALSE(stack->isNavigationBarHidden()) << "the back button leads to the role";
    const auto& shadow = stack->navigationBar()->shadowImage();
    ASSERT_TRUE(shadow.has_value());
    EXPECT_TRUE(shadow->isNull()) << "no rule along the bar's bottom";
    EXPECT_TRUE(driver->findByText<platform::Label>("设置宝宝信息"));
    EXPECT_TRUE(driver->findByText<platform::Label>("推荐定制化陪伴计划"));
    EXPECT_EQ(driver->findByTag<Button>(View::kPreparingTag)->currentTitle(), "备孕");
    EXPECT_EQ(driver->findByTag<Button>(View::kExpectantTag)->currentTitle(), "孕期中");
    EXPECT_EQ(driver->findByTag<Button>(View::kHasChildrenTag)->currentTitle(), "已有宝宝");
    EXPECT_TRUE(driver->findByTag(View::kCheckMarkTag)->isHidden());
    for (const int hidden : {View::kBoyTag, View::kGirlTag, View::kDateTag}) {
        EXPECT_TRUE(driver->findByTag(hidden)->isHidden()) << hidden;
    }
    EXPECT_TRUE(driver->findByTag<Button>(View::kBoyTag)->isSelected());
    EXPECT_FALSE(driver->findByTag<Button>(View::kGirlTag)->isSelected());
    EXPECT_FALSE(driver->findByTag<Button>(View::kFinishTag)->isEnabled());
    EXPECT_EQ(driver->findByTag<Button>(View::kFinishTag)->currentTitle(), "开启你的亲子时光");

    // The layout on the design screen: gaps scale with the height (1 here).
    const auto title = driver->findByText<platform::Label>("设置宝宝信息");
    // On the 667-high design screen the scale is 1, so the title sits 30 from the top.
    EXPECT_DOUBLE_EQ(title->frame().top(), 30 * platform::AppInfo::shared().screen().height / 667);
    const auto preparing = driver->findByTag<Button>(View::kPreparingTag);
    // Stage buttons are 70 wide and 30 apart: expectant starts 30 after preparing's right edge,
    // and has-children starts 70 + 30 + 30 = 130 after it.
    EXPECT_EQ(driver->findByTag<Button>(View::kExpectantTag)->frame().left(), preparing->frame().right() + 30);
    EXPECT_EQ(driver->findByTag<Button>(View::kHasChildrenTag)->frame().left(), preparing->frame().right() + 130);
    EXPECT_EQ(preparing->frame().size(), QSizeF(70, 100));
    driver->snapshotPng(QStringLiteral("KYBabyIdentityController.png"));
}

// Vertical gaps scale by height / 667, while fixed widths stay centred. At 320 × 568 the title
// sits 30 × 568 / 667 ≈ 25.6 from the top and (320 - 200) / 2 = 60 from the left. The screen
// settings are restored at the end.
TEST_F(KYBabyIdentityControllerTest, VerticalGapsScaleWithTheScreenHeight) {
    auto& settings = platform::Settings::shared();
    const Json savedWidth = settings.value("screen_width");
    const Json savedHeight = settings.value("screen_height");
    struct Case {
        double width;
        double height;
    };
    const Case cases[] = {{375, 667}, {320, 568}, {414, 736}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        settings.set("screen_width", c.width);
        settings.set("screen_height", c.height);
        // The driver and the user store are reset so each size starts a new sign-in and a new
        // window.
        driver.reset();
        KYUserInfo::sharedUserInfo().reset();
        ASSERT_TRUE(open());
        const double scale = c.height / 667;
        const auto title = driver->findByText<platform::Label>("设置宝宝信息");
        ASSERT_TRUE(title);
        EXPECT_DOUBLE_EQ(title->frame().top(), 30 * scale);
        EXPECT_EQ(title->frame().left(), (c.width - 200) / 2);
        const auto subtitle = driver->findByText<platform::Label>("推荐定制化陪伴计划");
        const auto preparing = driver->findByTag<Button>(View::kPreparingTag);
        EXPECT_DOUBLE_EQ(preparing->frame().top(), subtitle->frame().bottom() + 55 * scale);
        // The stage row is 270 wide: three 70-wide buttons and two 30 gaps.
        EXPECT_EQ(preparing->frame().left(), (c.width - 270) / 2);
        const auto boy = driver->findByTag<Button>(View::kBoyTag);
        EXPECT_DOUBLE_EQ(boy->frame().top(), preparing->frame().bottom() + 45 * scale);
        // The gender row is 240 wide: two 80-wide buttons with an 80 gap.
        EXPECT_EQ(boy->frame(), QRectF((c.width - 240) / 2, boy->frame().top(), 80, 15));
        EXPECT_EQ(driver->findByTag<Button>(View::kGirlTag)->frame().left(), boy->frame().right() + 80);
        const auto date = driver->findByTag<Button>(View::kDateTag);
        EXPECT_DOUBLE_EQ(date->frame().top(), boy->frame().bottom() + 35 * scale);
        EXPECT_EQ(date->frame().left(), (c.width - 210) / 2);
        const auto finish = driver->findByTag<Button>(View::kFinishTag);
        EXPECT_DOUBLE_EQ(finish->frame().top(), date->frame().bottom() + 60 * scale);
        EXPECT_EQ(finish->frame().size(), QSizeF(240, 40));
        // The tick sits in the picture's lower right corner.
        const auto check = driver->findByTag(View::kCheckMarkTag);
        // This frame is in the stage button's coordinates, so the tick's lower right meets the 70
        // × 70 picture's corner.
        EXPECT_EQ(check->frame().bottomRight(), QPointF(70, 70));
    }
    settings.set("screen_width", savedWidth);
    settings.set("screen_height", savedHeight);
}

// Only the expectant stage has its own date prompt, and the prompt stays on the hidden date button
// after preparing. Tapping the same stage twice changes nothing. Preparing needs no day, so it
// alone enables finish straight away.
TEST_F(KYBabyIdentityControllerTest, StagesShowTheirQuestionsAndASwitchClearsTheDay) {
    const auto screen = open();
    struct Step {
        int tapped;
        qint64 babyType;
        bool gendersShown;
        bool dateShown;
        const char* prompt;
        bool finishEnabled;
    };
    const Step steps[] = {
        {View::kExpectantTag, KYBabyStatusExpectant, false, true, "请设置预产期", false},
        {View::kHasChildrenTag, KYBabyStatusHasChildren, true, true, "请设置宝宝生日", false},
        {View::kHasChildrenTag, KYBabyStatusHasChildren, true, true, "请设置宝宝生日", false}, // again: nothing changes
        {View::kPreparingTag, KYBabyStatusPreparing, false, false, "请设置宝宝生日", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tapped);
        driver->tapTag(step.tapped);
        const auto view = screen->identityView();
        EXPECT_EQ(view->babyType(), step.babyType);
        // The tick moves into the tapped stage button.
        EXPECT_EQ(driver->findByTag(View::kCheckMarkTag)->superview()->tag(), step.tapped);
        EXPECT_FALSE(driver->findByTag(View::kCheckMarkTag)->isHidden());
        for (const int stage : {View::kPreparingTag, View::kExpectantTag, View::kHasChildrenTag}) {
            EXPECT_EQ(driver->findByTag<Button>(stage)->isSelected(), stage == step.tapped);
            EXPECT_EQ(driver->findByTag<Button>(stage)->imageView()->borderColor(),
                      colorWithHex(stage == step.tapped ? 0x6ADDC0 : 0x818181));
        }
        EXPECT_EQ(!driver->findByTag<Button>(View::kBoyTag)->isHidden(), step.gendersShown);
        EXPECT_EQ(!driver->findByTag<Button>(View::kGirlTag)->isHidden(), step.gendersShown);
        EXPECT_EQ(!driver->findByTag<Button>(View::kDateTag)->isHidden(), step.dateShown);
        EXPECT_EQ(driver->findByTag<Button>(View::kDateTag)->currentTitle(), step.prompt);
        EXPECT_EQ(driver->findByTag<Button>(View::kDateTag)->currentTitleColor(), colorWithHex(0x818181));
        EXPECT_EQ(driver->findByTag<Button>(View::kFinishTag)->isEnabled(), step.finishEnabled);
    }

    // A day chosen, then another stage: the day is gone, from the view and
    // from the screen.
    driver->tapTag(View::kExpectantTag);
    // Turning the year ahead by one goes past the last due date offered, so the picker pulls it
    // back to that last day and a day is still chosen.
    const auto sheet = openPicker(*screen);
    ASSERT_TRUE(sheet);
    driver->turnWheel(*sheet->datePicker(), kYearWheel, 1);
    driver->advance(kSettle);
    driver->tapButtonTitled(QStringLiteral("完成"), sheet->bannerView());
    driver->advance(kSheet);
    ASSERT_TRUE(screen->date());
    EXPECT_EQ(driver->findByTag<Button>(View::kDateTag)->currentTitle(), day(*screen->date()));
    EXPECT_EQ(driver->findByTag<Button>(View::kDateTag)->currentTitleColor(), colorWithHex(0x6ADDC0));
    EXPECT_TRUE(driver->findByTag<Button>(View::kFinishTag)->isEnabled());
    // Switching stage clears the chosen day from both the screen and the view, and turns finish
    // off again.
    driver->tapTag(View::kHasChildrenTag);
    EXPECT_FALSE(screen->date());
    EXPECT_TRUE(screen->identityView()->date().isEmpty());
    EXPECT_FALSE(driver->findByTag<Button>(View::kFinishTag)->isEnabled());

    // The gender: one of the two, the boy at first.
    driver->tapTag(View::kGirlTag);
    EXPECT_EQ(screen->identityView()->babyGender(), KYGenderFemale);
    EXPECT_TRUE(driver->findByTag<Button>(View::kGirlTag)->isSelected());
    EXPECT_FALSE(driver->findByTag<Button>(View::kBoyTag)->isSelected());
    driver->tapTag(View::kGirlTag);
    EXPECT_EQ(screen->identityView()->babyGender(), KYGenderFemale);
    driver->tapTag(View::kBoyTag);
    EXPECT_EQ(screen->identityView()->babyGender(), KYGenderMale);
    driver->snapshotPng(QStringLiteral("KYBabyIdentityController-born.png"));
}

// For expectant, the range runs from the moment the sheet opens to exactly 365 days later. For
// has-children it runs from midnight on 2000-01-01 in the app's zone up to now. Both open on
// today.
TEST_F(KYBabyIdentityControllerTest, ThePickerOffersDueDatesAheadAndBirthdaysSince2000) {
    const auto screen = open();
    const Date before = Date::now();
    driver->tapTag(View::kExpectantTag);
    auto sheet = openPicker(*screen);
    ASSERT_TRUE(sheet);
    const Date after = Date::now();
    auto picker = sheet->datePicker();
    ASSERT_TRUE(picker->minimumDate() && picker->maximumDate());
    // The minimum is bracketed by clock readings taken before and after opening, since it is set
    // at that moment.
    EXPECT_GE(*picker->minimumDate(), before);
    EXPECT_LE(*picker->minimumDate(), after);
    EXPECT_DOUBLE_EQ(picker->maximumDate()->timeIntervalSince1970() - picker->minimumDate()->timeIntervalSince1970(),
                     365 * 24 * 3600.0);
    EXPECT_EQ(day(picker->date()), day(before)) << "it opens on today";
    driver->snapshotPng(QStringLiteral("KYBabyIdentityController-picker.png"));
    driver->tapButtonTitled(QStringLiteral("取消"), sheet->bannerView());
    driver->advance(kSheet);

    driver->tapTag(View::kHasChildrenTag);
    sheet = openPicker(*screen);
    ASSERT_TRUE(sheet);
    picker = sheet->datePicker();
    ASSERT_TRUE(picker->minimumDate() && picker->maximumDate());
    EXPECT_EQ(*picker->minimumDate(), *NSDateKYAdditions::dateFromString("2000-01-01", "yyyy-MM-dd"));
    EXPECT_EQ(NSDateKYAdditions::dateFormat(*picker->minimumDate(), "yyyy-MM-dd HH:mm:ss"), "2000-01-01 00:00:00");
    EXPECT_GE(*picker->maximumDate(), before);
    EXPECT_LE(*picker->maximumDate(), Date::now());
    EXPECT_EQ(day(picker->date()), day(before));
    driver->tapButtonTitled(QStringLiteral("取消"), sheet->bannerView());
    driver->advance(kSheet);
}

// The screen takes each day while the wheel turns. So a first cancel, with nothing chosen before,
// keeps the scrolled day, while a later cancel goes back to the day held when the sheet opened.
// Done keeps the new day.
TEST_F(KYBabyIdentityControllerTest, AFirstCancelKeepsTheScrolledDayALaterOneRestoresTheChosenDay) {
    const auto screen = open();
    driver->tapTag(View::kHasChildrenTag);

    // First opening: nothing chosen before, so cancel keeps what scrolling
    // reached.
    auto sheet = openPicker(*screen);
    ASSERT_TRUE(sheet);
    driver->turnWheel(*sheet->datePicker(), kYearWheel, -1);
    driver->advance(kSettle);
    // The day is already set before cancel, because scrolling updates the screen as it goes.
    ASSERT_TRUE(screen->date());
    const Date scrolled = *screen->date();
    EXPECT_EQ(driver->findByTag<Button>(View::kDateTag)->currentTitle(), day(scrolled)) << "shown while scrolling";
    driver->tapButtonTitled(QStringLiteral("取消"), sheet->bannerView());
    driver->advance(kSheet);
    ASSERT_TRUE(screen->date());
    EXPECT_EQ(*screen->date(), scrolled);
    EXPECT_EQ(screen->identityView()->date(), day(scrolled));
    EXPECT_TRUE(driver->findByTag<Button>(View::kFinishTag)->isEnabled());

    // Second opening: it starts on that day; cancelling after scrolling
    // goes back to it.
    sheet = openPicker(*screen);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(day(sheet->datePicker()->date()), day(scrolled));
    driver->turnWheel(*sheet->datePicker(), kYearWheel, -1);
    driver->advance(kSettle);
    EXPECT_NE(day(*screen->date()), day(scrolled));
    driver->tapButtonTitled(QStringLiteral("取消"), sheet->bannerView());
    driver->advance(kSheet);
    EXPECT_EQ(*screen->date(), scrolled);
    EXPECT_EQ(driver->findByTag<Button>(View::kDateTag)->currentTitle(), day(scrolled));

    // Done keeps the new day.
    sheet = openPicker(*screen);
    driver->turnWheel(*sheet->datePicker(), kYearWheel, -1);
    driver->advance(kSettle);
    driver->tapButtonTitled(QStringLiteral("完成"), sheet->bannerView());
    driver->advance(kSheet);
    ASSERT_TRUE(screen->date());
    const auto year = [](Date date) { return NSDateKYAdditions::dateFormat(date, QStringLiteral("yyyy")).toInt(); };
    // The year is one less than the kept day's year, turned back one row from where the sheet
    // opened.
    EXPECT_EQ(year(*screen->date()), year(scrolled) - 1);
    EXPECT_EQ(driver->findByTag<Button>(View::kDateTag)->currentTitle(), day(*screen->date()));
}

// Every save sends gender and baby_status. baby_birthday is added when a day was chosen, and
// baby_gender only for has-children, where the untouched default boy is sent as "male". Each case
// signs in as its own new parent.
TEST_F(KYBabyIdentityControllerTest, FinishingSavesTheWholeIdentityForEachStageAndOpensTheSignedInRoot) {
    struct Case {
        const char* name;
        QString phone;
        qint64 role;
        std::vector<int> taps;  // before the day is chosen
        int yearRows;           // 0: no day; else the year wheel turned so far
        std::vector<int> after; // after the day is chosen
        std::vector<QString> fields;
        const char* babyGender; // "" when not sent
    };
    const Case cases[] = {
        {"preparing", "13700002001", KYGenderFemale, {View::kPreparingTag}, 0, {}, {"gender", "baby_status"}, ""},
        {"expectant",
         "13700002002",
         KYGenderFemale,
         {View::kExpectantTag},
         1,
         {},
         {"gender", "baby_status", "baby_birthday"},
         ""},
        {"born, the boy shown after going through expectant",
         "13700002003",
         KYGenderMale,
         {View::kExpectantTag, View::kHasChildrenTag},
         -4,
         {},
         {"gender", "baby_status", "baby_birthday", "baby_gender"},
         "male"},
        {"born, a girl",
         "13700002004",
         KYGenderMale,
         {View::kHasChildrenTag},
         -1,
         {View::kGirlTag},
         {"gender", "baby_status", "baby_birthday", "baby_gender"},
         "female"},
    };
    // Indexed by the stage value read from the view.
    const char* const statuses[] = {"preparing", "expectant", "has_children"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so the single-save and reload counts cover this case alone.
        service.clearRequests();
        const auto screen = open(c.role, c.phone);
        ASSERT_TRUE(screen);
        for (const int tag : c.taps) {
            driver->tapTag(tag);
        }
        if (c.yearRows != 0) {
            const auto sheet = openPicker(*screen);
            ASSERT_TRUE(sheet);
            driver->turnWheel(*sheet->datePicker(), kYearWheel, c.yearRows);
            driver->advance(kSettle);
            driver->tapButtonTitled(QStringLiteral("完成"), sheet->bannerView());
            driver->advance(kSheet);
        }
        for (const int tag : c.after) {
            driver->tapTag(tag);
        }
        const qint64 stage = screen->identityView()->babyType();
        ASSERT_TRUE(driver->findByTag<Button>(View::kFinishTag)->isEnabled());
        finish();

        const Form form = savedForm();
        std::vector<QString> names;
        for (const auto& field : form) {
            names.push_back(field.first);
        }
        EXPECT_EQ(names, c.fields);
        const LocalService::Request& sent = *service.requestsTo(kSavePath).back();
        EXPECT_EQ(sent.formField("gender"), c.role == KYGenderFemale ? "female" : "male");
        EXPECT_EQ(sent.formField("baby_status"), statuses[stage]);
        if (c.yearRows != 0) {
            ASSERT_TRUE(screen->date());
            EXPECT_EQ(sent.formField("baby_birthday"), day(*screen->date()));
        }
        EXPECT_EQ(sent.formField("baby_gender"), c.babyGender);

        // The record was reloaded and the window holds the signed-in root.
        EXPECT_EQ(service.requestsTo(kUserInfoPath).size(), reloadsBefore + 1);
        EXPECT_TRUE(onSignedInRoot());
        KYUserInfo& user = KYUserInfo::sharedUserInfo();
        EXPECT_TRUE(user.isSetProfile());
        EXPECT_EQ(user.gender(), c.role);
        EXPECT_EQ(user.babyStatus(), stage);
        // The service's family side has the new family.
        ASSERT_TRUE(courses);
        // The service's family store holds the identity under the new user's id.
        const auto identity = courses->store()->plan().identityOf(user.userID());
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->babyStatus, statuses[stage]);
        // Released between cases so the next case's open builds a new window and store.
        driver.reset();
        KYUserInfo::sharedUserInfo().reset();
    }
}

// A save followed by a failed reload still reaches the signed-in root, with the profile flag and
// the gender set locally from what was saved.
TEST_F(KYBabyIdentityControllerTest, AFailedReloadAfterASaveStillLandsOnTheSignedInRoot) {
    const auto screen = open(KYGenderMale);
    ASSERT_TRUE(screen);
    driver->tapTag(View::kPreparingTag);
    service.setFault(LocalService::Fault::Http500, kUserInfoPath);
    finish();
    ASSERT_EQ(service.requestsTo(kUserInfoPath).size(), reloadsBefore + 1);
    EXPECT_TRUE(onSignedInRoot());
    KYUserInfo& user = KYUserInfo::sharedUserInfo();
    EXPECT_TRUE(user.isLogin());
    EXPECT_TRUE(user.isSetProfile()) << "marked here, as the service has it";
    EXPECT_EQ(user.gender(), KYGenderMale);
}

// An invalid-token answer to the reload signs the user out, so nothing is marked and the tab bar
// is not shown.
TEST_F(KYBabyIdentityControllerTest, AReloadThatSignsTheUserOutMarksNothingAndShowsTheSignIn) {
    const auto screen = open(KYGenderMale);
    ASSERT_TRUE(screen);
    driver->tapTag(View::kPreparingTag);
    service.setFault(LocalService::Fault::InvalidToken, kUserInfoPath);
    finish();
    KYUserInfo& user = KYUserInfo::sharedUserInfo();
    EXPECT_FALSE(user.isLogin());
    EXPECT_FALSE(user.isSetProfile()) << "nobody's record is marked";
    EXPECT_FALSE(onSignedInRoot());
}

// A business failure shows the service's message, and a transport failure shows the client's
// broadcast message. Either way the screen stays on top. Each 3-second advance lets one notice go,
// so the next check sees one notice.
TEST_F(KYBabyIdentityControllerTest, FailuresAreShownAndTheScreenStays) {
    const auto screen = open();
    ASSERT_TRUE(screen);
    driver->tapTag(View::kPreparingTag);

    // A business failure: its message as an error notice.
    service.route(kSavePath, [](const LocalService::Request&) {
        // A non-zero code with a message makes the envelope a business failure.
        return LocalService::envelope(200999, QStringLiteral("保存失败，请重试"));
    });
    finish();
    EXPECT_EQ(driver->notices(), std::vector<QString>{"保存失败，请重试"});
    EXPECT_EQ(stack->topViewController(), screen);
    EXPECT_FALSE(onSignedInRoot());
    driver->advance(3);

    // A transport failure: the client's broadcast, shown by the screen.
    service.setFault(LocalService::Fault::Http500, kSavePath);
    finish();
    const auto shown = driver->notices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].startsWith("(>_<)网络君不给力")) << shown[0].toStdString();
    EXPECT_EQ(stack->topViewController(), screen);
    driver->advance(3);

    // Any API error while the screen is up.
    KYAppEvents::apiError().post({KYAppEvents::APIError::kTransportFailure, "网络不给力", std::nullopt});
    EXPECT_EQ(driver->notices(), std::vector<QString>{"网络不给力"});
    driver->advance(0.5); // faded in
    driver->snapshotPng(QStringLiteral("KYBabyIdentityController-notice.png"));
}

// Only a weak pointer outlives the inner scope, so once the pop completes nothing must keep the
// screen. Popping without finishing sends no save and returns to the role screen.
TEST_F(KYBabyIdentityControllerTest, LeavingWithTheBackButtonSavesNothingAndReleasesTheScreen) {
    std::weak_ptr<KYBabyIdentityController> weak;
    {
        const auto screen = open();
        ASSERT_TRUE(screen);
        weak = screen;
        driver->tapTag(View::kPreparingTag);
    }
    // Popped without animation, so a short advance is enough.
    stack->pop(false);
    driver->advance(0.05);
    EXPECT_FALSE(weak.lock()) << "nothing holds the screen once it is popped";
    EXPECT_TRUE(service.requestsTo(kSavePath).empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<KYParentIdentityController>(stack->topViewController()));
}

// Parent gender is "female" only for KYGenderFemale and "male" otherwise. An unknown stage value
// such as 7 is sent as has_children. The day is left out for preparing even when one is given, and
// baby_gender appears only for has-children, with an unknown gender sent as "unknown".
TEST(KYIdentityModel, TheFormNamesTheStageAndSendsTheDayAsTheAppsZoneReadsIt) {
    const platform::TimeZone saved = platform::TimeZone::defaultZone();
    // Fixes the default zone at UTC+8 so the day is read in that zone; the earlier zone is put
    // back at the end.
    platform::TimeZone::setDefaultZone(platform::TimeZone::fixed(8 * 3600));
    // 2017-08-01 00:30 in China: still 31 July in UTC.
    const Date dueDate = Date::fromTimeIntervalSince1970(1501518600);
    struct Case {
        qint64 parent;
        qint64 stage;
        qint64 babyGender;
        std::optional<Date> birth;
        Form form;
    };
    const Case cases[] = {
        {KYGenderFemale,
         KYBabyStatusPreparing,
         KYGenderMale,
         dueDate,
         {{"gender", "female"}, {"baby_status", "preparing"}}},
        {KYGenderFemale,
         KYBabyStatusExpectant,
         KYGenderMale,
         dueDate,
         {{"gender", "female"}, {"baby_status", "expectant"}, {"baby_birthday", "2017-08-01"}}},
        {KYGenderMale,
         KYBabyStatusHasChildren,
         KYGenderMale,
         dueDate,
         {{"gender", "male"},
          {"baby_status", "has_children"},
          {"baby_birthday", "2017-08-01"},
          {"baby_gender", "male"}}},
        {KYGenderUnknown,
         7,
         KYGenderFemale,
         dueDate,
         {{"gender", "male"},
          {"baby_status", "has_children"},
          {"baby_birthday", "2017-08-01"},
          {"baby_gender", "female"}}},
        {KYGenderMale,
         KYBabyStatusHasChildren,
         KYGenderUnknown,
         dueDate,
         {{"gender", "male"},
          {"baby_status", "has_children"},
          {"baby_birthday", "2017-08-01"},
          {"baby_gender", "unknown"}}},
    };
    for (const Case& c : cases) {
        const Json form = KYIdentityModel::parameters(c.parent, c.stage, c.babyGender, c.birth);
        Form fields;
        // The comparison is order-sensitive, so keys() must yield the fields in the expected
        // order.
        for (const QString& key : form.keys()) {
            fields.emplace_back(key, form[key].stringValue());
        }
        EXPECT_EQ(fields, c.form) << form;
    }
    platform::TimeZone::setDefaultZone(saved);
}

} // namespace ky_baby_identity_controller_test
