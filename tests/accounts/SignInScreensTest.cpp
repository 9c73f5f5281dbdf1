// The sign-in and verify-phone screens against the local service, through
// the real HTTP stack, driven in a real window by taps and key presses.
#include "accounts/KYAuthManager.h"
#include "accounts/KYLoginController.h"
#include "accounts/KYLoginDetailController.h"
#include "accounts/KYLoginView.h"
#include "accounts/KYParentIdentityController.h"
#include "api/KYEndpoints.h"
#include "kit/KYAppEvents.h"
#include "kit/KYCommonData.h"
#include "kit/KYLoading.h"
#include "kit/KYRequest.h"
#include "kit/KYUserInfo.h"
#include "kit/KYViewController.h"
#include "shell/KYTabBarController.h"
#include "controls/KYButton.h"
#include "controls/KYTextField.h"
#include "web/KYWebViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/services/ShareClient.h"
#include "platform/services/SocialAuthClient.h"
#include "platform/testing/RecordingShareClient.h"
#include "platform/testing/ScriptedSocialAuthClient.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/text/AttributedString.h"
#include "platform/toolkit/text/Label.h"
#include "service/accounts/AccountEndpoints.h"
#include "tests/platform/toolkit/TextInputTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace sign_in_screens_test {

using platform::Json;
using platform::NavigationController;
using platform::Scheduler;
using platform::ScriptedSocialAuthClient;
using platform::SocialAuthClient;
using testing_support::UiDriver;
using testing_support::userStore;
using testing_support::waitUntil;

namespace {

// The same secret goes into the app's settings and into the local account service in the
// constructor.
const QString kSecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");
// Paths come from KYRequest::path, so the tests look up requests under the same paths the app
// sends to.
const QString kCodePath = KYRequest::path(api::sendValidationCode);
const QString kTokenPath = KYRequest::path(api::token);
const QString kSocialPath = KYRequest::path(api::thirdPartyCallback);
const QString kBindPath = KYRequest::path(api::bindAccount);
// Each transition's duration plus 0.02 s, so advancing by it surely finishes the animation.
constexpr double kPush = NavigationController::kTransitionDuration + 0.02;
constexpr double kPresent = platform::ViewController::kPresentDuration + 0.02;

// The app's screen size for one test, put back afterwards.
class ScreenSize {
public:
    // Reads both size settings on construction and writes them back on destruction, so a size set
    // by one test never reaches the next.
    ScreenSize() : width_(settings().value("screen_width")), height_(settings().value("screen_height")) {}
    ~ScreenSize() {
        settings().set("screen_width", width_);
        settings().set("screen_height", height_);
    }
    void set(double width, double height) {
        settings().set("screen_width", width);
        settings().set("screen_height", height);
    }

private:
    static platform::Settings& settings() { return platform::Settings::shared(); }
    Json width_;
    Json height_;
};

class SignInScreensTest : public ::testing::Test {
protected:
    // Points the app at the local service, forces Wi-Fi reachability and a zero server time
    // offset, installs the recording share and scripted social clients, and resets the pending
    // login callback, the from-auth flag and the user store before KYAuthManager is installed.
    SignInScreensTest() {
        auto& settings = platform::Settings::shared();
        settings.set("service_base_url", service.baseUrl());
        settings.set(KYAuthManager::kClientSecretSetting, kSecret);
        accounts->setClientSecret(kSecret);
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        KYCommonData::shareInstance().setServerTimestampOffset(0);
        platform::UserDefaults::standard().setBool(true, KYAuthManager::kStartInitedKey);
        platform::ShareClient::setShared(share);
        SocialAuthClient::setShared(social);
        KYViewController::resetPendingLoginCallbackForTesting();
        KYAuthManager::resetFromAuthForTesting();
        KYAuthManager::install();
        userStore().reset();
    }
    ~SignInScreensTest() override {
        // The window and its screens go before the shared state they use.
        typist.reset();
        driver.reset();
        SocialAuthClient::setShared(nullptr);
        // Runs after the window is gone, so the screens cannot touch the shared app state once it
        // is reset.
        testing_support::resetSignedInApp();
    }

    // A window of the current screen size, and a keyboard to type into it.
    UiDriver& window() {
        // The window is made on first use, so a test can set the screen size before any window
        // exists; dropping driver and typist gives a new window at the next call.
        if (!driver) {
            driver = std::make_unique<UiDriver>();
            typist = std::make_unique<text_input_testing::Typist>(driver->sharedWindow());
        }
        return *driver;
    }
    void showRoot(std::shared_ptr<platform::ViewController> root) {
        window().window().setRootViewController(std::move(root));
        window().window().layoutIfNeededNow();
        window().advance(0.01);
    }
    // The root the app would choose now, and the screen on top of its stack.
    template <class Screen>
    std::shared_ptr<Screen> showChosenRoot() {
        // Null when the chosen root is not a navigation controller or its top screen is not of the
        // asked type.
        showRoot(KYAuthManager::rootViewController());
        auto navigation = std::dynamic_pointer_cast<NavigationController>(window().window().rootViewController());
        return navigation ? std::dynamic_pointer_cast<Screen>(navigation->topViewController()) : nullptr;
    }
    std::shared_ptr<KYLoginController> showSignInRoot() { return showChosenRoot<KYLoginController>(); }

    void backspace(KYTextField& field, int times = 1) {
        // The tap focuses the field so that the backspaces go to it.
        window().tap(field);
        for (int i = 0; i < times; ++i) {
            typist->press(Qt::Key_Backspace);
        }
    }
    // The phone typed, the SMS code asked for and read where the person
    // would, and typed; the sign-in button not yet pressed.
    void fillForm(KYLoginView& form, const QString& phone) {
        typist->typeInto(window(), *form.mobileField(), phone);
        window().tap(*form.sendAuthButton());
        // Waits until the local service holds a code for this phone, then types exactly that code.
        ASSERT_TRUE(waitUntil([&] { return !accounts->validationCodeFor(phone).isEmpty(); }));
        typist->typeInto(window(), *form.authField(), accounts->validationCodeFor(phone));
    }
    // The texts of the notices now on screen; none before there is a window.
    std::vector<QString> shownNotices() const { return driver ? driver->notices() : std::vector<QString>{}; }
    bool loadingShown() const {
        // The overlay counts as shown only while it is attached to a view and not hidden.
        const auto overlay = KYLoading::sharedInstance();
        return overlay->superview() != nullptr && !overlay->isHidden();
    }

    LocalService service;
    // Installed into the service declared just above, which must therefore be built first.
    std::shared_ptr<AccountEndpoints> accounts = AccountEndpoints::install(service);
    std::shared_ptr<platform::RecordingShareClient> share = std::make_shared<platform::RecordingShareClient>();
    std::shared_ptr<ScriptedSocialAuthClient> social = std::make_shared<ScriptedSocialAuthClient>();
    ScreenSize screenSize;
    std::unique_ptr<UiDriver> driver;
    std::unique_ptr<text_input_testing::Typist> typist;
};

} // namespace

// The form

TEST_F(SignInScreensTest, ThePhoneDecidesTheSendButtonAndTheHintAndBothFieldsTheSignInButton) {
    // Sending and the hint need eleven digits starting with 1; signing in needs such a number plus
    // a code.
    struct Case {
        const char* name;
        QString phone;
        QString code;
        bool sendEnabled;
        bool hintShown;
        bool loginEnabled;
    };
    const Case cases[] = {
        {"a mobile number", "13812345678", "", true, true, false},
        {"a mobile number and a code", "13812345678", "4321", true, true, true},
        {"ten digits", "1381234567", "4321", false, false, false},
        {"twelve digits", "138123456789", "4321", false, false, false},
        {"not starting with 1", "23812345678", "4321", false, false, false},
    };
    const auto login = showSignInRoot();
    ASSERT_TRUE(login);
    const auto form = login->loginView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both fields are emptied directly before each case, so the cases do not build on each
        // other's text.
        form->mobileField()->setText(QString());
        form->authField()->setText(QString());
        typist->typeInto(window(), *form->mobileField(), c.phone);
        if (!c.code.isEmpty()) {
            typist->typeInto(window(), *form->authField(), c.code);
        }
        EXPECT_EQ(form->sendAuthButton()->isEnabled(), c.sendEnabled);
        EXPECT_EQ(!form->desLabel()->isHidden(), c.hintShown);
        EXPECT_EQ(form->loginButton()->isEnabled(), c.loginEnabled);
    }

    // Deleting a digit takes the offer back.
    form->mobileField()->setText(QString());
    typist->typeInto(window(), *form->mobileField(), "13812345678");
    ASSERT_TRUE(form->sendAuthButton()->isEnabled());
    // Removing one digit leaves ten, which turns off sending, the hint and signing in.
    backspace(*form->mobileField());
    EXPECT_FALSE(form->sendAuthButton()->isEnabled());
    EXPECT_TRUE(form->desLabel()->isHidden());
    EXPECT_FALSE(form->loginButton()->isEnabled());
}

TEST_F(SignInScreensTest, BlanksAroundTheNumberKeepTheSendButtonOffButTheTrimmedNumberSignsIn) {
    const auto login = showSignInRoot();
    const auto form = login->loginView();
    // A number pad types no blanks; a pasted or restored text can hold them.
    form->mobileField()->setText(" 13812345678 ");
    // setText alone does not run the change handler, so it is called here as a typed edit would.
    form->textFieldDidChanged(*form->mobileField());
    typist->typeInto(window(), *form->authField(), "123456");
    // The blanks keep sending off, yet signing in is on, and the token request must carry the
    // trimmed number as the username.
    EXPECT_FALSE(form->sendAuthButton()->isEnabled());
    EXPECT_TRUE(form->desLabel()->isHidden());
    ASSERT_TRUE(form->loginButton()->isEnabled());

    window().tap(*form->loginButton());
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo(kTokenPath).empty(); }));
    EXPECT_EQ(service.requestsTo(kTokenPath)[0]->formField("username"), AccountEndpoints::kMotherPhone);
}

// The title shows "30s" at the tap, "29s" after one second, "1s" after 29 and the send title after
// 30; focus moves to the code field.
TEST_F(SignInScreensTest, SendingACodeCountsThirtySecondsFromTheFirstTickAndThenOffersItAgain) {
    const auto login = showSignInRoot();
    const auto form = login->loginView();
    typist->typeInto(window(), *form->mobileField(), AccountEndpoints::kMotherPhone);

    window().tap(*form->sendAuthButton());
    EXPECT_EQ(form->sendAuthButton()->currentTitle(), "30s");
    EXPECT_FALSE(form->sendAuthButton()->isEnabled());
    EXPECT_TRUE(form->desLabel()->isHidden());
    EXPECT_TRUE(form->authField()->isFirstResponder()) << "the code comes next";
    ASSERT_TRUE(waitUntil([&] { return !accounts->validationCodeFor(AccountEndpoints::kMotherPhone).isEmpty(); }));
    const auto sent = service.requestsTo(kCodePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->formField("type"), "sms");
    EXPECT_EQ(sent[0]->formField("mobile_phone"), AccountEndpoints::kMotherPhone);
    window().snapshotPng(QStringLiteral("KYLoginController-counting.png"));

    window().advance(1);
    EXPECT_EQ(form->sendAuthButton()->currentTitle(), "29s");
    // Editing the number during the wait changes nothing.
    backspace(*form->mobileField());
    // Typing a digit back after the backspace restores an eleven-digit number, but sending stays
    // off because the countdown is still running.
    typist->type("8");
    EXPECT_FALSE(form->sendAuthButton()->isEnabled());
    EXPECT_TRUE(form->desLabel()->isHidden());

    window().advance(28);
    EXPECT_EQ(form->sendAuthButton()->currentTitle(), "1s");
    window().advance(1);
    EXPECT_EQ(form->sendAuthButton()->currentTitle(), KYLoginView::kSendCodeTitle);
    EXPECT_TRUE(form->sendAuthButton()->isEnabled());
    EXPECT_FALSE(form->desLabel()->isHidden());
}

// Every case routes the code path to a refusal with a message; a fault set on top turns the answer
// into HTTP 500, which shows no notice, while the refusal shows its message.
TEST_F(SignInScreensTest, AFailedCodeRequestResetsTheButtonAtOnceAndKeepsTheHintHidden) {
    struct Case {
        const char* name;
        bool voice;
        std::optional<LocalService::Fault> fault; // else a refusal with a message
        std::vector<QString> notices;
    };
    const Case cases[] = {
        {"text, refused", false, std::nullopt, {"号码暂不可用"}},
        {"text, server error", false, LocalService::Fault::Http500, {}},
        {"voice, refused", true, std::nullopt, {"号码暂不可用"}},
        {"voice, server error", true, LocalService::Fault::Http500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearFaults();
        service.route(kCodePath, [](const LocalService::Request&) {
            return LocalService::envelope(AccountEndpoints::kNotMobileCode, QStringLiteral("号码暂不可用"));
        });
        if (c.fault) {
            service.setFault(*c.fault, kCodePath);
        }
        const auto login = showSignInRoot();
        const auto form = login->loginView();
        typist->typeInto(window(), *form->mobileField(), AccountEndpoints::kMotherPhone);
        window().tap(c.voice ? static_cast<platform::View&>(*form->voiceAuthButton())
                             : static_cast<platform::View&>(*form->sendAuthButton()));
        // The countdown starts at the tap, before any answer, and the failure must stop it at
        // once.
        EXPECT_EQ(form->sendAuthButton()->currentTitle(), "30s");

        ASSERT_TRUE(waitUntil([&] { return form->sendAuthButton()->isEnabled(); }));
        EXPECT_EQ(form->sendAuthButton()->currentTitle(), KYLoginView::kSendCodeTitle);
        EXPECT_TRUE(form->desLabel()->isHidden());
        EXPECT_EQ(shownNotices(), c.notices);
        window().advance(2);
        EXPECT_EQ(form->sendAuthButton()->currentTitle(), KYLoginView::kSendCodeTitle) << "no countdown left";
        EXPECT_TRUE(form->desLabel()->isHidden()) << "until the number is edited";
        // Runs out any timer left from this case before the next one starts.
        window().advance(30);
    }
}

// A voice code hides the hint, starts the same countdown, shows kVoiceCallNotice and sends type
// "voice".
TEST_F(SignInScreensTest, AVoiceCodeTellsThePersonToExpectACall) {
    const auto login = showSignInRoot();
    const auto form = login->loginView();
    typist->typeInto(window(), *form->mobileField(), AccountEndpoints::kMotherPhone);
    ASSERT_FALSE(form->desLabel()->isHidden());
    window().tap(*form->voiceAuthButton());
    EXPECT_EQ(form->sendAuthButton()->currentTitle(), "30s");
    EXPECT_TRUE(form->desLabel()->isHidden());
    ASSERT_TRUE(waitUntil([&] { return !shownNotices().empty(); }));
    EXPECT_EQ(shownNotices(), std::vector<QString>{KYLoginController::kVoiceCallNotice});
    EXPECT_EQ(service.requestsTo(kCodePath)[0]->formField("type"), "voice");
}

TEST_F(SignInScreensTest, TheCodeFieldsReturnKeyClosesTheKeyboard) {
    const auto login = showSignInRoot();
    const auto form = login->loginView();
    typist->typeInto(window(), *form->authField(), "12");
    typist->press(Qt::Key_Return);
    EXPECT_FALSE(form->authField()->isFirstResponder());
    EXPECT_EQ(form->authField()->text(), "12");
}

TEST_F(SignInScreensTest, TheVerifyPhoneScreenFocusesThePhoneHalfASecondAfterItLoads) {
    showRoot(std::make_shared<NavigationController>(KYLoginDetailController::initWithToken("temp")));
    const auto detail = std::dynamic_pointer_cast<KYLoginDetailController>(
        std::dynamic_pointer_cast<NavigationController>(window().window().rootViewController())->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->title(), "验证手机号");
    // Not focused at 0.47 s but focused at 0.51 s, so the delay is about half a second.
    window().advance(0.47);
    EXPECT_FALSE(detail->loginView()->mobileField()->isFirstResponder());
    window().advance(0.04);
    EXPECT_TRUE(detail->loginView()->mobileField()->isFirstResponder());
    EXPECT_EQ(detail->loginView()->frame().top(), KYLoginDetailController::kFormTop);
    EXPECT_EQ(detail->loginView()->loginButton()->currentTitle(), "完成");
    EXPECT_EQ(detail->loginView()->titleLabel()->text(), "为了你的账号安全，请验证手机号码");
    typist->typeInto(window(), *detail->loginView()->mobileField(), AccountEndpoints::kMotherPhone);
    window().snapshotPng(QStringLiteral("KYLoginDetailController.png"));
}

// The banner is width times 430/667, e.g. 375 wide gives about 241.75 and a form top of about
// 271.75; at 480 high it is also scaled by 0.6; the gap above the sign-in button is 40 at heights
// 667 and 736 and 20 at 568 and 480.
TEST_F(SignInScreensTest, TheBannerAndTheSignInButtonFollowTheScreenHeight) {
    struct Case {
        double width;
        double height;
        double bannerHeight;
        double loginGap;
    };
    const Case cases[] = {
        {375, 667, 375 * 430.0 / 667, 40},
        {414, 736, 414 * 430.0 / 667, 40},
        {320, 568, 320 * 430.0 / 667, 20},
        {320, 480, 320 * 430.0 / 667 * 0.6, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // A new window per size, since the window is made once and the size must be set before it.
        typist.reset();
        driver.reset();
        screenSize.set(c.width, c.height);
        const auto login = showSignInRoot();
        EXPECT_DOUBLE_EQ(login->bannerImageView()->frame().height(), c.bannerHeight);
        EXPECT_EQ(login->bannerImageView()->frame().width(), c.width);
        const auto form = login->loginView();
        EXPECT_DOUBLE_EQ(form->frame().top(), c.bannerHeight + 30);
        EXPECT_DOUBLE_EQ(form->loginButton()->frame().top() - form->desLabel()->frame().bottom(), c.loginGap);
        EXPECT_EQ(form->loginButton()->frame(),
                  QRectF((c.width - 260) / 2, form->loginButton()->frame().top(), 260, 40));
        EXPECT_DOUBLE_EQ(form->viewHeight(), form->footDescribeLabel()->frame().bottom());
        // At 667 high the line sits at 572 and the other-login view starts 0.5 below it, at 572.5.
        EXPECT_EQ(login->sepLine()->frame(), QRectF(0, c.height - 95, c.width, 0.5));
        EXPECT_EQ(login->otherLoginView()->frame(), QRectF(0, c.height - 94.5, c.width, 95));
        // The agreement link sits at the line's right end, under its button.
        EXPECT_EQ(form->footLinkLabel()->frame().right(), form->footDescribeLabel()->frame().right());
        EXPECT_EQ(form->registerDelegateButton()->frame(), form->footLinkLabel()->frame());

        // The verify-phone form keeps its 40 points whatever the height.
        const auto verify = KYLoginView::initWithLoginViewType(KYLoginViewType::VerifyPhone);
        verify->layoutIfNeeded();
        EXPECT_EQ(verify->loginButton()->frame().top() - verify->desLabel()->frame().bottom(), 40);
        EXPECT_EQ(verify->viewHeight(), verify->loginButton()->frame().bottom());
        if (c.height == 568) {
            window().snapshotPng(QStringLiteral("KYLoginController-568.png"));
        }
    }
    window().snapshotPng(QStringLiteral("KYLoginController-480.png"));
}

// The QQ button appears only when the second installed flag and single sign-on support are both
// on; the WeChat button is expected in every case.
TEST_F(SignInScreensTest, QQIsOfferedOnlyWhereItsAppCanSignInByItself) {
    struct Case {
        bool installed;
        bool singleSignOn;
        bool offered;
    };
    const Case cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.installed << c.singleSignOn);
        share->setInstalled(true, c.installed);
        social->setQQSingleSignOnSupported(c.singleSignOn);
        const auto login = showSignInRoot();
        const auto wechat = login->wechatButton();
        ASSERT_TRUE(wechat);
        EXPECT_EQ(login->qqButton() != nullptr, c.offered);
        if (c.offered) {
            // Two 45-point buttons 41 apart centred in 375: (375 - 90 - 41) / 2 = 122, so QQ
            // starts at 122 + 45 + 41 = 208; alone, WeChat sits at (375 - 45) / 2 = 165.
            EXPECT_EQ(wechat->frame(), QRectF((375 - 90 - 41) / 2.0, 25, 45, 45));
            EXPECT_EQ(login->qqButton()->frame(), QRectF(wechat->frame().right() + 41, 25, 45, 45));
            window().snapshotPng(QStringLiteral("KYLoginController-wechat-qq.png"));
        } else {
            EXPECT_EQ(wechat->frame(), QRectF((375 - 45) / 2.0, 25, 45, 45));
        }
    }
}

// Signing in

TEST_F(SignInScreensTest, ARootSignInSavesFirstAndThenReplacesTheRoot) {
    struct Case {
        QString phone;
        bool identitySaved;
    };
    // The mother's account is expected to end on the tab bar, the new parent's on the identity
    // screen inside a navigation stack.
    const Case cases[] = {{AccountEndpoints::kMotherPhone, true}, {AccountEndpoints::kNewParentPhone, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone.toStdString());
        userStore().reset();
        KYAuthManager::resetFromAuthForTesting();
        const auto login = showSignInRoot();
        ASSERT_TRUE(login);
        const auto loginStack = window().window().rootViewController();
        std::optional<bool> rootWasSignInAtSave;
        // Records whether the sign-in stack was still the root when the login change fired, which
        // shows the user was saved before the root was replaced.
        const platform::Subscription saved =
            KYAppEvents::loginStatusChange().observe([&](const KYAppEvents::LoginStatusChange&) {
                rootWasSignInAtSave = window().window().rootViewController() == loginStack;
            });
        fillForm(*login->loginView(), c.phone);
        window().tap(*login->loginView()->loginButton());
        EXPECT_TRUE(loadingShown());
        ASSERT_TRUE(waitUntil([&] { return window().window().rootViewController() != loginStack; }));

        EXPECT_EQ(rootWasSignInAtSave, std::optional<bool>(true)) << "saved while the sign-in screen was the root";
        EXPECT_TRUE(userStore().isLogin());
        EXPECT_TRUE(KYAuthManager::isFromAuth());
        // The sign-in's overlay is gone; a home screen without a cached
        // answer puts up its own for its first load.
        EXPECT_TRUE(!loadingShown() || KYLoading::sharedInstance()->superview() != login->view());
        const auto root = window().window().rootViewController();
        if (c.identitySaved) {
            EXPECT_TRUE(std::dynamic_pointer_cast<KYTabBarController>(root));
        } else {
            const auto stack = std::dynamic_pointer_cast<NavigationController>(root);
            ASSERT_TRUE(stack);
            EXPECT_TRUE(std::dynamic_pointer_cast<KYParentIdentityController>(stack->topViewController()));
        }
        // The next case starts from an empty window.
        showRoot(std::make_shared<platform::ViewController>());
        Scheduler::main().runUntilIdle();
    }
}

// Here the sign-in screen is presented over the app by loginWithCallback: the user is saved only
// after the dismissal ends, then the callback runs, the root stays and the from-auth flag stays
// off.
TEST_F(SignInScreensTest, AGatedSignInDismissesFirstThenSavesAndTheGateGoesOn) {
    auto screen = std::make_shared<KYViewController>();
    showRoot(std::make_shared<NavigationController>(screen));
    bool gateRan = false;
    screen->loginWithCallback([&gateRan] { gateRan = true; });
    window().advance(kPresent);
    const auto presented =
        std::dynamic_pointer_cast<NavigationController>(screen->navigationController()->presentedViewController());
    ASSERT_TRUE(presented);
    const auto login = std::dynamic_pointer_cast<KYLoginController>(presented->topViewController());
    ASSERT_TRUE(login);
    EXPECT_TRUE(presented->isNavigationBarHidden());

    fillForm(*login->loginView(), AccountEndpoints::kMotherPhone);
    window().tap(*login->loginView()->loginButton());
    // While the presented stack is still leaving, nothing is saved and the callback has not run.
    ASSERT_TRUE(waitUntil([&] { return presented->isBeingDismissed(); }));
    EXPECT_FALSE(userStore().isLogin()) << "nothing is saved while the sign-in screen is still up";
    EXPECT_FALSE(gateRan);

    window().advance(kPresent);
    EXPECT_TRUE(userStore().isLogin());
    EXPECT_EQ(userStore().userID(), AccountEndpoints::kMotherId);
    EXPECT_TRUE(gateRan);
    EXPECT_FALSE(screen->navigationController()->presentedViewController());
    EXPECT_EQ(window().window().rootViewController(), screen->navigationController()) << "the root stays";
    EXPECT_FALSE(KYAuthManager::isFromAuth());
}

TEST_F(SignInScreensTest, EveryFailedSignInSaysSoAndKeepsTheInput) {
    struct Case {
        const char* name;
        bool wrongCode;
        QString faultPath;
    };
    const Case cases[] = {
        {"a wrong code", true, {}},
        {"the token grant fails", false, kTokenPath},
        {"the user record fails", false, KYRequest::path(api::userInfo)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearFaults();
        const auto login = showSignInRoot();
        const auto form = login->loginView();
        fillForm(*form, AccountEndpoints::kMotherPhone);
        if (c.wrongCode) {
            const QString code = form->authField()->text();
            // Keeps the first five characters and bumps the last digit by one modulo 10, e.g.
            // "123459" becomes "123450", so the code is surely wrong.
            form->authField()->setText(code.left(5) + QString::number((code.right(1).toInt() + 1) % 10));
        }
        if (!c.faultPath.isEmpty()) {
            service.setFault(LocalService::Fault::Http500, c.faultPath);
        }
        const QString code = form->authField()->text();
        const auto loginStack = window().window().rootViewController();
        window().tap(*form->loginButton());
        ASSERT_TRUE(waitUntil([&] { return !shownNotices().empty(); }));
        EXPECT_EQ(shownNotices(), std::vector<QString>{KYLoginController::kSignInFailed});
        EXPECT_FALSE(loadingShown());
        EXPECT_FALSE(userStore().isLogin());
        EXPECT_EQ(window().window().rootViewController(), loginStack);
        EXPECT_EQ(form->mobileField()->text(), AccountEndpoints::kMotherPhone);
        EXPECT_EQ(form->authField()->text(), code);
        // Lets the notice and the code countdown run out before the next case.
        window().advance(3);
        window().advance(30);
    }
}

// Social sign-in

TEST_F(SignInScreensTest, SocialAuthorisationProblemsAreReportedOrNot) {
    struct Case {
        const char* name;
        // Each case puts up its notice at the tap, with no overlay left behind.
        std::optional<ScriptedSocialAuthClient::Outcome> outcome; // none: this machine's own client
        std::vector<QString> notices;
    };
    const Case cases[] = {
        {"cancelled", ScriptedSocialAuthClient::cancel(), {}},
        {"refused", ScriptedSocialAuthClient::failure(5), {"[5] 授权失败"}},
        {"no token", ScriptedSocialAuthClient::token("", "open-1"), {"获取授权参数失败"}},
        {"no social app here", std::nullopt, {"[2] 授权失败"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.outcome) {
            SocialAuthClient::setShared(social);
            social->script(*c.outcome);
        } else {
            SocialAuthClient::setShared(std::make_shared<platform::LocalSocialAuthClient>());
        }
        const auto login = showSignInRoot();
        window().tap(*login->wechatButton());
        EXPECT_EQ(shownNotices(), c.notices);
        EXPECT_FALSE(loadingShown());
        window().advance(3);
    }
    // After all cases no request has reached the social callback path, so none of these outcomes
    // got past the authorisation step.
    testing_support::flushAppRequests(AccountEndpoints::kFatherPhone);
    EXPECT_TRUE(service.requestsTo(kSocialPath).empty());
}

// A WeChat account the service knows goes straight from one callback request to the father's
// account and the tab bar.
TEST_F(SignInScreensTest, AKnownWeChatAccountSignsInAtOnce) {
    social->script(ScriptedSocialAuthClient::token("wx-token", AccountEndpoints::kFatherWeChatAccount));
    const auto login = showSignInRoot();
    const auto loginStack = window().window().rootViewController();
    window().tap(*login->wechatButton());
    EXPECT_TRUE(loadingShown());
    ASSERT_TRUE(waitUntil([&] { return window().window().rootViewController() != loginStack; }));
    EXPECT_EQ(social->asked(), std::vector<SocialAuthClient::Platform>{SocialAuthClient::Platform::WeChat});
    const auto sent = service.requestsTo(kSocialPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->formField("oauth_type"), "wechat_app");
    EXPECT_EQ(sent[0]->formField("access_token"), "wx-token");
    EXPECT_EQ(sent[0]->formField("account_id"), AccountEndpoints::kFatherWeChatAccount);
    EXPECT_EQ(userStore().userID(), AccountEndpoints::kFatherId);
    EXPECT_TRUE(std::dynamic_pointer_cast<KYTabBarController>(window().window().rootViewController()));
}

// An unknown QQ account pushes the verify screen with a temporary token; binding a phone there
// signs in, and a later QQ sign-in with the same open id needs no phone.
TEST_F(SignInScreensTest, ANewQQAccountBindsAPhoneOnTheVerifyScreenAndThatSignsIn) {
    share->setInstalled(false, true);
    social->setQQSingleSignOnSupported(true);
    social->script(ScriptedSocialAuthClient::token("qq-token", "qq-open-9"));
    const auto login = showSignInRoot();
    const auto loginStack = std::dynamic_pointer_cast<NavigationController>(window().window().rootViewController());
    ASSERT_TRUE(login->qqButton());
    window().tap(*login->qqButton());
    // A second screen on the stack means the verify screen was pushed instead of signing in.
    ASSERT_TRUE(waitUntil([&] { return loginStack->viewControllers().size() == 2; }));
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(service.requestsTo(kSocialPath)[0]->formField("oauth_type"), "qq_app");
    window().advance(kPush);
    const auto detail = std::dynamic_pointer_cast<KYLoginDetailController>(loginStack->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_FALSE(detail->tmpToken().isEmpty());
    EXPECT_FALSE(loginStack->isNavigationBarHidden()) << "the verify screen has its title bar";
    window().advance(KYLoginDetailController::kFocusDelay);

    fillForm(*detail->loginView(), AccountEndpoints::kNewParentPhone);
    window().tap(*detail->loginView()->loginButton());
    ASSERT_TRUE(waitUntil([&] { return window().window().rootViewController() != loginStack; }));
    const auto bound = service.requestsTo(kBindPath);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0]->formField("temp_token"), detail->tmpToken());
    EXPECT_EQ(bound[0]->formField("username"), AccountEndpoints::kNewParentPhone);
    EXPECT_TRUE(userStore().isLogin());
    EXPECT_EQ(userStore().userID(), AccountEndpoints::kNewParentId);
    EXPECT_TRUE(KYAuthManager::isFromAuth());

    // The account is the phone's from now on: the next QQ sign-in needs no phone.
    userStore().reset();
    social->script(ScriptedSocialAuthClient::token("qq-token-2", "qq-open-9"));
    const auto again = showSignInRoot();
    const auto againStack = window().window().rootViewController();
    window().tap(*again->qqButton());
    ASSERT_TRUE(waitUntil([&] { return window().window().rootViewController() != againStack; }));
    EXPECT_EQ(userStore().userID(), AccountEndpoints::kNewParentId);
}

TEST_F(SignInScreensTest, TheAgreementLinkOpensTheAgreementPage) {
    const auto login = showSignInRoot();
    const auto stack = login->navigationController();
    window().tap(*login->loginView()->registerDelegateButton());
    window().advance(kPush);
    const auto page = std::dynamic_pointer_cast<KYWebViewController>(stack->topViewController());
    ASSERT_TRUE(page);
    // The agreement page is pushed on the sign-in stack with its title bar showing.
    EXPECT_TRUE(page->url().startsWith(service.baseUrl() + "/account/register_agreement")) << page->url().toStdString();
    EXPECT_FALSE(stack->isNavigationBarHidden());
}

TEST_F(SignInScreensTest, TheSignInScreenAsItFirstShows) {
    const auto login = showSignInRoot();
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->navigationController()->isNavigationBarHidden());
    const auto form = login->loginView();
    EXPECT_EQ(form->mobileField()->attributedPlaceholder()->string(), "手机号码");
    EXPECT_EQ(form->authField()->attributedPlaceholder()->string(), "验证码");
    EXPECT_EQ(form->sendAuthButton()->currentTitle(), "发送验证码");
    EXPECT_EQ(form->loginButton()->currentTitle(), "登录");
    // The send button sits 20 points right of the code field, level with it, 110 by 36.
    EXPECT_EQ(form->sendAuthButton()->frame(),
              QRectF(form->authField()->frame().right() + 20, form->authField()->frame().top(), 110, 36));
    EXPECT_EQ(login->describeLabel()->text(), "使用其他账户登录");
    // A tap on the page closes the keyboard.
    typist->typeInto(window(), *form->mobileField(), "138");
    ASSERT_TRUE(form->mobileField()->isFirstResponder());
    // A tap on the page outside the fields must take the focus away.
    window().tapAt(QPointF(20, 20));
    EXPECT_FALSE(form->mobileField()->isFirstResponder());
    window().snapshotPng(QStringLiteral("KYLoginController.png"));
}

} // namespace sign_in_screens_test
