#pragma once

#include "kit/KYAppEvents.h"
#include "kit/KYHttpClient.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Lifetime.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {
class ViewController;
}

// How a phone sign-in proves itself; the only grant the app uses.
enum class KYGrantType { ValidationCode = 0 };

// The platform of a social sign-in, sent as "oauth_type".
enum class KYOAuthType { WeChat = 0, QQ = 2 };

// The OAuth life of the signed-in user: sign-in by phone code or by a
// WeChat or QQ account (binding a phone when the service asks), validation
// codes, the token refresh at half-life, the expiry check at launch,
// sign-out with its app-wide notification, and the choice of the window's
// root screen. Tokens and the user record live in KYUserInfo; this class
// holds only the from-auth flag. Main thread only.
class KYAuthManager {
public:
    // (success, the full record: "user_info" with the token entries on top).
    using Completion = std::function<void(bool success, const platform::Json& record)>;
    // (success, the server's message; empty after a transport failure).
    using MessageCompletion = std::function<void(bool success, const QString& message)>;
    // The temporary token that continues a social sign-in by phone.
    using AccountBinding = std::function<void(const QString& tempToken)>;

    // Gives the API client the signed-in user's "Authorization" and makes an
    // invalid-token answer sign out. The app calls it once at start.
    static void install();

    // Every request returns the task that owns it (the whole sign-in, record
    // fetch included, is one task): the screen that asked keeps it, and
    // leaving the screen ends it before any block of the screen runs.

    // Phone sign-in; with a temporary token, binds the phone to the social
    // account that asked for it.
    static KYHttpClient::DataTask authWithGrantType(KYGrantType grantType, const QString& username, const QString& code,
                                                    const QString& tmpToken, Completion completion);
    // Social sign-in. An account that still needs a phone runs only the
    // binding block.
    static KYHttpClient::DataTask authWithOAuthType(KYOAuthType type, const QString& accessToken,
                                                    const QString& accountID, AccountBinding accountBinding,
                                                    Completion completion);
    static KYHttpClient::DataTask sendSMSValidationCodeWithMobile(const QString& mobile, MessageCompletion completion);
    static KYHttpClient::DataTask sendVoiceValidationCodeWithMobile(const QString& mobile,
                                                                    MessageCompletion completion);
    // type: "sms" or "voice". Not quiet: the client broadcasts failures.
    static KYHttpClient::DataTask sendValidationCodeWithType(const QString& type, const QString& mobile,
                                                             MessageCompletion completion);

    // A token answer as the store keeps it: "expires_in" becomes the
    // absolute expiry on the server's clock, or 0 (unknown) when it is
    // absent or lands beyond the year 9999 or before 1970.
    static platform::Json tokenDictWithJSON(const platform::Json& json);
    // The user record after a token grant; nothing is saved here.
    static KYHttpClient::DataTask getUserInfoWithTokenInfo(const platform::Json& tokenInfo, Completion completion);
    // Makes the record the signed-in one and notes the time; posts the
    // login status when it changed.
    static void authSuccess(const platform::Json& record);
    // Refreshes the tokens. The refresh runs to its end whoever waits for
    // it: once the service has answered, the old refresh token is spent, so
    // a refresh cut short could leave the user with no working token. The
    // completion runs exactly once, whatever happens, unless its owner is
    // gone by then.
    static void authWithRefreshToken(platform::Owner owner, std::function<void()> completion);
    // Whether half of the access token's life since the last sign-in has
    // passed.
    static bool shouldRefreshToken();
    // At launch: forgets a user whose access token has expired; an unknown
    // expiry is not an expired one. Quiet: no request, no notification.
    static void checkTokenExpiration();
    static void logout();
    static void postNotification();

    // A sign-in screen that was the window's root replaced the root.
    static void setFromAuth();
    static bool isFromAuth();
    // Tests start as a fresh run, before any sign-in screen finished.
    static void resetFromAuthForTesting();

    // A new root screen for the window. The shell's screens in that choice
    // (the first-run intro and the signed-in container) are made by their
    // routes.
    static std::shared_ptr<platform::ViewController> rootViewController();

    static inline const QString kLoginStatusChangeNotification = KYAppEvents::kLoginStatusChangeNotification;
    static inline const QString kLastLoginTimeKey = QStringLiteral("KYLUM_LAST_LOGINTIME");
    static inline const QString kStartInitedKey = QStringLiteral("KYLUM_START_INITED");
    // The setting that holds the OAuth client secret; it is never in the code.
    static inline const QString kClientSecretSetting = QStringLiteral("oauth_client_secret");
    static inline const QString kClientId = QStringLiteral("1");
    static constexpr int kNeedsPhoneCode = 100109;

private:
    // Both halves of a token grant: keep the tokens, then fetch the record.
    // ticket: the store's generation when the request left.
    // next: hands the record fetch to the sign-in's task.
    static void grantReceived(const platform::Json& answer, quint64 ticket, Completion completion,
                              const KYHttpClient::DataTask::Next& next);
    static void authSuccess(const platform::Json& record, quint64 ticket);
};
