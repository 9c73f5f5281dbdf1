/*
 * Tests drive AppDelegate through launch, first paint, pushes, opened links, universal links,
 * patch scripts and later starts. They run against a LocalService and recording analytics, share
 * and push clients, all installed as the shared instances. Before each test the fixture writes the
 * configuration into Settings, clears the UserDefaults keys that mark an earlier run, and collects
 * three app-wide notification names into `posted`. That way a test can check what the delegate
 * posted and, through the shared `log`, the order in which the clients were called. Several tests
 * start a second SingleInstance on the same socket folder and hand it arguments from another
 * thread, which reach the first delegate once observeInstance has been called.
 */
#include "api/KYEndpoints.h"
#include "kit/KYAppEvents.h"
#include "kit/KYRequest.h"
#include "shell/AppDelegate.h"

#include "courses/KYClassInfoController.h"
#include "controls/KYAlertController.h"

#include "accounts/KYAuthManager.h"
#include "accounts/KYLoginController.h"
#include "accounts/KYParentIdentityController.h"
#include "shell/KYAPNS.h"
#include "kit/KYBackBarButtonProtocol.h"
#include "kit/KYDevice.h"
#include "kit/KYHttpClient.h"
#include "shell/KYTabBarController.h"
#include "kit/KYUserInfo.h"
#include "kit/NSURLKYAdditions.h"
#include "home/KYHomeController.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/services/ApplicationState.h"
#include "platform/services/LocalNotificationCenter.h"
#include "platform/services/PatchScriptEngine.h"
#include "platform/testing/RecordingPushClient.h"
#include "platform/services/ShareClient.h"
#include "platform/services/SingleInstance.h"
#include "platform/services/WebUserAgent.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/core/Animator.h"
#include "platform/toolkit/navigation/NavigationBar.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/core/WindowHost.h"
#include "service/server/LocalService.h"
#include "tests/support/Ed25519TestKey.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiDriver.h"
#include "tests/support/app/SignedInUser.h"
#include "platform/testing/RecordingAnalytics.h"
#include "platform/testing/RecordingShareClient.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace app_delegate_test {

using platform::Json;
using platform::Scheduler;
using platform::Settings;
using platform::UserDefaults;
using testing_support::resetSignedInApp;
using testing_support::signInLocally;
using testing_support::waitUntil;
using Calls = std::vector<QString>;
using Status = AppDelegate::PatchScriptStatus;
using testing_support::userStore;

namespace {

// The user signed in by several tests; the per-user push switch key KYLUM_APNS_7 that SetUp clears
// and the alias "U7" expected in the push-alias test both carry this number.
constexpr quint64 kUserID = 7;
// Written as the app key setting in SetUp; the tests expect this same string at analytics start,
// at the share client's setAppKey and at push start.
const QString kAppKey = QStringLiteral("test-app-key");
// Expected as "redirectURL" in both share platform configurations the launch test checks.
const QString kRedirect = QStringLiteral("https://share.example/callback");
// What a patch script does to show that it ran.
const QString kProbeHook = QStringLiteral("patched");
// The script body served as the patch; it runs the kProbeHook hook, so `ran` or `patched` turning
// true is the proof that the engine evaluated it.
const QByteArray kScript = "kylum.call('patched', {});";
// The request path the launch test looks for in the service's log, to check that init info was
// asked for and that the request carried no authorization header.
const QString kInitInfoPath = KYRequest::path(api::initInfo);

using SigningKey = testing_support::Ed25519TestKey;

// The recording stand-ins, also writing to one log so that the order of
// calls across them shows.
using Log = std::vector<QString>;

// Records each call as its base does, then appends "analytics start" to the shared log and runs
// onStart_, so a test can read app state at the very moment analytics starts.
class LoggingAnalytics : public platform::RecordingAnalytics {
public:
    // The fixture's default instance passes an empty callback; the launch test builds a new one
    // with a capturing callback.
    LoggingAnalytics(Log& log, std::function<void()> onStart) : log_(log), onStart_(std::move(onStart)) {}
    void start(const QString& appKey) override {
        RecordingAnalytics::start(appKey);
        log_.push_back("analytics start");
        onStart_();
    }

private:
    Log& log_;
    std::function<void()> onStart_;
};

// Appends "share <name>" after the base has recorded the registration, so the log shows each
// platform's place relative to analytics and push start.
class LoggingShareClient : public platform::RecordingShareClient {
public:
    explicit LoggingShareClient(Log& log) : log_(log) {}
    void registerPlatform(const QString& name, const Json& config) override {
        RecordingShareClient::registerPlatform(name, config);
        log_.push_back("share " + name);
    }

private:
    Log& log_;
};

// Logs both the start and the remote-notification registration, so the launch test can see that
// push start comes before registering.
class LoggingPushClient : public platform::RecordingPushClient {
public:
    explicit LoggingPushClient(Log& log) : log_(log) {}
    void start(const QString& appKey, const Json& launchOptions) override {
        RecordingPushClient::start(appKey, launchOptions);
        log_.push_back("push start");
    }
    void registerForRemoteNotifications() override {
        RecordingPushClient::registerForRemoteNotifications();
        log_.push_back("push register");
    }

private:
    Log& log_;
};

// A screen of the app that takes the back button's tap itself until it
// is told to let it pop.
class KYVetoingScreen : public KYViewController, public KYBackBarButtonProtocol {
public:
    // The value handed back to the back button; while false the navigation stays on this screen.
    bool allows = false;
    // Counts every time the back button asked, so a test can tell a veto apart from a tap that
    // never reached the screen.
    int asked = 0;

    // Returning true lets the pop go ahead; returning false keeps the screen, and the navigation
    // does not start a transition.
    bool clickBackBarButton() override {
        ++asked;
        return allows;
    }
};

// Members are built before SetUp runs, so `delegate` exists before the settings are written; the
// system-version tests set their version first and then make a new AppDelegate for each case.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept so TearDown can put back whatever zone was in force, since the launch and install
        // tests change the default zone.
        savedZone_ = platform::TimeZone::defaultZone();
        auto& settings = Settings::shared();
        // Sends every request the app makes to the local test service.
        settings.set("service_base_url", service.baseUrl());
        settings.set(AppDelegate::kAppKeySetting, kAppKey);
        settings.set(AppDelegate::kWeChatAppIdSetting, "wx-id");
        settings.set(AppDelegate::kWeChatAppSecretSetting, "wx-secret");
        settings.set(AppDelegate::kQQAppIdSetting, "qq-id");
        settings.set(AppDelegate::kQQAppKeySetting, "qq-key");
        settings.set(AppDelegate::kShareRedirectURLSetting, kRedirect);
        // Installs the recording clients as the shared ones; a test that swaps `analytics` for
        // another object must call setShared again, as the launch test does.
        platform::Analytics::setShared(analytics);
        platform::ShareClient::setShared(share);
        platform::PushClient::setShared(push);
        // Active is the baseline; TearDown restores it because some tests switch to Background.
        platform::ApplicationState::shared().setStateForTesting(platform::ApplicationState::State::Active);
        // Removing these keys makes each test look like a first run: no stored version or install
        // time, push prompt not yet inited, no per-user push switch for users 0 and 7, and no last
        // login time.
        for (const QString& key :
             {AppDelegate::kAppVersionKey, AppDelegate::kAppInstallTimeKey, KYAPNS::kInitedKey,
              QStringLiteral("KYLUM_APNS_0"), QStringLiteral("KYLUM_APNS_7"), KYAuthManager::kLastLoginTimeKey}) {
            platform::UserDefaults::standard().removeObjectForKey(key);
        }
        platform::UserDefaults::standard().setBool(true, KYAuthManager::kStartInitedKey);
        KYAuthManager::install();
        // Starts every test signed out; the tests that need a user call signInLocally afterwards.
        userStore().reset();
        // Each posting of these three names is copied into `posted`; the subscriptions live in
        // observers_ until TearDown.
        for (const QString& name :
             {KYTabBarController::kAPNSNotification, KYTabBarController::kHandleOpenURLNotification,
              KYTabBarController::kUniversalLinkNotification}) {
            observers_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, [this](const platform::Notification& note) { posted.push_back(note); }));
        }
    }
    void TearDown() override {
        // The delegate goes first, while the observers and signed-in state still exist; a test
        // that already reset it makes this a no-op.
        delegate.reset();
        observers_.clear();
        resetSignedInApp();
        // Empty Json is how the tests express "no public key" and "default system version", which
        // the cases treat as 10.
        for (const QString& key : {AppDelegate::kPatchScriptPublicKeySetting, AppDelegate::kSystemVersionSetting}) {
            Settings::shared().set(key, Json());
        }
        platform::TimeZone::setDefaultZone(savedZone_);
        platform::ApplicationState::shared().setStateForTesting(platform::ApplicationState::State::Active);
    }

    // The app version, used in the patch path, the expected user agent and the install record.
    static QString version() { return KYDevice::currentDevice().appVersion(); }
    // Seconds since the epoch; the patch test compares the "v" query item with this value printed
    // without decimals.
    static double now() { return platform::Date::now().timeIntervalSince1970(); }

    // Serves this version's patch script and, if given, its signature.
    void servePatch(int status, const QByteArray& script, std::optional<QByteArray> signature) {
        // The script lives under the current version, e.g. version 1.2.0 gives
        // hotfix/iOS/1.2.0.js, and its signature is the same path plus ".sig".
        const QString path = QStringLiteral("hotfix/iOS/%1.js").arg(version());
        service.route(path, [status, script](const LocalService::Request&) {
            return LocalService::Answer{status, script, "application/javascript", {}};
        });
        // Without a signature the .sig path answers 404, which the patch cases count as unsigned.
        service.route(path + ".sig", [signature](const LocalService::Request&) {
            return signature ? LocalService::Answer{200, *signature, "application/octet-stream", {}}
                             : LocalService::Answer{404, "no signature", "text/plain", {}};
        });
    }
    // Starts the engine and lets the fetch run to its end; whether the
    // script ran.
    bool patchRan() {
        // An unusable key leaves no engine, in which case no hook is registered and `ran` stays
        // false. Otherwise the hook is registered right after initPatchEngine returns, ahead of
        // the fetch's answer.
        delegate->initPatchEngine();
        bool ran = false;
        if (delegate->patchEngine()) {
            delegate->patchEngine()->registerHook(kProbeHook, [&ran](const Json&) {
                ran = true;
                return Json();
            });
        }
        // Any status other than Fetching ends the wait, whether NotFetched, Ignored or Evaluated.
        EXPECT_TRUE(waitUntil([&] { return delegate->patchScriptStatus() != Status::Fetching; }));
        return ran;
    }

    // Keeps only the push notifications from `posted`, in posting order, as their userInfo
    // dictionaries.
    std::vector<Json> postedPushes() const {
        std::vector<Json> pushes;
        for (const auto& note : posted) {
            if (note.name == KYTabBarController::kAPNSNotification) {
                pushes.push_back(note.userInfo);
            }
        }
        return pushes;
    }

    // Declared first, so it is built before and destroyed after the clients and the delegate that
    // talk to it.
    LocalService service;
    // The logging clients hold a reference to this log; declaring it before them makes it outlive
    // them.
    Log log;
    std::shared_ptr<LoggingAnalytics> analytics = std::make_shared<LoggingAnalytics>(log, [] {});
    std::shared_ptr<LoggingShareClient> share = std::make_shared<LoggingShareClient>(log);
    std::shared_ptr<LoggingPushClient> push = std::make_shared<LoggingPushClient>(log);
    // Tests may reset this early to check that nothing is heard from the delegate afterwards.
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>();
    // The observers push into this vector; observers_ is declared later, so the subscriptions are
    // destroyed before it.
    std::vector<platform::Notification> posted;

private:
    // Overwritten in SetUp with the default zone in force at that moment.
    platform::TimeZone savedZone_ = platform::TimeZone::system();
    std::vector<platform::Subscription> observers_;
};

} // namespace

TEST_F(AppDelegateTest, LaunchRunsTheStartUpStepsInOrder) {
    // A user whose access token has run out, who accepted the push prompt
    // before, and a signed patch script waiting on the service.
    signInLocally({.userID = kUserID, .gender = "female", .filledUpProfile = true, .expiresIn = -1});
    // Marks the push prompt as already accepted, so the launch goes on to register for remote
    // notifications.
    KYAPNS::inited(true);
    SigningKey key;
    // With a usable public key set, the engine made at first paint goes on to fetch the script.
    Settings::shared().set(AppDelegate::kPatchScriptPublicKeySetting, key.publicKeyBase64());
    servePatch(200, kScript, key.sign(kScript));
    // Starting from the system zone makes the check at analytics start show that the delegate
    // itself switched the default to the fixed UTC+8 zone (8 × 3600 seconds).
    platform::TimeZone::setDefaultZone(platform::TimeZone::system());

    struct {
        bool installRecorded = false;
        bool inAppZone = false;
        Json userAgent;
    } atAnalyticsStart;
    // The old instance is replaced after SetUp installed it; the new one writes to the same log.
    analytics = std::make_shared<LoggingAnalytics>(log, [&] {
        atAnalyticsStart.installRecorded =
            platform::UserDefaults::standard().objectForKey(AppDelegate::kAppVersionKey).isString();
        atAnalyticsStart.inAppZone = platform::TimeZone::defaultZone() == platform::TimeZone::fixed(8 * 3600);
        atAnalyticsStart.userAgent = platform::UserDefaults::standard().objectForKey(AppDelegate::kUserAgentKey);
    });
    platform::Analytics::setShared(analytics);
    // With the token already run out, isLogin turns false during didFinishLaunchingWithOptions, so
    // "signed out" is the first log entry.
    const auto signedOut = userStore().isLoginProperty().observe([&](const bool&, const bool& now) {
        if (!now) {
            log.push_back("signed out");
        }
    });
    // A launch push under the default system version: handed to push start as part of the options,
    // but not posted again later.
    const Json launchOptions = Json::object({{"remoteNotification", Json::object({{"aps", Json::object()}})}});

    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(launchOptions));
    // Until its first frame is painted, the app makes its first screen and
    // nothing else: no service starts and nothing is written.
    EXPECT_EQ(log, (Log{"signed out"}));
    EXPECT_EQ(delegate->patchEngine(), nullptr);
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey(AppDelegate::kAppVersionKey).isMissing());
    // The services, the install record and the patch engine all appear only after this call.
    delegate->didPaintFirstFrame();
    bool patched = false;
    // The engine exists now; the hook is set before the fetch started by first paint has been
    // answered.
    delegate->patchEngine()->registerHook(kProbeHook, [&](const Json&) {
        patched = true;
        return Json();
    });

    // The steps as they happened, across the stand-ins: the run-out sign-in
    // dropped before the first screen was chosen, the services after its
    // first frame.
    EXPECT_EQ(log, (Log{"signed out", "analytics start", "share wechat", "share qq", "push start", "push register"}));
    EXPECT_TRUE(atAnalyticsStart.installRecorded);
    EXPECT_TRUE(atAnalyticsStart.inAppZone);
    // For example, a default agent string A and version 1.2.0 give "A KYLUM/1.2.0".
    const QString userAgent = platform::WebUserAgent::defaultUserAgent() + " KYLUM/" + version();
    EXPECT_EQ(atAnalyticsStart.userAgent, Json(userAgent));
    // Registered, never stored.
    EXPECT_TRUE(UserDefaults(platform::UserDefaults::standard().filePath())
                    .objectForKey(AppDelegate::kUserAgentKey)
                    .isMissing());

    Calls analyticsCalls;
    for (const auto& call : analytics->take()) {
        if (!call.method.endsWith("PageView")) { // the first screen's own reports
            analyticsCalls.push_back(call.method + " " + call.name);
        }
    }
    // Analytics is started with the app key first, then configured: version, encryption on,
    // background tasks on, crash reports on, logging off.
    EXPECT_EQ(analyticsCalls, (Calls{"start " + kAppKey, "setAppVersion " + version(), "setEncryptEnabled 1",
                                     "setBackgroundTaskEnabled 1", "setCrashReportEnabled 1", "setLogEnabled 0"}));
    // Logging is turned off and the key set before either platform is registered.
    EXPECT_EQ(share->calls(),
              (Calls{"setLogEnabled 0", "setAppKey " + kAppKey, "registerPlatform wechat", "registerPlatform qq"}));
    EXPECT_EQ(share->platformConfig("wechat"),
              Json::object({{"appId", "wx-id"}, {"appSecret", "wx-secret"}, {"redirectURL", kRedirect}}));
    EXPECT_EQ(share->platformConfig("qq"),
              Json::object({{"appId", "qq-id"}, {"appKey", "qq-key"}, {"redirectURL", kRedirect}}));
    EXPECT_EQ(push->appKey(), kAppKey);
    EXPECT_EQ(push->launchOptions(), launchOptions);
    // With no system version set the default counts as 10, so the delegate becomes the centre's
    // delegate and asks for alert, sound and badge.
    EXPECT_TRUE(delegate->isNotificationCenterDelegate());
    EXPECT_EQ(platform::LocalNotificationCenter::shared().authorizationRequests().back(),
              platform::LocalNotificationCenter::Alert | platform::LocalNotificationCenter::Sound
                  | platform::LocalNotificationCenter::Badge);

    // Step 11: the root is chosen after the expired sign-in was dropped.
    ASSERT_TRUE(delegate->window());
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_EQ(delegate->window()->backgroundColor(), platform::Color::white());
    auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(delegate->window()->rootViewController());
    ASSERT_TRUE(navigation);
    // Signed out by the expired token, the stack's top is the sign-in screen.
    EXPECT_TRUE(std::dynamic_pointer_cast<KYLoginController>(navigation->topViewController()));

    // Steps 7 and 9 reach the service: the script runs, and the init info
    // is asked for without the dropped user's token.
    ASSERT_TRUE(waitUntil([&] {
        // Both fetches are asynchronous; the wait ends only when the script is settled and the
        // init info request has arrived.
        return delegate->patchScriptStatus() != Status::Fetching && !service.requestsTo(kInitInfoPath).empty();
    }));
    EXPECT_EQ(delegate->patchScriptStatus(), Status::Evaluated);
    EXPECT_TRUE(patched);
    // The request made after the user was dropped carries no authorization header.
    EXPECT_TRUE(service.requestsTo(kInitInfoPath).front()->header("authorization").isEmpty());
    // From system 10 on the launch push is not replayed.
    Scheduler::main().advance(1);
    EXPECT_TRUE(postedPushes().empty());
}

TEST_F(AppDelegateTest, InstallRecordFollowsTheVersionWithADateInTheDeviceZone) {
    // The app's own zone is already in force, as on any later call.
    platform::TimeZone::setDefaultZone(platform::TimeZone::fixed(8 * 3600));
    // The expected install time uses the device's own zone, not the default fixed at UTC+8; with a
    // device on UTC at 10:00:00 the record reads 10:00:00, not 18:00:00.
    const QString deviceTime =
        platform::DateFormatter("yyyy-MM-dd HH:mm:ss", platform::TimeZone::system()).string(platform::Date::now());
    struct Case {
        const char* name;
        Json storedVersion;
        bool written;
    };
    // A missing version or a different one rewrites the install time; an equal version leaves the
    // "earlier" marker in place.
    const Case cases[] = {
        {"first start", Json(), true},
        {"same version", Json(version()), false},
        {"upgrade", Json("0.0.1-old"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::UserDefaults::standard().setObject(c.storedVersion, AppDelegate::kAppVersionKey);
        // A marker value, so the check can tell whether setAppInstallInfo overwrote the time.
        platform::UserDefaults::standard().setObject(Json("earlier"), AppDelegate::kAppInstallTimeKey);
        delegate->setAppInstallInfo();
        // What the next start reads from disk, once the turn's changes are
        // handed to the writer (as at the end of the turn or on exit).
        UserDefaults::flushStandard();
        const UserDefaults onDisk(platform::UserDefaults::standard().filePath());
        // The version on disk is the current one in all three cases, including the one where the
        // time is kept.
        EXPECT_EQ(onDisk.objectForKey(AppDelegate::kAppVersionKey), Json(version()));
        EXPECT_EQ(onDisk.objectForKey(AppDelegate::kAppInstallTimeKey), Json(c.written ? deviceTime : "earlier"));
    }
}

TEST_F(AppDelegateTest, ALaunchPushIsReplayedOnlyOnSystemsBeforeTen) {
    const Json payload = Json::object({{"aps", Json::object({{"alert", "hi"}})}, {"vp", "kylum://home"}});
    struct Case {
        Json systemVersion;
        Json launchPush;
        bool replayed;
    };
    // Only a system below 10 with a dictionary push replays it; a non-dictionary push is dropped
    // even on 9.0.
    const Case cases[] = {
        {Json("9.3.5"), payload, true},
        {Json("10.0"), payload, false},
        {Json("12"), payload, false},
        {Json(), payload, false}, // the default counts as 10
        {Json("9.0"), Json("not a dictionary"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "system " << c.systemVersion << ", push " << c.launchPush);
        Settings::shared().set(AppDelegate::kSystemVersionSetting, c.systemVersion);
        // Each case counts only its own postings.
        posted.clear();
        // A new delegate per case, made after the system version for that case has been set.
        auto launched = std::make_unique<AppDelegate>();
        launched->initRemoteNotification(Json::object({{"remoteNotification", c.launchPush}}));
        // Just short of the replay delay nothing is posted; the next 0.02 s takes the clock 0.01 s
        // past it.
        Scheduler::main().advance(AppDelegate::kLaunchPushReplayDelay - 0.01);
        EXPECT_TRUE(postedPushes().empty());
        Scheduler::main().advance(0.02);
        if (c.replayed) {
            // A replayed push is posted as a launch, and the push client receives the payload
            // once.
            EXPECT_EQ(postedPushes(), (std::vector<Json>{Json::object({{"userInfo", payload}, {"launch", true}})}));
            EXPECT_EQ(push->received(), (std::vector<Json>{payload}));
        } else {
            EXPECT_TRUE(postedPushes().empty());
        }
    }
}

TEST_F(AppDelegateTest, RegisteringForPushAnswersTheNotificationCentreOnlyFromSystemTen) {
    struct Case {
        Json systemVersion;
        bool centre;
    };
    // "10" and "10.0" both count as ten, and so does an empty setting; 9.3.5 stays below it.
    const Case cases[] = {
        {Json("9.3"), false}, {Json("9.3.5"), false}, {Json("10.0"), true},
        {Json("10"), true},   {Json("12.1"), true},   {Json(), true}, // the default is 10.0
    };
    const auto& requests = platform::LocalNotificationCenter::shared().authorizationRequests();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "system " << c.systemVersion);
        Settings::shared().set(AppDelegate::kSystemVersionSetting, c.systemVersion);
        // Unregistering first makes the isRegistered check below depend on this case's call alone.
        push->unregisterForRemoteNotifications();
        // The number of authorization requests so far; a case must add exactly one request, or
        // none.
        const size_t asked = requests.size();
        auto launched = std::make_unique<AppDelegate>();
        launched->regAPNSNotification();
        // Registered for pushes either way.
        EXPECT_TRUE(push->isRegistered());
        EXPECT_TRUE(KYAPNS::notificationOn());
        EXPECT_EQ(launched->isNotificationCenterDelegate(), c.centre);
        // The centre asks for authorization only when the delegate became its delegate.
        EXPECT_EQ(requests.size(), asked + (c.centre ? 1 : 0));
    }
}

TEST_F(AppDelegateTest, BeforeSystemTenAPushFromALaterStartComesByTheLegacyCallback) {
    const QString folder = testing_support::makeSocketFolder("legacy");
    platform::SingleInstance running(folder);
    // This process is the first instance, so later starts on the same folder hand their arguments
    // to it.
    ASSERT_EQ(running.start().value(), platform::SingleInstance::Role::Primary);
    const Json payload = Json::object({{"aps", Json::object({{"alert", "hi"}})}, {"vp", "kylum://home"}});
    // A file holding a push payload; handing its path to the running instance delivers the push.
    const QString pushFile = testing_support::makeTestFolder("legacy") + "/push.json";
    ASSERT_TRUE(platform::files::writeAtomically(pushFile, payload.dump()).ok());
    // A system below 10, so no notification centre is used and pushes go through the legacy
    // callback.
    Settings::shared().set(AppDelegate::kSystemVersionSetting, "9.3");
    KYAPNS::inited(true);
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(Json::object()));
    delegate->didPaintFirstFrame();
    // Without this call the arguments handed over by later starts would not reach the delegate.
    delegate->observeInstance(running);
    ASSERT_TRUE(push->isRegistered());
    ASSERT_FALSE(delegate->isNotificationCenterDelegate());

    // In the background a centre would report a tap (launch YES); the
    // legacy callback knows no such thing.
    platform::ApplicationState::shared().setStateForTesting(platform::ApplicationState::State::Background);
    posted.clear();
    platform::SingleInstance later(folder);
    ASSERT_EQ(later.start().value(), platform::SingleInstance::Role::Secondary);
    // The hand-over blocks, so it runs on another thread while the main thread's waitUntil
    // processes the delivery.
    ASSERT_TRUE(testing_support::onAnotherThread([&] { return later.handOver({pushFile}); }).ok());
    ASSERT_TRUE(waitUntil([&] { return !postedPushes().empty(); }));
    // Posted with launch false even though the app is in the background.
    EXPECT_EQ(postedPushes(), (std::vector<Json>{Json::object({{"userInfo", payload}, {"launch", false}})}));
}

TEST_F(AppDelegateTest, TheNotificationCallbacksHandOnPushesOnly) {
    using Trigger = AppDelegate::DeliveredNotification::Trigger;
    const Json payload = Json::object({{"aps", Json::object()}, {"vp", "kylum://home"}});
    const int shown = platform::LocalNotificationCenter::Badge | platform::LocalNotificationCenter::Sound
                      | platform::LocalNotificationCenter::Alert;
    struct Case {
        const char* name;
        std::function<void(AppDelegate&)> call;
        std::optional<bool> launch; // posted with this flag, or not at all
    };
    // Both are filled in by whichever cases call their handlers, and are checked once after the
    // loop.
    std::optional<int> options;
    bool completed = false;
    // Builds a case that presents the notification in front with the given trigger; the
    // presentation options are captured into `options`.
    auto inFront = [&](Trigger trigger) {
        return [&, trigger](AppDelegate& d) {
            d.willPresentNotification({trigger, payload}, [&](int o) { options = o; });
        };
    };
    // Builds a case that answers a tap on the notification; the completion handler sets
    // `completed`.
    auto tapped = [&](Trigger trigger) {
        return [&, trigger](AppDelegate& d) {
            d.didReceiveNotificationResponse({trigger, payload}, [&] { completed = true; });
        };
    };
    // Local notifications are never posted. A push arriving in front is posted with launch false,
    // a tapped push with launch true, and the legacy callback with launch false.
    const Case cases[] = {
        {"legacy callback", [&](AppDelegate& d) { d.didReceiveRemoteNotification(payload); }, false},
        {"push in front", inFront(Trigger::Push), false},
        {"local in front", inFront(Trigger::Local), std::nullopt},
        {"push tapped", tapped(Trigger::Push), true},
        {"local tapped", tapped(Trigger::Local), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        const size_t received = push->received().size();
        c.call(*delegate);
        if (c.launch) {
            EXPECT_EQ(postedPushes(),
                      (std::vector<Json>{Json::object({{"userInfo", payload}, {"launch", *c.launch}})}));
            // Each posted push also reaches the push client exactly once.
            EXPECT_EQ(push->received().size(), received + 1);
        } else {
            EXPECT_TRUE(postedPushes().empty());
            EXPECT_EQ(push->received().size(), received);
        }
    }
    // The system shows its banner too, and every handler is answered.
    EXPECT_EQ(options, shown);
    // The tap cases called their completion handler.
    EXPECT_TRUE(completed);
}

TEST_F(AppDelegateTest, UniversalLinksAreTakenOnlyWhenTheyAskForTheApp) {
    struct Case {
        QString type;
        QString link;
        bool accepted;
    };
    const QString browsing = KYUserActivity::kActivityTypeBrowsingWeb;
    // An "__appScheme" of 1 or an encoded kylum link is taken; an encoded https link, a link
    // without the parameter and a non-browsing activity type are not.
    const Case cases[] = {
        {browsing, "https://m.own.example/course?id=3&__appScheme=1", true},
        {browsing, "https://m.own.example/course?__appScheme=kylum%3A%2F%2Fcourse_detail%3Fid%3D3", true},
        {browsing, "https://m.own.example/course?__appScheme=https%3A%2F%2Fevil.example", false},
        {browsing, "https://m.own.example/course?id=3", false},
        {"com.example.handoff", "https://m.own.example/course?__appScheme=1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        posted.clear();
        // The same activity object must come back out of the posted notification's payload.
        auto activity = std::make_shared<KYUserActivity>(KYUserActivity{c.type, QUrl(c.link)});
        EXPECT_EQ(delegate->continueUserActivity(activity), c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].name, KYTabBarController::kUniversalLinkNotification);
        ASSERT_TRUE(KYAppEvents::universalLink().payloadOf(posted[0]));
        // The activity is passed on as the same pointer, not a copy.
        EXPECT_EQ(KYAppEvents::universalLink().payloadOf(posted[0])->activity, activity);
        // The notification's userInfo is the link's query parameters, as NSURLKYAdditions reads
        // them.
        EXPECT_EQ(posted[0].userInfo, NSURLKYAdditions::paramsWithURL(QUrl(c.link)));
    }
}

TEST_F(AppDelegateTest, AnOpenedURLGoesToTheShareClientFirstAndIsAlwaysPosted) {
    const QUrl url(QStringLiteral("wx1234://oauth?code=abc"));
    for (bool shareTakesIt : {true, false}) {
        SCOPED_TRACE(shareTakesIt ? "the share client's" : "not the share client's");
        posted.clear();
        // Clears the calls from the previous iteration, so the captured list holds only this one.
        share->takeCalls();
        share->setOpenURLAnswer(shareTakesIt);
        Calls shareCallsWhenPosted;
        // Captures the share client's calls at the moment the notification is posted, which shows
        // the share client was asked before the post. The subscription ends with the iteration.
        auto heard = platform::NotificationCenter::defaultCenter().addObserver(
            KYTabBarController::kHandleOpenURLNotification,
            [&](const platform::Notification&) { shareCallsWhenPosted = share->calls(); });

        // openURL returns the share client's answer, yet the URL is posted in both cases.
        EXPECT_EQ(delegate->openURL(url, "com.tencent.xin"), shareTakesIt);
        EXPECT_EQ(shareCallsWhenPosted, (Calls{"handleOpenURL " + url.toString()}));
        ASSERT_EQ(posted.size(), 1u);
        ASSERT_TRUE(KYAppEvents::openedURL().payloadOf(posted[0]));
        EXPECT_EQ(KYAppEvents::openedURL().payloadOf(posted[0])->url, url);
        // The source application is passed on under "sourceApplication".
        EXPECT_EQ(posted[0].userInfo, Json::object({{"sourceApplication", "com.tencent.xin"}}));
    }
}

TEST_F(AppDelegateTest, APatchScriptRunsOnlyWithAValidSignature) {
    SigningKey key;
    SigningKey otherKey;
    Settings::shared().set(AppDelegate::kPatchScriptPublicKeySetting, key.publicKeyBase64());
    struct Case {
        const char* name;
        int status;
        QByteArray script;
        std::optional<QByteArray> signature;
        bool runs;
    };
    // A Base64 signature with a trailing newline is accepted like the raw bytes. A 500 answer or
    // an empty script never runs, even with a correct signature.
    const Case cases[] = {
        {"signed", 200, kScript, key.sign(kScript), true},
        {"signature as Base64 text", 200, kScript, key.sign(kScript).toBase64() + "\n", true},
        {"unsigned", 200, kScript, std::nullopt, false},
        {"signed by another key", 200, kScript, otherKey.sign(kScript), false},
        {"signature of another script", 200, kScript, key.sign("kylum.call('other', {});"), false},
        {"server error", 500, kScript, key.sign(kScript), false},
        {"empty", 200, QByteArray(), key.sign(QByteArray()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are cleared each round, so after the loop the service holds only the last
        // case's requests.
        service.clearRequests();
        servePatch(c.status, c.script, c.signature);
        EXPECT_EQ(patchRan(), c.runs);
        // A script that does not run is marked Ignored, never left at Fetching.
        EXPECT_EQ(delegate->patchScriptStatus(), c.runs ? Status::Evaluated : Status::Ignored);
    }

    // The address changes every second, and the script is fetched like any
    // file, without the API's header fields.
    const auto scripts = service.requestsTo(QStringLiteral("/hotfix/iOS/%1.js").arg(version()));
    ASSERT_FALSE(scripts.empty());
    // The test expects the current time in seconds printed with no decimals, e.g. 1234.6 becomes
    // "1235".
    EXPECT_EQ(scripts.front()->query.queryItemValue("v"), QString::number(now(), 'f', 0));
    EXPECT_TRUE(scripts.front()->header("app-version").isEmpty());
    EXPECT_TRUE(scripts.front()->header("authorization").isEmpty());
}

TEST_F(AppDelegateTest, WithoutAUsableKeyNoPatchScriptIsFetched) {
    SigningKey key;
    servePatch(200, kScript, key.sign(kScript));
    // The raw key bytes; the "one byte short" case keeps 31 of the 32 an Ed25519 public key has.
    const QByteArray raw = QByteArray::fromBase64(key.publicKeyBase64().toLatin1());
    struct Case {
        const char* name;
        Json setting;
    };
    // Each setting must be refused before any request: a missing, blank or non-Base64 value, a key
    // too short, or a 64-byte signature in place of the key.
    const Case cases[] = {
        {"no key", Json()},
        {"blank", Json(" ")},
        {"not Base64", Json("not*a*key!")},
        {"one byte short", Json(QString::fromLatin1(raw.left(31).toBase64()))},
        {"a signature where the key goes", Json(QString::fromLatin1(key.sign(kScript).toBase64()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::shared().set(AppDelegate::kPatchScriptPublicKeySetting, c.setting);
        delegate->initPatchEngine();
        EXPECT_FALSE(delegate->patchEngine()) << "no engine is made for nothing to run";
        // A refused key leaves the status at NotFetched rather than Ignored.
        EXPECT_EQ(delegate->patchScriptStatus(), Status::NotFetched);
    }

    // The key itself, configured last, is the only start that asks the
    // service for anything.
    Settings::shared().set(AppDelegate::kPatchScriptPublicKeySetting, key.publicKeyBase64());
    // The key is set to the correct one only now, so this is the first start that may fetch.
    EXPECT_TRUE(patchRan());
    const QString scriptPath = QStringLiteral("/hotfix/iOS/%1.js").arg(version());
    EXPECT_EQ(service.requestsTo(scriptPath).size(), 1u);
    // Two requests in all across every case means none of the refused keys reached the service.
    EXPECT_EQ(service.requests().size(), 2u) << "the script and its signature";
}

TEST_F(AppDelegateTest, PushAliasAndTagFollowTheUserWhileNotificationsAreOn) {
    // A female user with no filled-up profile, so gender becomes the push tag.
    signInLocally({.userID = kUserID, .gender = "female", .filledUpProfile = false, .expiresIn = 3600});
    KYAPNS::inited(true);
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(Json::object()));
    delegate->didPaintFirstFrame();
    // The device token arrives: the push client learns who this is.
    ASSERT_TRUE(waitUntil(
        [&] { return std::count(push->calls().begin(), push->calls().end(), QStringLiteral("addTag GENDER_F")) > 0; }));
    // Alerts are disabled at start; tags are cleared before the alias and gender tag are added.
    EXPECT_EQ(push->takeCalls(), (Calls{"start", "setAlertEnabled 0", "registerForRemoteNotifications", "removeAllTags",
                                        "addAlias U7 kylum_user", "addTag GENDER_F"}));

    // Signing out removes the old alias and adds none; the tag goes with
    // the gender.
    userStore().reset();
    // Lets the delegate react to the sign-out before the calls are read.
    Scheduler::main().runUntilIdle();
    EXPECT_EQ(push->takeCalls(), (Calls{"removeAlias U7 kylum_user", "removeAllTags"}));

    // With the switch of the user signing in off, nothing is told.
    platform::UserDefaults::standard().setObject(Json("off"), "KYLUM_APNS_7");
    signInLocally({.userID = kUserID, .gender = "female", .filledUpProfile = false, .expiresIn = 3600});
    Scheduler::main().runUntilIdle();
    EXPECT_TRUE(push->takeCalls().empty());

    // Gone with the delegate.
    delegate.reset();
    userStore().reset();
    Scheduler::main().runUntilIdle();
    EXPECT_TRUE(push->takeCalls().empty());
}

TEST_F(AppDelegateTest, ALaterStartReachesTheAppWideNotifications) {
    const QString folder = testing_support::makeSocketFolder("instance");
    platform::SingleInstance running(folder);
    ASSERT_EQ(running.start().value(), platform::SingleInstance::Role::Primary);
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(Json::object()));
    delegate->didPaintFirstFrame();
    delegate->observeInstance(running);

    // The push file sits in the socket folder; its path is handed over like any other argument.
    const QString pushFile = folder + "/push.json";
    const Json payload = Json::object({{"aps", Json::object({{"alert", Json::object({{"body", "hi"}})}})}});
    ASSERT_TRUE(platform::files::writeAtomically(pushFile, payload.dump()).ok());
    // Starts the app again with these arguments and waits for `count`
    // notifications.
    auto startAgain = [&](const QStringList& arguments, size_t count) {
        posted.clear();
        platform::SingleInstance later(folder);
        ASSERT_EQ(later.start().value(), platform::SingleInstance::Role::Secondary);
        ASSERT_TRUE(testing_support::onAnotherThread([&] { return later.handOver(arguments); }).ok());
        ASSERT_TRUE(waitUntil([&] { return posted.size() >= count; }));
        Scheduler::main().runUntilIdle();
        EXPECT_EQ(posted.size(), count);
    };

    // An app-scheme link is opened with no source application; a web link
    // is a universal link; a push before the prompt was accepted comes
    // the legacy way.
    startAgain({"kylum://course_detail?id=3", "https://m.own.example/c?__appScheme=1", pushFile}, 3);
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].name, KYTabBarController::kHandleOpenURLNotification);
    ASSERT_TRUE(KYAppEvents::openedURL().payloadOf(posted[0]));
    EXPECT_EQ(KYAppEvents::openedURL().payloadOf(posted[0])->url, QUrl("kylum://course_detail?id=3"));
    // A link handed over by a later start carries an empty source application.
    EXPECT_EQ(posted[0].userInfo, Json::object({{"sourceApplication", ""}}));
    EXPECT_EQ(posted[1].name, KYTabBarController::kUniversalLinkNotification);
    ASSERT_TRUE(KYAppEvents::universalLink().payloadOf(posted[1]));
    EXPECT_EQ(KYAppEvents::universalLink().payloadOf(posted[1])->activity->webpageURL,
              QUrl("https://m.own.example/c?__appScheme=1"));
    // Before the prompt is accepted the push comes through the legacy callback, so launch is
    // false.
    EXPECT_EQ(posted[2].userInfo, Json::object({{"userInfo", payload}, {"launch", false}}));

    // Once the prompt is accepted the notification centre hands pushes on:
    // as arriving in front while active, as tapped otherwise.
    KYAppEvents::pushAccepted().post({});
    ASSERT_TRUE(delegate->isNotificationCenterDelegate());
    // Active, so the push counts as arriving in front: launch false.
    startAgain({pushFile}, 1);
    EXPECT_EQ(postedPushes(), (std::vector<Json>{Json::object({{"userInfo", payload}, {"launch", false}})}));
    platform::ApplicationState::shared().setStateForTesting(platform::ApplicationState::State::Background);
    // In the background the same push counts as tapped: launch true.
    startAgain({pushFile}, 1);
    EXPECT_EQ(postedPushes(), (std::vector<Json>{Json::object({{"userInfo", payload}, {"launch", true}})}));
}

TEST_F(AppDelegateTest, ALaterStartBringsTheWindowToTheFrontWhateverItCarries) {
    const QString folder = testing_support::makeSocketFolder("front");
    platform::SingleInstance running(folder);
    ASSERT_EQ(running.start().value(), platform::SingleInstance::Role::Primary);
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(Json::object()));
    // Shows the delegate's window on screen, so minimising, hiding and focus can be observed.
    platform::WindowHost host(delegate->window());
    host.show();
    delegate->didPaintFirstFrame();
    delegate->observeInstance(running);

    struct Case {
        const char* name;
        std::function<void()> putAway;
        QStringList arguments;
    };
    // One case hands over nothing, one a link; both must raise the window.
    const Case cases[] = {
        {"minimised, started bare", [&] { host.setWindowStates(Qt::WindowMinimized); }, {}},
        {"hidden, started with a link", [&] { host.hide(); }, {"kylum://course_list"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.putAway();
        // Waits until the window is really put away, so the check below can only pass if the
        // hand-over raised it.
        ASSERT_TRUE(waitUntil([&] { return !host.isExposed() || (host.windowStates() & Qt::WindowMinimized); }));
        platform::SingleInstance later(folder);
        ASSERT_EQ(later.start().value(), platform::SingleInstance::Role::Secondary);
        ASSERT_TRUE(testing_support::onAnotherThread([&] { return later.handOver(c.arguments); }).ok());
        // The window must be visible, not minimised, and the focus window.
        EXPECT_TRUE(waitUntil([&] {
            return host.isVisible() && !(host.windowStates() & Qt::WindowMinimized)
                   && QGuiApplication::focusWindow() == &host;
        }));
    }
}

TEST_F(AppDelegateTest, ALaterStartReachesTheSignedInRootContainer) {
    const QString folder = testing_support::makeSocketFolder("root");
    platform::SingleInstance running(folder);
    ASSERT_EQ(running.start().value(), platform::SingleInstance::Role::Primary);
    signInLocally({.userID = kUserID, .gender = "female", .filledUpProfile = true, .expiresIn = 3600});
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(Json::object()));
    delegate->didPaintFirstFrame();
    delegate->observeInstance(running);
    // A signed-in user with a filled-up profile gets the tab bar container as the root.
    const auto container = std::dynamic_pointer_cast<KYTabBarController>(delegate->window()->rootViewController());
    ASSERT_NE(container, nullptr);
    ASSERT_NE(container->navigation(), nullptr);
    // Each hand-over starts a new secondary instance that blocks in handOver, so it runs on
    // another thread.
    auto handOver = [&](const QStringList& arguments) {
        platform::SingleInstance later(folder);
        ASSERT_EQ(later.start().value(), platform::SingleInstance::Role::Secondary);
        ASSERT_TRUE(testing_support::onAnotherThread([&] { return later.handOver(arguments); }).ok());
    };

    // An opened app-scheme link is routed on the container's stack: the
    // README's example link.
    handOver({"kylum://course_detail?id=101&sid=1"});
    // Two controllers means the home screen plus the page opened by the link.
    ASSERT_TRUE(waitUntil([&] { return container->navigation()->viewControllers().size() == 2; }));
    // The push ends before the container's delayed user refresh is due: a
    // request still out when the service goes would fail into a later test.
    Scheduler::main().advance(platform::NavigationController::kTransitionDuration);
    const auto page = std::dynamic_pointer_cast<KYClassInfoController>(container->navigation()->topViewController());
    ASSERT_NE(page, nullptr);
    // The link's id and sid become the page's class and series IDs.
    EXPECT_EQ(page->classID(), 101);
    EXPECT_EQ(page->seriesID(), 1);

    // A push arriving in front shows the in-app alert over the container.
    const QString pushFile = folder + "/push.json";
    // A push with a "vp" link, arriving while the app is active and the container is up.
    const Json payload = Json::object(
        {{"aps", Json::object({{"alert", Json::object({{"body", "hi"}})}})}, {"vp", "kylum://course_list"}});
    ASSERT_TRUE(platform::files::writeAtomically(pushFile, payload.dump()).ok());
    handOver({pushFile});
    ASSERT_TRUE(waitUntil([&] { return container->presentedViewController() != nullptr; }));
    // The presented controller is the in-app alert, not the link's page.
    EXPECT_NE(std::dynamic_pointer_cast<KYAlertController>(container->presentedViewController()), nullptr);
}

TEST_F(AppDelegateTest, TheStartedAppAsksAScreenThatTakesTheBackButtonsTapItself) {
    signInLocally({.userID = kUserID, .gender = "female", .filledUpProfile = true, .expiresIn = 3600});
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(Json::object()));
    delegate->didPaintFirstFrame();
    const auto container = std::dynamic_pointer_cast<KYTabBarController>(delegate->window()->rootViewController());
    ASSERT_NE(container, nullptr);
    const auto navigation = container->navigation();
    ASSERT_NE(navigation, nullptr);
    const auto home = std::dynamic_pointer_cast<KYHomeController>(navigation->topViewController());
    ASSERT_NE(home, nullptr);
    testing_support::UiDriver driver(delegate->window());
    // One frame (1 / kFrameRate seconds) past the transition, so the slide has surely finished.
    constexpr double kSlide = platform::NavigationController::kTransitionDuration + 1 / platform::Animator::kFrameRate;

    // Everything below stays within the container's delayed user refresh:
    // a request still out when the service goes would fail a later test.
    auto screen = std::make_shared<KYVetoingScreen>();
    home->pushViewController(screen);
    driver.advance(kSlide);
    ASSERT_EQ(navigation->topViewController(), screen);
    // Lays the bar out now, so the back button exists before it is looked up.
    driver.window().layoutIfNeededNow();
    const auto back = navigation->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);

    driver.tap(*back);
    EXPECT_EQ(screen->asked, 1);
    // A refused tap starts no transition and leaves the screen on top.
    EXPECT_FALSE(navigation->isTransitioning()) << "the screen said no";
    EXPECT_EQ(navigation->topViewController(), screen);

    screen->allows = true;
    driver.tap(*back);
    EXPECT_EQ(screen->asked, 2);
    // This time the screen allowed it, so after the slide the home screen is back on top.
    driver.advance(kSlide);
    EXPECT_EQ(navigation->topViewController(), home);
    // Once the local pointer is dropped, the weak pointer expires only if nothing else still holds
    // the popped screen.
    const std::weak_ptr<KYVetoingScreen> popped = screen;
    screen.reset();
    EXPECT_TRUE(popped.expired());
}

TEST_F(AppDelegateTest, ASignOutOnTheFirstRunIdentityScreensBringsBackTheSignInScreen) {
    testing_support::LocalSignIn noIdentity;
    // A user without a filled-up profile starts on the parent identity screen inside a navigation
    // stack.
    noIdentity.filledUpProfile = false;
    signInLocally(noIdentity);
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(Json::object()));
    auto stack = std::dynamic_pointer_cast<platform::NavigationController>(delegate->window()->rootViewController());
    ASSERT_NE(stack, nullptr);
    ASSERT_NE(std::dynamic_pointer_cast<KYParentIdentityController>(stack->topViewController()), nullptr);

    // As an invalid-token answer does it.
    testing_support::signOutLocally(true);
    // The root is read again, since the sign-out may have replaced it.
    stack = std::dynamic_pointer_cast<platform::NavigationController>(delegate->window()->rootViewController());
    ASSERT_NE(stack, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<KYLoginController>(stack->topViewController()), nullptr);

    // A sign-out while the sign-in screen is up keeps that screen.
    const auto signIn = delegate->window()->rootViewController();
    testing_support::signOutLocally(true);
    // The same root object means the sign-in screen was not rebuilt.
    EXPECT_EQ(delegate->window()->rootViewController(), signIn);
}

} // namespace app_delegate_test
