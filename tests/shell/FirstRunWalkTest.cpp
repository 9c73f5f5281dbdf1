// A new parent's first run through the started app: the window the app
// delegate made, synthetic taps and key presses only, against the local
// service (its accounts and the family's store) over the real HTTP stack.
// Each screen of the walk is one step of the fixture, so that a step can be
// put in front or behind without touching the others.
#include "accounts/KYAuthManager.h"
#include "accounts/KYBabyIdentityController.h"
#include "accounts/KYBabyIdentityView.h"
#include "accounts/KYLoginController.h"
#include "accounts/KYLoginView.h"
#include "accounts/KYParentIdentityController.h"
#include "accounts/KYParentIdentityView.h"
#include "api/KYEndpoints.h"
#include "kit/KYLoading.h"
#include "kit/KYRequest.h"
#include "kit/KYUserInfo.h"
#include "kit/NSDateKYAdditions.h"
#include "home/KYHomeController.h"
#include "shell/AppDelegate.h"
#include "shell/KYStartController.h"
#include "shell/KYTabBarController.h"
#include "controls/KYButton.h"
#include "controls/KYCalendarPickerController.h"
#include "controls/KYTextField.h"

#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/services/ApplicationState.h"
#include "platform/services/PushClient.h"
#include "platform/services/ShareClient.h"
#include "platform/testing/RecordingAnalytics.h"
#include "platform/testing/RecordingPushClient.h"
#include "platform/testing/RecordingShareClient.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/DatePicker.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "tests/platform/toolkit/TextInputTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>
#include <optional>

namespace first_run_walk_test {

using platform::Json;
using platform::NavigationController;
using testing_support::UiDriver;
using testing_support::waitUntil;

namespace {

const QString kSecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");
// A number the service has never seen: it signs up.
const QString kNewPhone = QStringLiteral("13700003333");
const QString kSavePath = KYRequest::path(api::filledUpProfile);
const QString kUserInfoPath = KYRequest::path(api::userInfo);
constexpr double kPush = NavigationController::kTransitionDuration + 0.02;
constexpr double kSheet = 0.4 + 0.02;
constexpr int kYearWheel = 0;

// What the service writes to the log while it lives: where the person at
// the machine reads the code that a text message would have carried.
class ServiceLog {
public:
    ServiceLog() {
        text().clear();
        previous_ = qInstallMessageHandler(&ServiceLog::handle);
    }
    ~ServiceLog() { qInstallMessageHandler(previous_); }
    ServiceLog(const ServiceLog&) = delete;
    ServiceLog& operator=(const ServiceLog&) = delete;

    // The last code logged for the phone; empty when there is none.
    static QString codeFor(const QString& phone) {
        const QRegularExpression line(QStringLiteral("code (\\d{6}) for %1").arg(QRegularExpression::escape(phone)));
        QString code;
        for (auto it = line.globalMatch(text()); it.hasNext();) {
            code = it.next().captured(1);
        }
        return code;
    }

private:
    static QString& text() {
        static QString logged;
        return logged;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        text() += message + QLatin1Char('\n');
    }
    QtMessageHandler previous_ = nullptr;
};

class FirstRunWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& settings = platform::Settings::shared();
        settings.set("service_base_url", service.baseUrl());
        settings.set(KYAuthManager::kClientSecretSetting, kSecret);
        accounts->setClientSecret(kSecret);
        auto opened =
            ServiceStore::open(testing_support::makeTestFolder("first-run-walk") + "/service.sqlite", service.now());
        ASSERT_TRUE(opened.ok());
        courses = CourseEndpoints::install(service, accounts, std::shared_ptr<ServiceStore>(std::move(opened).value()));
        platform::Analytics::setShared(std::make_shared<platform::RecordingAnalytics>());
        platform::ShareClient::setShared(std::make_shared<platform::RecordingShareClient>());
        platform::PushClient::setShared(std::make_shared<platform::RecordingPushClient>());
        platform::ApplicationState::shared().setStateForTesting(platform::ApplicationState::State::Active);
        platform::UserDefaults::standard().removeObjectForKey(KYAuthManager::kLastLoginTimeKey);
        KYAuthManager::install();
        KYUserInfo::sharedUserInfo().reset();
    }
    void TearDown() override {
        typist.reset();
        driver.reset();
        delegate.reset();
        testing_support::resetSignedInApp();
    }

    // --- The steps of the walk, in their order ------------------------------

    // A first start: the intro is the root; its video starts once the first
    // frame is on screen, and "立即体验" hands over to the sign-in screen.
    void startAtTheIntroAndLeaveIt() {
        platform::UserDefaults::standard().removeObjectForKey(KYAuthManager::kStartInitedKey);
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(Json::object()));
        ASSERT_TRUE(std::dynamic_pointer_cast<KYStartController>(delegate->window()->rootViewController()))
            << "a first start shows the intro";
        delegate->didPaintFirstFrame();
        driver = std::make_unique<UiDriver>(delegate->window());
        typist = std::make_unique<text_input_testing::Typist>(driver->sharedWindow());
        driver->window().layoutIfNeededNow();
        driver->advance(0.01);
        driver->snapshotPng(QStringLiteral("FirstRunWalk-0-intro.png"));
        const auto start = std::dynamic_pointer_cast<KYButton>(driver->find([](const platform::View& v) {
            const auto* button = dynamic_cast<const KYButton*>(&v);
            return button && button->currentTitle() == QStringLiteral("立即体验");
        }));
        ASSERT_TRUE(start);
        driver->tap(*start);
        driver->advance(0.01);
        EXPECT_EQ(platform::UserDefaults::standard().objectForKey(KYAuthManager::kStartInitedKey), Json("1"));
    }

    // On the sign-in screen: the phone typed, a code asked for, read from the
    // service's log and typed, and "登录" pressed; the app goes on to the
    // screen it now chooses.
    void signInWithPhone(const QString& phone) {
        const auto login = rootStackTop<KYLoginController>();
        ASSERT_TRUE(login) << "not on the sign-in screen";
        driver->snapshotPng(QStringLiteral("FirstRunWalk-1-sign-in.png"));
        const auto form = login->loginView();
        driver->tap(*form->mobileField());
        typist->type(phone);
        ASSERT_TRUE(form->sendAuthButton()->isEnabled());
        driver->tap(*form->sendAuthButton());
        ASSERT_TRUE(waitUntil([&] { return !ServiceLog::codeFor(phone).isEmpty(); }));
        driver->tap(*form->authField());
        typist->type(ServiceLog::codeFor(phone));
        ASSERT_TRUE(form->loginButton()->isEnabled());
        driver->snapshotPng(QStringLiteral("FirstRunWalk-2-code-typed.png"));
        const auto before = driver->window().rootViewController();
        driver->tap(*form->loginButton());
        ASSERT_TRUE(waitUntil([&] { return driver->window().rootViewController() != before; }));
        driver->window().layoutIfNeededNow();
        driver->advance(0.01);
    }

    // On the parent-role screen: the role, then "下一步".
    void chooseParentRole(int roleTag) {
        ASSERT_TRUE(rootStackTop<KYParentIdentityController>()) << "not on the parent-role screen";
        driver->snapshotPng(QStringLiteral("FirstRunWalk-3-parent-role.png"));
        driver->tapTag(roleTag);
        driver->tapTag(KYParentIdentityView::kNextTag);
        driver->advance(kPush);
    }

    // On the baby-stage screen: the stage and, when it asks for one, a day
    // picked by turning the year wheel (ahead for a due date: to the last
    // day on offer); then "开启你的亲子时光", and the
    // app goes on to the signed-in root.
    void chooseBabyStageAndFinish(int stageTag, int yearRows) {
        const auto screen = rootStackTop<KYBabyIdentityController>();
        ASSERT_TRUE(screen) << "not on the baby-stage screen";
        driver->snapshotPng(QStringLiteral("FirstRunWalk-4-baby-stage.png"));
        driver->tapTag(stageTag);
        if (yearRows != 0) {
            driver->tapTag(KYBabyIdentityView::kDateTag);
            driver->advance(kSheet);
            const auto sheet = std::dynamic_pointer_cast<KYCalendarPickerController>(screen->presentedViewController());
            ASSERT_TRUE(sheet);
            driver->turnWheel(*sheet->datePicker(), kYearWheel, yearRows);
            driver->advance(3);
            driver->snapshotPng(QStringLiteral("FirstRunWalk-5-picker.png"));
            driver->tapButtonTitled(KYCalendarPickerController::kOkTitle, sheet->bannerView());
            driver->advance(kSheet);
        }
        driver->snapshotPng(QStringLiteral("FirstRunWalk-6-baby-stage-filled.png"));
        const auto before = driver->window().rootViewController();
        driver->tapTag(KYBabyIdentityView::kFinishTag);
        ASSERT_TRUE(waitUntil([&] { return driver->window().rootViewController() != before; }));
        driver->window().layoutIfNeededNow();
        driver->advance(0.01);
    }

    // On the signed-in root, with the home screen at the root of its stack.
    void arriveHome() {
        const auto container = std::dynamic_pointer_cast<KYTabBarController>(driver->window().rootViewController());
        ASSERT_TRUE(container) << "not on the signed-in root";
        ASSERT_TRUE(container->navigation());
        EXPECT_TRUE(std::dynamic_pointer_cast<KYHomeController>(container->navigation()->topViewController()));
        // Nothing left on the way when the service goes.
        driver->advance(1.1);
        testing_support::flushAppRequests(AccountEndpoints::kFatherPhone);
        driver->advance(0.5);
        driver->snapshotPng(QStringLiteral("FirstRunWalk-7-home.png"));
    }

    // --- Helpers -----------------------------------------------------------

    template <class Screen>
    std::shared_ptr<Screen> rootStackTop() const {
        const auto stack = std::dynamic_pointer_cast<NavigationController>(driver->window().rootViewController());
        return stack ? std::dynamic_pointer_cast<Screen>(stack->topViewController()) : nullptr;
    }

    ServiceLog log;
    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts = AccountEndpoints::install(service);
    std::shared_ptr<CourseEndpoints> courses;
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>();
    std::unique_ptr<UiDriver> driver;
    std::unique_ptr<text_input_testing::Typist> typist;
};

} // namespace

TEST_F(FirstRunWalkTest, ANewParentGoesFromTheIntroThroughSignInAndTheIdentityToTheHomeScreen) {
    startAtTheIntroAndLeaveIt();
    signInWithPhone(kNewPhone);
    chooseParentRole(KYParentIdentityView::kMotherTag);
    chooseBabyStageAndFinish(KYBabyIdentityView::kExpectantTag, 1);
    arriveHome();

    // What the walk left behind: the service's account and family, and the
    // app's record.
    const auto saves = service.requestsTo(kSavePath);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]->formField("gender"), "female");
    EXPECT_EQ(saves[0]->formField("baby_status"), "expectant");
    EXPECT_FALSE(saves[0]->formField("baby_birthday").isEmpty());
    KYUserInfo& user = KYUserInfo::sharedUserInfo();
    EXPECT_TRUE(user.isLogin());
    EXPECT_TRUE(user.isSetProfile());
    EXPECT_EQ(user.mobilePhone(), kNewPhone);
    EXPECT_EQ(user.gender(), KYGenderFemale);
    EXPECT_EQ(user.babyStatus(), KYBabyStatusExpectant);
    const auto identity = courses->store()->plan().identityOf(user.userID());
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->role, "mother");
    EXPECT_EQ(NSDateKYAdditions::dateFormat(platform::Date::fromTimeIntervalSince1970(double(user.babyBirth())),
                                            "yyyy-MM-dd"),
              saves[0]->formField("baby_birthday"));
}

} // namespace first_run_walk_test
