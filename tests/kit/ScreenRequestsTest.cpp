// Every screen that asks the service for something owns what it asked: the
// request runs once at a time, and a screen that is popped or dismissed
// while its request is under way ends it, so the service sees the
// connection close and nothing of the screen runs afterwards. Each screen
// in a real window, through the real HTTP stack, against the local service
// holding the request in question. Every screen of the registry is walked,
// and every screen only another screen opens; the steps of the sign-in
// flows, which are no screens of their own, are listed by hand.
#include "accounts/KYAuthManager.h"
#include "accounts/KYBabyIdentityController.h"
#include "accounts/KYBabyIdentityView.h"
#include "accounts/KYBabyInfoController.h"
#include "accounts/KYLoginController.h"
#include "accounts/KYLoginDetailController.h"
#include "accounts/KYLoginView.h"
#include "accounts/KYRenameController.h"
#include "accounts/KYSpouseAccountController.h"
#include "api/KYEndpoints.h"
#include "kit/KYAppEvents.h"
#include "kit/KYCommonData.h"
#include "kit/KYHttpClient.h"
#include "kit/KYLoading.h"
#include "kit/KYRequest.h"
#include "kit/KYRoutes.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYUserInfo.h"
#include "kit/KYViewController.h"
#include "kit/NSURLKYAdditions.h"
#include "home/KYHomeCache.h"
#include "home/KYHomeController.h"
#include "controls/KYButton.h"
#include "controls/KYTextField.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/toolkit/controls/HeadsUpView.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "service/accounts/AccountEndpoints.h"
#include "service/courses/CourseEndpoints.h"
#include "service/server/LocalService.h"
#include "service/store/ServiceStore.h"
#include "tests/platform/toolkit/TextInputTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/ScreensOpenedByScreens.h"
#include "tests/support/app/SignedInUser.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace screen_requests_test {

using platform::Json;
using platform::NavigationController;
using platform::Scheduler;
using platform::ViewController;
using testing_support::UiDriver;
using testing_support::userStore;
using testing_support::waitUntil;

namespace {

const QString kSecret = QStringLiteral("0123456789abcdefghijABCDEFGHIJ0123456789");
const QString kFlushPath = QStringLiteral("/api/test/flush");
const QString kPhone = AccountEndpoints::kFatherPhone;

// A screen that asks for something, and how a person gets it to ask.
struct Screen {
    const char* name;
    // The request it makes, which the service holds.
    QString path;
    // Whoever the screen needs signed in, before it opens.
    std::function<void()> prepare;
    std::function<std::shared_ptr<ViewController>()> make;
    // Taps what sends the request (nothing: the screen asks as it opens).
    std::function<void(ViewController& screen)> start;
    // The same tap again, sent to the control behind the screen's loading
    // overlay as a second touch would.
    std::function<void(ViewController& screen)> again;
};

enum class Leaving { Popped, Dismissed };

class ScreenRequestsTest : public ::testing::Test {
protected:
    ScreenRequestsTest() {
        auto& settings = platform::Settings::shared();
        settings.set("service_base_url", service.baseUrl());
        settings.set(KYAuthManager::kClientSecretSetting, kSecret);
        accounts->setClientSecret(kSecret);
        auto opened =
            ServiceStore::open(testing_support::makeTestFolder("screen-requests") + "/service.sqlite", service.now());
        EXPECT_TRUE(opened.ok());
        if (opened.ok()) {
            courses =
                CourseEndpoints::install(service, accounts, std::shared_ptr<ServiceStore>(std::move(opened).value()));
        }
        service.route(kFlushPath, [](const LocalService::Request&) { return LocalService::envelope(0, "ok"); });
        platform::net::Reachability::shared().setStatusForTesting(
            platform::net::Reachability::Status::ReachableViaWiFi);
        KYCommonData::shareInstance().setServerTimestampOffset(0);
        platform::UserDefaults::standard().setBool(true, KYAuthManager::kStartInitedKey);
        KYViewController::resetPendingLoginCallbackForTesting();
        KYAuthManager::resetFromAuthForTesting();
        KYAuthManager::install();
        KYUserInfo::sharedUserInfo().reset();
        KYHomeCache::remove();
        errors = KYAppEvents::apiError().observe([this](const KYAppEvents::APIError&) { ++errorCount; });
    }
    ~ScreenRequestsTest() override {
        KYLoading::hideLoading();
        typist.reset();
        driver.reset();
        Scheduler::main().runUntilIdle();
        testing_support::resetSignedInApp();
        KYHomeCache::remove();
    }

    // The phone and a code typed into a sign-in form.
    void fill(KYLoginView& form, const QString& code) {
        typist->typeInto(*driver, *form.mobileField(), kPhone);
        typist->typeInto(*driver, *form.authField(), code);
    }
    static KYLoginView& formOf(ViewController& screen) {
        if (auto* login = dynamic_cast<KYLoginController*>(&screen)) {
            return *login->loginView();
        }
        return *dynamic_cast<KYLoginDetailController&>(screen).loginView();
    }

    std::vector<Screen> screens() {
        const auto signIn = [this](ViewController& screen) {
            fill(formOf(screen), QStringLiteral("1234"));
            driver->tap(*formOf(screen).loginButton());
        };
        const auto signInAgain = [](ViewController& screen) {
            formOf(screen).loginButton()->sendActions(platform::ControlEvent::TouchUpInside);
        };
        const auto finish = [this](ViewController&) {
            driver->tapTag(KYBabyIdentityView::kPreparingTag);
            driver->tapTag(KYBabyIdentityView::kFinishTag);
        };
        const auto finishAgain = [this](ViewController&) {
            const auto button =
                std::dynamic_pointer_cast<platform::Control>(driver->findByTag(KYBabyIdentityView::kFinishTag));
            ASSERT_TRUE(button);
            button->sendActions(platform::ControlEvent::TouchUpInside);
        };
        const auto newParent = [this] {
            testing_support::signInByPhone(service, *accounts, AccountEndpoints::kNewParentPhone);
        };
        return {
            {"the home refresh", KYRequest::path(api::courseHome), [] { testing_support::signInLocally(); },
             [] { return std::make_shared<KYHomeController>(); }, [](ViewController&) {},
             [](ViewController& screen) { dynamic_cast<KYHomeController&>(screen).refreshData(); }},
            {"the sign-in code request", KYRequest::path(api::sendValidationCode), [] {},
             [] { return std::make_shared<KYLoginController>(); },
             [this](ViewController& screen) {
                 typist->typeInto(*driver, *formOf(screen).mobileField(), kPhone);
                 driver->tap(*formOf(screen).sendAuthButton());
             },
             [](ViewController& screen) {
                 auto& login = dynamic_cast<KYLoginController&>(screen);
                 login.KYLoginViewClickSmsAuthButton(formOf(screen), *formOf(screen).sendAuthButton(), kPhone);
             }},
            {"the sign-in", KYRequest::path(api::token), [] {}, [] { return std::make_shared<KYLoginController>(); },
             signIn, signInAgain},
            {"the sign-in's record fetch", KYRequest::path(api::userInfo), [] {},
             [] { return std::make_shared<KYLoginController>(); },
             [this](ViewController& screen) {
                 auto& form = formOf(screen);
                 typist->typeInto(*driver, *form.mobileField(), kPhone);
                 driver->tap(*form.sendAuthButton());
                 ASSERT_TRUE(waitUntil([&] { return !accounts->validationCodeFor(kPhone).isEmpty(); }));
                 typist->typeInto(*driver, *form.authField(), accounts->validationCodeFor(kPhone));
                 driver->tap(*form.loginButton());
             },
             signInAgain},
            {"the verify-phone sign-in", KYRequest::path(api::bindAccount), [] {},
             [] { return KYLoginDetailController::initWithToken(QStringLiteral("temp-token")); }, signIn, signInAgain},
            {"the baby-stage save", KYRequest::path(api::filledUpProfile), newParent,
             [] { return KYBabyIdentityController::initWithParentType(KYGenderFemale); }, finish, finishAgain},
            {"the baby-stage save's record reload", KYRequest::path(api::userInfo), newParent,
             [] { return KYBabyIdentityController::initWithParentType(KYGenderFemale); }, finish, finishAgain},
        };
    }

    // A new window holding a plain screen at the root of a stack.
    void freshWindow() {
        driver = std::make_unique<UiDriver>();
        typist = std::make_unique<text_input_testing::Typist>(driver->sharedWindow());
        base = std::make_shared<KYViewController>();
        stack = std::make_shared<NavigationController>(base);
        driver->window().setRootViewController(stack);
        driver->window().layoutIfNeededNow();
    }
    // After a screen has been left: its requests end, nothing holds it, and
    // past the request's time-out nothing of it runs (an answer or a failure
    // it had left would have run by now).
    void expectLeftForGood(const std::weak_ptr<ViewController>& weak) {
        EXPECT_TRUE(waitUntil([&] { return service.heldRequestCount() == 0; })) << "the request is not ended";
        EXPECT_TRUE(weak.expired()) << "something still holds the screen";
        Scheduler::main().advance(KYHttpClient::sharedClient().timeoutSeconds() + 1);
        flush();
        EXPECT_EQ(errorCount, 0);
        EXPECT_TRUE(driver->notices().empty());
    }

    // A plain screen at the root of the window's stack, with the screen
    // pushed on it or presented over it in a stack of its own. Returns the
    // screen, its request sent and held by the service.
    std::shared_ptr<ViewController> open(const Screen& screen, Leaving leaving) {
        freshWindow();
        auto opened = screen.make();
        if (leaving == Leaving::Popped) {
            stack->push(opened, false);
        } else {
            base->presentViewController(std::make_shared<NavigationController>(opened), false);
        }
        driver->window().layoutIfNeededNow();
        driver->advance(0.05);
        screen.start(*opened);
        return opened;
    }
    void leave(Leaving leaving) {
        if (leaving == Leaving::Popped) {
            stack->pop(false);
        } else {
            base->dismissViewController(false);
        }
        driver->advance(0.05);
    }
    // One more request, answered: whatever was due before it has run.
    void flush() {
        bool done = false;
        const auto request = KYHttpClient::sharedClient().get(
            NSURLKYAdditions::apiURLWithPath(kFlushPath), Json(),
            [&](int, const QString&, const Json&) { done = true; }, [&](const platform::Error&) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // How a person makes a registered screen ask, where it does not ask as
    // it appears, by the screen's class. A screen missing here must ask as
    // it appears.
    struct Asking {
        // Makes it ask; null: it asks as it appears.
        std::function<void(ViewController& screen)> start;
        // The same again while the request runs; null: nothing to do twice.
        std::function<void(ViewController& screen)> again;
        // Why it is not covered here; null: covered.
        const char* notCovered = nullptr;
        // It is a screen for a parent who is not signed in.
        bool signedOut = false;
    };
    std::map<QString, Asking> askings() {
        const auto rename = [](ViewController& screen) { dynamic_cast<KYRenameController&>(screen).updateUserName(); };
        const auto saveBaby = [](ViewController& screen) {
            dynamic_cast<KYBabyInfoController&>(screen).updateBabyInfo();
        };
        const auto divorce = [](ViewController& screen) {
            dynamic_cast<KYSpouseAccountController&>(screen).divorceAccount();
        };
        return {
            {QStringLiteral("KYLoginController"),
             {[this](ViewController& screen) {
                  typist->typeInto(*driver, *formOf(screen).mobileField(), kPhone);
                  driver->tap(*formOf(screen).sendAuthButton());
              },
              [](ViewController& screen) {
                  auto& login = dynamic_cast<KYLoginController&>(screen);
                  login.KYLoginViewClickSmsAuthButton(formOf(screen), *formOf(screen).sendAuthButton(), kPhone);
              },
              nullptr, true}},
            {QStringLiteral("KYHomeController"),
             {nullptr, [](ViewController& screen) { dynamic_cast<KYHomeController&>(screen).refreshData(); }}},
            {QStringLiteral("KYRenameController"), {rename, rename}},
            {QStringLiteral("KYBabyInfoController"), {saveBaby, saveBaby}},
            {QStringLiteral("KYSpouseAccountController"), {divorce, divorce}},
            {QStringLiteral("KYAccountRelateController"),
             {nullptr, nullptr, "its one request needs a mobile number typed into its own field first"}},
            {QStringLiteral("KYPersonalInfoController"),
             {nullptr, nullptr, "its request follows an upload of a picture chosen in the photo picker"}},
            {QStringLiteral("KYSettingController"),
             {nullptr, nullptr,
              "asks nothing: clearing the cache is local work, and the sign-out's request "
              "belongs to the sign-out, which goes on whatever the screen does"}},
            {QStringLiteral("KYAboutController"), {nullptr, nullptr, "asks nothing"}},
            {QStringLiteral("KYWebViewController"), {nullptr, nullptr, "loads a web page, not the API"}},
            {QStringLiteral("KYPhotoPicker"), {nullptr, nullptr, "asks nothing"}},
            {QStringLiteral("KYStartController"), {nullptr, nullptr, "asks nothing"}},
            {QStringLiteral("KYAPNSController"), {nullptr, nullptr, "asks nothing"}},
            {QStringLiteral("KYJoinOneTaskController"),
             {nullptr, nullptr, "made from an empty sample class, which has nothing to join"}},
            {QStringLiteral("KYJoinTaskController"),
             {nullptr, nullptr, "made from an empty sample series, which has nothing to join"}},
            // Screens only other screens open.
            {QStringLiteral("KYLoginDetailController"),
             {nullptr, nullptr, "asks when its form is sent: walked with the sign-in's steps", true}},
            {QStringLiteral("KYBabyIdentityController"),
             {nullptr, nullptr, "asks when its choice is saved: walked with the sign-in's steps"}},
            {QStringLiteral("KYParentIdentityController"), {nullptr, nullptr, "asks nothing"}},
            {QStringLiteral("KYEditFeelingController"), {nullptr, nullptr, "asks nothing"}},
            {QStringLiteral("KYEditFinishedController"), {nullptr, nullptr, "asks nothing"}},
            {QStringLiteral("KYAlertController"), {nullptr, nullptr, "asks nothing"}},
            {QStringLiteral("KYActionSheet"), {nullptr, nullptr, "asks nothing"}},
            {QStringLiteral("KYCalendarPickerController"), {nullptr, nullptr, "asks nothing"}},
            {QStringLiteral("KYPanelController"), {nullptr, nullptr, "asks nothing"}},
            {QStringLiteral("KYPhotoBrowser"), {nullptr, nullptr, "asks nothing"}},
            {QStringLiteral("KYPhotoPickerImageHandlerController"), {nullptr, nullptr, "asks nothing"}},
            {QStringLiteral("KYPlayerController"), {nullptr, nullptr, "plays a video, not the API"}},
        };
    }

    // One screen of a walk of every screen: a registered one made from its
    // route's sample, or one that only another screen opens, made as that
    // screen makes it.
    struct Walked {
        QString name;
        QString className;
        KYRoutes::Show show;
        std::function<std::shared_ptr<ViewController>()> make;
        // It starts loading the media engine, which the walk lets finish.
        bool playsMedia = false;
    };

    // Opens a screen as it is shown (its route, or the screen that opens
    // it, says how), over a plain root screen, every request of the API
    // held by the service.
    std::shared_ptr<ViewController> open(const Walked& walked) {
        freshWindow();
        auto screen = walked.make();
        if (!screen) {
            return nullptr;
        }
        switch (walked.show) {
        case KYRoutes::Show::Push:
            stack->push(screen, false);
            break;
        case KYRoutes::Show::OwnStack:
            base->presentViewController(std::make_shared<NavigationController>(screen), false);
            break;
        case KYRoutes::Show::Flow:
            KYRoutes::presentFlow(screen);
            break;
        case KYRoutes::Show::Presented:
            base->platform::ViewController::presentViewController(screen, false);
            break;
        case KYRoutes::Show::Placed:
            driver->window().setRootViewController(std::dynamic_pointer_cast<KYViewController>(screen)
                                                       ? std::make_shared<NavigationController>(screen)
                                                       : screen);
            break;
        }
        driver->window().layoutIfNeededNow();
        for (int i = 0; i < 10; ++i) {
            driver->advance(0.05);
        }
        return screen;
    }
    void leave(KYRoutes::Show show) {
        switch (show) {
        case KYRoutes::Show::Push:
            stack->pop(false);
            break;
        case KYRoutes::Show::OwnStack:
        case KYRoutes::Show::Flow:
        case KYRoutes::Show::Presented:
            stack->dismissViewController(false);
            break;
        case KYRoutes::Show::Placed:
            driver->window().setRootViewController(std::make_shared<ViewController>());
            break;
        }
        driver->advance(0.05);
    }
    // The requests to the API the service has received, by path.
    std::map<QString, std::size_t> apiRequests() const {
        std::map<QString, std::size_t> counts;
        for (const api::Endpoint& endpoint : api::all()) {
            const QString path = KYRequest::path(endpoint);
            if (const std::size_t count = service.requestsTo(path).size()) {
                counts[path] = count;
            }
        }
        return counts;
    }
    static std::size_t total(const std::map<QString, std::size_t>& counts) {
        std::size_t sum = 0;
        for (const auto& [path, count] : counts) {
            sum += count;
        }
        return sum;
    }
    // The requests the screen has sent have all arrived and are held.
    bool allHeld() {
        flush();
        const std::size_t sent = total(apiRequests());
        return waitUntil([&] { return static_cast<std::size_t>(service.heldRequestCount()) == sent; });
    }

    // Opens each screen signed in (or not, as the table says), makes it ask
    // as a person would, and leaves it: its requests end, and a second tap
    // while one runs sends nothing more. Returns the classes that asked.
    QStringList walk(const std::vector<Walked>& screens) {
        const auto table = askings();
        QStringList asked;
        // One sign-in for the whole walk, restored before each screen: the
        // service sends only so many codes to one phone in an hour.
        Json signedIn;
        for (const Walked& walked : screens) {
            SCOPED_TRACE(walked.name.toStdString());
            const auto entry = table.find(walked.className);
            const Asking* asking = entry == table.end() ? nullptr : &entry->second;
            userStore().reset();
            service.clearFaults();
            if (!asking || !asking->signedOut) {
                if (!signedIn.isObject()) {
                    signedIn = testing_support::signInByPhone(service, *accounts, AccountEndpoints::kMotherPhone);
                    EXPECT_TRUE(signedIn.isObject());
                    if (!signedIn.isObject()) {
                        return asked;
                    }
                } else {
                    KYAuthManager::authSuccess(signedIn);
                    EXPECT_TRUE(userStore().isLogin());
                }
            }
            for (const api::Endpoint& endpoint : api::all()) {
                service.setFault(LocalService::Fault::Timeout, KYRequest::path(endpoint));
            }
            service.clearRequests();
            std::weak_ptr<ViewController> weak;
            {
                const auto screen = open(walked);
                EXPECT_TRUE(screen) << "made";
                if (!screen) {
                    return asked;
                }
                weak = screen;
                if (asking && asking->start) {
                    asking->start(*screen);
                }
                const bool covered = !(asking && asking->notCovered);
                // A request is on its way over a connection of its own: wait
                // for it rather than for some other request's answer.
                if (covered && !waitUntil([&] { return service.heldRequestCount() > 0; })) {
                    ADD_FAILURE() << "asks nothing as it opens: say in the table how a person makes it ask, or why "
                                     "it cannot be covered";
                }
                if (!allHeld()) {
                    ADD_FAILURE() << "what it sent is not all held";
                    return asked;
                }
                const auto sent = apiRequests();
                if (!covered) {
                    EXPECT_TRUE(sent.empty())
                        << "listed as not covered (" << asking->notCovered << "), but it asks as it opens: cover it";
                } else if (!sent.empty()) {
                    asked << walked.className;
                }
                if (asking && asking->again && !sent.empty()) {
                    asking->again(*screen);
                    if (!allHeld()) {
                        ADD_FAILURE() << "what it sent again is not all held";
                        return asked;
                    }
                    EXPECT_TRUE(apiRequests() == sent) << "a second tap while it runs sent more";
                }
                errorCount = 0;
            }
            leave(walked.show);
            // A screen that leaves with a motion of its own (the photo
            // browser's zoom back) is let go once the motion ends.
            driver->advanceInStepsAndLayOut(1.0, 10);
            expectLeftForGood(weak);
            if (walked.playsMedia) {
                EXPECT_TRUE(testing_support::waitForMediaEngine());
            }
            driver->window().setRootViewController(std::make_shared<ViewController>());
            KYLoading::hideLoading();
        }
        return asked;
    }

    LocalService service;
    std::shared_ptr<AccountEndpoints> accounts = AccountEndpoints::install(service);
    std::shared_ptr<CourseEndpoints> courses;
    std::unique_ptr<UiDriver> driver;
    std::unique_ptr<text_input_testing::Typist> typist;
    std::shared_ptr<KYViewController> base;
    std::shared_ptr<NavigationController> stack;
    platform::Subscription errors;
    int errorCount = 0;
};

} // namespace

TEST_F(ScreenRequestsTest, LeavingAScreenEndsItsRequestAndNothingOfTheScreenRunsAfterwards) {
    for (const Screen& screen : screens()) {
        for (const Leaving leaving : {Leaving::Popped, Leaving::Dismissed}) {
            SCOPED_TRACE(testing::Message()
                         << screen.name << (leaving == Leaving::Popped ? ", popped" : ", dismissed"));
            userStore().reset();
            service.clearFaults();
            screen.prepare();
            const bool signedIn = userStore().isLogin();
            const bool profileSet = userStore().isSetProfile();
            service.setFault(LocalService::Fault::Timeout, screen.path);
            std::weak_ptr<ViewController> weak = open(screen, leaving);
            ASSERT_TRUE(waitUntil([&] { return service.heldRequestCount() == 1; }));
            errorCount = 0;

            leave(leaving);
            expectLeftForGood(weak);
            EXPECT_EQ(driver->window().rootViewController(), stack);
            EXPECT_EQ(stack->topViewController(), base);
            EXPECT_EQ(base->presentedViewController(), nullptr);
            EXPECT_EQ(userStore().isLogin(), signedIn);
            EXPECT_EQ(userStore().isSetProfile(), profileSet);
            driver->window().setRootViewController(std::make_shared<ViewController>());
            KYLoading::hideLoading();
        }
    }
}

TEST_F(ScreenRequestsTest, ASecondTapWhileTheRequestRunsSendsNothingMore) {
    for (const Screen& screen : screens()) {
        SCOPED_TRACE(screen.name);
        userStore().reset();
        service.clearFaults();
        screen.prepare();
        service.setFault(LocalService::Fault::Timeout, screen.path);
        service.clearRequests();
        {
            const auto opened = open(screen, Leaving::Popped);
            ASSERT_TRUE(waitUntil([&] { return service.heldRequestCount() == 1; }));
            screen.again(*opened);
            flush();
            EXPECT_EQ(service.requestsTo(screen.path).size(), 1u);
            EXPECT_EQ(service.heldRequestCount(), 1);
            leave(Leaving::Popped);
        }
        ASSERT_TRUE(waitUntil([&] { return service.heldRequestCount() == 0; }));
        driver->window().setRootViewController(std::make_shared<ViewController>());
        KYLoading::hideLoading();
    }
}

TEST_F(ScreenRequestsTest, EveryRegisteredScreenEndsItsRequestsWhenLeftAndSendsNoSecondWhileOneRuns) {
    std::vector<Walked> screens;
    for (const KYSchemeMap::Registration& registration : KYSchemeMap::registrations()) {
        // Routes that the registry's own tests add, in their files' unnamed
        // namespaces, to the same process: not screens of the app.
        if (!registration.route.contains(QStringLiteral("(anonymous namespace)"))) {
            screens.push_back({registration.route, registration.className, registration.show, registration.makeSample});
        }
    }
    EXPECT_FALSE(walk(screens).isEmpty());
}

TEST_F(ScreenRequestsTest, EveryScreenOnlyAnotherOpensEndsItsRequestsWhenLeftAndSendsNoSecondWhileOneRuns) {
    std::vector<Walked> screens;
    for (const testing_support::ScreenOpenedByAScreen& screen : testing_support::screensOpenedByScreens()) {
        screens.push_back({screen.name, screen.className, screen.show, screen.make, screen.playsMedia});
    }
    EXPECT_TRUE(walk(screens).contains(QStringLiteral("KYClassSectionController")));
}

} // namespace screen_requests_test
