#pragma once

#include "kit/KYUserActivity.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace platform {
class PatchScriptEngine;
class SingleInstance;
class Window;
} // namespace platform

// The application's delegate: runs the start-up sequence, holds the window,
// and turns what the system tells the app (pushes, opened URLs, universal
// links, the device token, foreground and memory warnings) into the
// app-wide notifications that the root container handles. One per process,
// made by the entry point; every subscription it makes ends with it.
// Main thread only.
class AppDelegate : public platform::HasLifetime {
public:
    // A notification the system hands over while the app runs: its payload
    // and whether it came as a push or was scheduled by the app itself.
    struct DeliveredNotification {
        enum class Trigger { Push, Local };
        Trigger trigger = Trigger::Push;
        platform::Json payload;
    };
    // How a notification that arrives in front is shown as well: a
    // combination of platform::LocalNotificationCenter::Option.
    using PresentationCompletion = std::function<void(int options)>;

    // What became of this run's patch script. Fetching lasts until a
    // signed script has run to its end.
    enum class PatchScriptStatus { NotFetched, Fetching, Ignored, Evaluated };

    // User defaults.
    static inline const QString kAppVersionKey = QStringLiteral("KYLUMAppVersion");
    static inline const QString kAppInstallTimeKey = QStringLiteral("KYLUMAppInstallTime");
    static inline const QString kInstallTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    static inline const QString kUserAgentKey = QStringLiteral("UserAgent");
    static inline const QString kUserAgentSuffix = QStringLiteral(" KYLUM/%1");

    // Settings. One application key serves analytics, push and share.
    static inline const QString kAppKeySetting = QStringLiteral("app_key");
    static inline const QString kWeChatAppIdSetting = QStringLiteral("wechat_app_id");
    static inline const QString kWeChatAppSecretSetting = QStringLiteral("wechat_app_secret");
    static inline const QString kQQAppIdSetting = QStringLiteral("qq_app_id");
    static inline const QString kQQAppKeySetting = QStringLiteral("qq_app_key");
    static inline const QString kShareRedirectURLSetting = QStringLiteral("share_redirect_url");
    // Base64 Ed25519 public key that patch scripts must be signed with.
    static inline const QString kPatchScriptPublicKeySetting = QStringLiteral("patch_script_public_key");
    // The phone system this install behaves as.
    static inline const QString kSystemVersionSetting = QStringLiteral("system_version");

    // Launch options: the push the app was started from.
    static inline const QString kLaunchRemoteNotificationKey = QStringLiteral("remoteNotification");

    // The first system with the user-notification centre. Older ones have
    // no notification callbacks to answer: the app is not the centre's
    // delegate there, and replays a launch push itself after a delay.
    static constexpr double kFirstSystemWithNotificationCenter = 10.0;
    static constexpr double kLaunchPushReplayDelay = 0.5;

    AppDelegate();
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Null before launch.
    const std::shared_ptr<platform::Window>& window() const { return window_; }

    // The start-up sequence, in two halves. The first makes the window with
    // its first screen and nothing else; true.
    bool didFinishLaunchingWithOptions(const platform::Json& launchOptions);
    // The second, once that screen's first frame is painted: the first
    // run's writes, the network monitor, analytics, share and push, the
    // patch script, the first requests and the intro's video. Runs once.
    void didPaintFirstFrame();

    // Its steps.
    void setAppInstallInfo();
    void addUserAgent();
    void setupAnalyticsAndShare();
    void initRemoteNotification(const platform::Json& launchOptions);
    void initPatchEngine();
    void regAPNSNotification();

    // Reports the push as received and posts "APNSNotification".
    void didReceiveNotification(const platform::Json& payload, bool launch);

    // System callbacks.
    void didReceiveRemoteNotification(const platform::Json& payload);
    void willPresentNotification(const DeliveredNotification& notification, PresentationCompletion completionHandler);
    void didReceiveNotificationResponse(const DeliveredNotification& notification,
                                        std::function<void()> completionHandler);
    void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& deviceToken);
    // The share client's answer.
    bool openURL(const QUrl& url, const QString& sourceApplication);
    // Whether the activity was a universal link the app takes.
    bool continueUserActivity(const std::shared_ptr<KYUserActivity>& activity);
    // A link this start or a later one was given, as the system would
    // deliver it: a web address as a universal link, any other address as
    // an opened URL with no source application. Text that is not an
    // absolute URL is dropped.
    void openLink(const QString& link);
    void applicationWillEnterForeground();
    void applicationDidReceiveMemoryWarning();

    // What later starts of the app hand over (see platform::SingleInstance)
    // arrives as the system callbacks it stands for; each later start first
    // brings the window to the front.
    void observeInstance(platform::SingleInstance& instance);

    // Whether the app answers the notification callbacks: only once the
    // user has accepted the push prompt, and only on systems that have the
    // notification centre (kFirstSystemWithNotificationCenter on).
    bool isNotificationCenterDelegate() const { return notificationCenterDelegate_; }

    // The script engine, once started with a key to check scripts against
    // (null before, and without a key).
    platform::PatchScriptEngine* patchEngine() const { return patchEngine_.get(); }
    PatchScriptStatus patchScriptStatus() const { return patchScriptStatus_; }
    // Where this version's patch script is fetched at `now` (seconds since
    // 1970); its signature lives beside it with ".sig" added to the path.
    // Empty when no service base URL is configured.
    static QUrl patchScriptURL(double now);
    static QUrl patchSignatureURL(const QUrl& scriptURL);

private:
    void observeUserInfo();
    // Brings back the sign-in screen after a sign-out on the first-run
    // identity screens.
    void signedOut();
    void fetchPatchSignature(const QByteArray& script, const QUrl& scriptURL, const QString& publicKey);
    void runPatch(const QByteArray& script, const QUrl& scriptURL);
    void finishPatch(PatchScriptStatus status) { patchScriptStatus_ = status; }

    std::shared_ptr<platform::Window> window_;
    std::unique_ptr<platform::PatchScriptEngine> patchEngine_;
    PatchScriptStatus patchScriptStatus_ = PatchScriptStatus::NotFetched;
    platform::Json launchOptions_;
    bool firstFramePainted_ = false;
    bool notificationCenterDelegate_ = false;
    // Last: every subscription and guarded callback ends first.
};
