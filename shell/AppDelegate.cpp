#include "shell/AppDelegate.h"

#include "shell/AppScreens.h"

#include "accounts/KYAuthManager.h"
#include "accounts/KYParentIdentityController.h"
#include "kit/KYAppEvents.h"
#include "shell/KYAPNS.h"
#include "shell/KYStartController.h"
#include "kit/KYCommonData.h"
#include "kit/KYDevice.h"
#include "shell/KYTabBarController.h"
#include "home/KYHomeController.h"
#include "kit/KYUserInfo.h"
#include "kit/KYUserInfoRequests.h"
#include "kit/NSDictionaryKYSafeObjectForKey.h"
#include "kit/NSURLKYAdditions.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/services/ApplicationState.h"
#include "platform/services/LocalNotificationCenter.h"
#include "platform/services/PatchScriptEngine.h"
#include "platform/services/PushClient.h"
#include "platform/services/ShareClient.h"
#include "platform/services/SignatureVerifier.h"
#include "platform/services/SingleInstance.h"
#include "platform/services/WebUserAgent.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/Image.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "platform/toolkit/navigation/ViewController.h"
#include "platform/toolkit/core/Window.h"

using platform::Json;
using platform::Settings;
using platform::net::HttpClient;
using platform::net::HttpRequest;
using platform::net::HttpResponse;

namespace {

// Every date the app shows or sends is in China's zone, whatever the host's.
constexpr int kAppZoneSecondsEastOfUtc = 8 * 3600;

const QString kPatchScriptPath = QStringLiteral("%1/hotfix/iOS/%2.js");
const QString kPatchSignatureSuffix = QStringLiteral(".sig");

// Keys of the share client's platform configurations.
const QString kAppIdKey = QStringLiteral("appId");
const QString kAppSecretKey = QStringLiteral("appSecret");
const QString kAppKeyKey = QStringLiteral("appKey");
const QString kRedirectURLKey = QStringLiteral("redirectURL");

QString setting(const QString& key) {
    return Settings::shared().string(key);
}

// An answer worth reading: a success (or "not modified") with a body.
bool hasUsableBody(const HttpResponse& response) {
    const bool statusOk = (response.status >= 200 && response.status <= 299) || response.status == 304;
    return !response.error && statusOk && !response.body.isEmpty();
}

// The detached signature as served: its raw bytes, or those in Base64 (a
// person may well put the text form in the file).
QByteArray signatureBytes(const QByteArray& body) {
    if (body.size() == platform::SignatureVerifier::kSignatureBytes) {
        return body;
    }
    auto decoded = QByteArray::fromBase64Encoding(body.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// Whether the phone system this install behaves as has the
// user-notification centre. Read as a number, as the system gives it:
// "9.3.5" is 9.3.
bool systemHasNotificationCenter() {
    return Json(platform::AppInfo::shared().systemVersion()).doubleValue()
           >= AppDelegate::kFirstSystemWithNotificationCenter;
}

} // namespace

AppDelegate::AppDelegate() {
    registerAppScreens();
    auto& state = platform::ApplicationState::shared();
    lifetime().add(state.observeWillEnterForeground([this] { applicationWillEnterForeground(); }));
    lifetime().add(state.observeMemoryWarning([this] { applicationDidReceiveMemoryWarning(); }));
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::didFinishLaunchingWithOptions(const Json& launchOptions) {
    // Only what the first screen needs: the rest waits for its first frame.
    launchOptions_ = launchOptions;
    platform::TimeZone::setDefaultZone(platform::TimeZone::fixed(kAppZoneSecondsEastOfUtc));
    // Before the server's clock is known, so the expiry is read against the
    // device's clock; and before the root is chosen.
    KYAuthManager::checkTokenExpiration();
    observeUserInfo();
    lifetime().add(
        KYAppEvents::pushAccepted().observe([this](const KYAppEvents::PushAccepted&) { regAPNSNotification(); }));

    window_ = std::make_shared<platform::Window>();
    window_->setBackgroundColor(platform::Color::white());
    window_->setRootViewController(KYAuthManager::rootViewController());
    window_->makeKeyAndVisible();
    lifetime().add(KYAppEvents::loginStatusChange().observe([this](const KYAppEvents::LoginStatusChange& change) {
        if (!change.isLogin) {
            signedOut();
        }
    }));
    return true;
}

void AppDelegate::signedOut() {
    // The signed-in container replaces the root itself; the first-run
    // identity screens have nobody else to bring back the sign-in screen
    // (an invalid token there signs the user out too).
    const auto stack = std::dynamic_pointer_cast<platform::NavigationController>(window_->rootViewController());
    if (stack && !stack->viewControllers().empty()
        && std::dynamic_pointer_cast<KYParentIdentityController>(stack->viewControllers().front())) {
        window_->setRootViewController(KYAuthManager::rootViewController());
    }
}

void AppDelegate::didPaintFirstFrame() {
    if (firstFramePainted_) {
        return;
    }
    firstFramePainted_ = true;
    // The first run's writes, the network monitor (which loads the system's
    // network plugins), the services and the first requests.
    setAppInstallInfo();
    KYDevice::startNetworkMonitor();
    addUserAgent();
    setupAnalyticsAndShare();
    initRemoteNotification(launchOptions_);
    initPatchEngine();
    // The rest in a turn of its own: together with the above it would keep
    // the first frame's next tick waiting longer than a frame.
    platform::Scheduler::main().async(lifetime().owner(), [this] {
        KYCommonData::shareInstance().queryInitInfo();
        // The intro's video loads the media module: never before the first
        // frame.
        if (const auto intro = std::dynamic_pointer_cast<KYStartController>(window_->rootViewController())) {
            intro->startVideo();
        } else {
            // Past the intro: what the home's fresh answer will bring
            // is opened now, in idle time.
            KYHomeController::prepareForAnswer();
        }
    });
}

void AppDelegate::setAppInstallInfo() {
    auto& defaults = platform::UserDefaults::standard();
    const QString version = KYDevice::currentDevice().appVersion();
    const Json stored = defaults.objectForKey(kAppVersionKey);
    if (stored.isString() && stored.stringValue() == version) {
        return;
    }
    // Written before the app's own zone is set: the device's zone.
    const platform::DateFormatter formatter(kInstallTimeFormat, platform::TimeZone::system());
    defaults.setObject(formatter.string(platform::Date::now()), kAppInstallTimeKey);
    defaults.setObject(version, kAppVersionKey);
}

void AppDelegate::addUserAgent() {
    // Known without starting the web engine, which would slow the first
    // frame; registered only, so it is rebuilt at every start.
    const QString userAgent =
        platform::WebUserAgent::defaultUserAgent() + kUserAgentSuffix.arg(KYDevice::currentDevice().appVersion());
    platform::UserDefaults::standard().registerDefaults(Json::object({{kUserAgentKey, userAgent}}));
}

void AppDelegate::setupAnalyticsAndShare() {
    const QString appKey = setting(kAppKeySetting);
    auto& analytics = platform::Analytics::shared();
    analytics.start(appKey);
    analytics.setAppVersion(KYDevice::currentDevice().appVersion());
    analytics.setEncryptEnabled(true);
    analytics.setBackgroundTaskEnabled(true);
    analytics.setCrashReportEnabled(true);
    analytics.setLogEnabled(false);

    auto& share = platform::ShareClient::shared();
    share.setLogEnabled(false);
    share.setAppKey(appKey);
    const QString redirect = setting(kShareRedirectURLSetting);
    share.registerPlatform(QString::fromLatin1(platform::ShareClient::kWeChat),
                           Json::object({{kAppIdKey, setting(kWeChatAppIdSetting)},
                                         {kAppSecretKey, setting(kWeChatAppSecretSetting)},
                                         {kRedirectURLKey, redirect}}));
    share.registerPlatform(QString::fromLatin1(platform::ShareClient::kQQ),
                           Json::object({{kAppIdKey, setting(kQQAppIdSetting)},
                                         {kAppKeyKey, setting(kQQAppKeySetting)},
                                         {kRedirectURLKey, redirect}}));
}

void AppDelegate::initRemoteNotification(const Json& launchOptions) {
    auto& push = platform::PushClient::shared();
    lifetime().add(push.observeRegistration(
        [this](const QByteArray& deviceToken) { didRegisterForRemoteNotificationsWithDeviceToken(deviceToken); }));
    push.start(setting(kAppKeySetting), launchOptions);
    push.setAlertEnabled(false);
    if (KYAPNS::initStatus() == KYAPNS::Accepted) {
        regAPNSNotification();
    }

    // From the notification centre's systems on, a launch push reaches the
    // response callback by itself; older ones need it replayed.
    const Json payload = launchOptions[kLaunchRemoteNotificationKey];
    if (!systemHasNotificationCenter() && payload.isObject()) {
        platform::Scheduler::main().after(kLaunchPushReplayDelay, lifetime().owner(),
                                          [this, payload] { didReceiveNotification(payload, true); });
    }
}

QUrl AppDelegate::patchScriptURL(double now) {
    const QString base = NSURLKYAdditions::serviceBaseURL();
    if (base.isEmpty()) {
        return QUrl();
    }
    QUrl url(kPatchScriptPath.arg(base, KYDevice::currentDevice().appVersion()));
    // A new address every second, so no cache in between answers an old script.
    url.setQuery(QStringLiteral("v=") + QString::number(now, 'f', 0));
    return url;
}

QUrl AppDelegate::patchSignatureURL(const QUrl& scriptURL) {
    QUrl url = scriptURL;
    url.setPath(scriptURL.path() + kPatchSignatureSuffix);
    return url;
}

void AppDelegate::initPatchEngine() {
    // Downloaded code never runs unchecked: it must carry a signature made
    // with the key whose public half is configured. Without a usable key
    // (none, or text that is no Ed25519 key) nothing could ever pass the
    // check, so nothing is fetched and no script engine is made at start.
    const QString publicKey = setting(kPatchScriptPublicKeySetting).trimmed();
    const QUrl url = patchScriptURL(platform::Date::now().timeIntervalSince1970());
    if (!platform::SignatureVerifier::isEd25519PublicKey(publicKey) || !NSURLKYAdditions::isHttpURL(url)) {
        return;
    }
    patchEngine_ = std::make_unique<platform::PatchScriptEngine>();
    patchScriptStatus_ = PatchScriptStatus::Fetching;
    // A plain request: the script is not part of the API and gets none of
    // its header fields. Every failure is silent.
    HttpClient::shared().send(HttpRequest::get(url), lifetime().owner(),
                              [this, url, publicKey](const HttpResponse& response) {
                                  if (!hasUsableBody(response)) {
                                      finishPatch(PatchScriptStatus::Ignored);
                                      return;
                                  }
                                  fetchPatchSignature(response.body, url, publicKey);
                              });
}

void AppDelegate::fetchPatchSignature(const QByteArray& script, const QUrl& scriptURL, const QString& publicKey) {
    HttpClient::shared().send(HttpRequest::get(patchSignatureURL(scriptURL)), lifetime().owner(),
                              [this, script, scriptURL, publicKey](const HttpResponse& response) {
                                  if (!hasUsableBody(response)) {
                                      finishPatch(PatchScriptStatus::Ignored);
                                      return;
                                  }
                                  // Checked on the background pool: the first check loads the
                                  // signature module.
                                  platform::Scheduler::main().background<bool>(
                                      [publicKey, script, signature = signatureBytes(response.body)] {
                                          return platform::SignatureVerifier::verifyEd25519(publicKey, script,
                                                                                            signature);
                                      },
                                      lifetime().owner(),
                                      [this, script, scriptURL](bool signedByUs) {
                                          if (signedByUs) {
                                              runPatch(script, scriptURL);
                                          } else {
                                              finishPatch(PatchScriptStatus::Ignored);
                                          }
                                      });
                              });
}

void AppDelegate::runPatch(const QByteArray& script, const QUrl& scriptURL) {
    // The engine reports a script's own failures to the log; the script
    // runs on the engine's thread, and its end comes back as an event.
    patchEngine_->evaluate(QString::fromUtf8(script), scriptURL.fileName(),
                           platform::guarded(lifetime().owner(), [this](const platform::Result<Json>&) {
                               finishPatch(PatchScriptStatus::Evaluated);
                           }));
}

void AppDelegate::regAPNSNotification() {
    KYAPNS::registerNotification();
    // Older systems have no notification centre to answer for: their pushes
    // come by the legacy callback, and a launch push is replayed at start.
    if (!systemHasNotificationCenter()) {
        return;
    }
    notificationCenterDelegate_ = true;
    // The answer changes nothing: what the user allows is up to them.
    platform::LocalNotificationCenter::shared().requestAuthorization(platform::LocalNotificationCenter::Alert
                                                                         | platform::LocalNotificationCenter::Sound
                                                                         | platform::LocalNotificationCenter::Badge,
                                                                     nullptr);
}

void AppDelegate::observeUserInfo() {
    auto& user = KYUserInfo::sharedUserInfo();
    lifetime().add(user.userIDProperty().observe([](const quint64& oldID, const quint64& newID) {
        if (KYAPNS::notificationOn()) {
            KYAPNS::setPushAlias(static_cast<qint64>(newID), static_cast<qint64>(oldID));
        }
    }));
    lifetime().add(user.genderProperty().observe([](const KYGender&, const KYGender&) {
        if (KYAPNS::notificationOn()) {
            KYAPNS::setPushTagWithGender(KYUserInfo::sharedUserInfo().gender());
        }
    }));
}

void AppDelegate::didReceiveNotification(const Json& payload, bool launch) {
    platform::PushClient::shared().handleReceived(payload);
    KYAppEvents::pushReceived().post({payload, launch});
}

// System callbacks

void AppDelegate::didReceiveRemoteNotification(const Json& payload) {
    didReceiveNotification(payload, false);
}

void AppDelegate::willPresentNotification(const DeliveredNotification& notification,
                                          PresentationCompletion completionHandler) {
    if (notification.trigger == DeliveredNotification::Trigger::Push) {
        didReceiveNotification(notification.payload, false);
    }
    if (completionHandler) {
        completionHandler(platform::LocalNotificationCenter::Badge | platform::LocalNotificationCenter::Sound
                          | platform::LocalNotificationCenter::Alert);
    }
}

void AppDelegate::didReceiveNotificationResponse(const DeliveredNotification& notification,
                                                 std::function<void()> completionHandler) {
    if (notification.trigger == DeliveredNotification::Trigger::Push) {
        didReceiveNotification(notification.payload, true);
    }
    if (completionHandler) {
        completionHandler();
    }
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray&) {
    // The push client keeps the token itself; what it needs now is who the
    // device belongs to.
    if (!KYAPNS::notificationOn()) {
        return;
    }
    auto& user = KYUserInfo::sharedUserInfo();
    KYAPNS::setPushTagWithGender(user.gender());
    KYAPNS::setPushAlias(static_cast<qint64>(user.userID()), 0);
}

bool AppDelegate::openURL(const QUrl& url, const QString& sourceApplication) {
    // Answers from the social apps belong to the share client; the root
    // container still hears of every URL and leaves those alone itself.
    const bool handled = platform::ShareClient::shared().handleOpenURL(url);
    KYAppEvents::openedURL().post({url, sourceApplication});
    return handled;
}

bool AppDelegate::continueUserActivity(const std::shared_ptr<KYUserActivity>& activity) {
    if (!activity || activity->activityType != KYUserActivity::kActivityTypeBrowsingWeb) {
        return false;
    }
    const Json params = NSURLKYAdditions::paramsWithURL(activity->webpageURL);
    const Json appScheme = NSDictionaryKYSafeObjectForKey::safeObjectForKey(params, KYTabBarController::kAppSchemeKey);
    const QString value = appScheme.isString() ? appScheme.stringValue() : QString();
    if (!NSURLKYAdditions::isKYScheme(value) && value != KYTabBarController::kOpenLinkItself) {
        return false;
    }
    KYAppEvents::universalLink().post({activity, params});
    return true;
}

void AppDelegate::openLink(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return;
    }
    if (NSURLKYAdditions::isHttpURL(url)) {
        (void)continueUserActivity(std::make_shared<KYUserActivity>(KYUserActivity::browsingWeb(url)));
    } else {
        (void)openURL(url, QString());
    }
}

void AppDelegate::applicationWillEnterForeground() {
    KYUserInfoRequests::refreshUserInfo(KYUserInfo::sharedUserInfo());
}

void AppDelegate::applicationDidReceiveMemoryWarning() {
    // There is no image loader yet; the named pictures are the only images
    // kept in memory, and those come back from disk when next asked for.
    platform::Image::purgeNamedCache();
}

void AppDelegate::observeInstance(platform::SingleInstance& instance) {
    using Message = platform::SingleInstance::Message;
    // Started again: the person wants to see the app.
    lifetime().add(instance.observeActivations([this] {
        if (window_) {
            window_->bringToFront();
        }
    }));
    // What a later start sends is not trusted: it is taken only in the
    // shapes the system itself would deliver.
    lifetime().add(instance.observeMessages([this](const Message& message) {
        if (message.kind == Message::Kind::Url) {
            openLink(message.url);
            return;
        }
        if (!message.payload.isObject()) {
            return;
        }
        if (!notificationCenterDelegate_) {
            didReceiveRemoteNotification(message.payload);
            return;
        }
        const DeliveredNotification notification{DeliveredNotification::Trigger::Push, message.payload};
        if (platform::ApplicationState::shared().state() == platform::ApplicationState::State::Active) {
            willPresentNotification(notification, nullptr);
        } else {
            // Not in front: the person opened the app from the notification.
            didReceiveNotificationResponse(notification, nullptr);
        }
    }));
}
