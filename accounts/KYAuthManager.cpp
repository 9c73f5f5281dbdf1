/*
 * Runs the app's OAuth sign-in, token refresh and sign-out against the shared KYUserInfo store and
 * KYHttpClient. Each grant request first snapshots the store's generation as a ticket;
 * grantReceived saves the tokens under that ticket, then chains the user-record fetch into the
 * same task through next, so a generation change in between makes each later step drop its result.
 * authSuccess writes the record only under a matching ticket and posts the login-status event only
 * when isLogin flips. install has to run first so that requests carry the store's authorization.
 */
#include "accounts/KYAuthManager.h"

#include "accounts/KYLoginController.h"
#include "accounts/KYParentIdentityController.h"
#include "kit/KYCommonData.h"
#include "kit/KYHttpClient.h"
#include "kit/KYRequest.h"
#include "kit/KYSchemeMap.h"
#include "kit/KYUserInfo.h"
#include "kit/NSURLKYAdditions.h"

#include "platform/foundation/Numbers.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/toolkit/navigation/NavigationController.h"

#include <cassert>
#include <cmath>

using platform::Json;

namespace {

// Quiet requests: a sign-in screen reports failures itself.
constexpr auto kQuiet = KYRequest::Errors::Quiet;

// Process-wide; only resetFromAuthForTesting clears it, so once set it stays true for the rest of
// the run.
bool fromAuth = false;

KYUserInfo& store() {
    return KYUserInfo::sharedUserInfo();
}

// Every "/api/oauth/" request names the app as the OAuth client.
Json clientParameters() {
    // Built fresh on each call, so the client secret is read from platform Settings every time a
    // request is assembled.
    return Json::object(
        {{QStringLiteral("client_id"), KYAuthManager::kClientId},
         {QStringLiteral("client_secret"), platform::Settings::shared().string(KYAuthManager::kClientSecretSetting)}});
}

qint64 serverNow() {
    return platform::clampedInteger<qint64>(KYCommonData::serverTimestamp());
}

// The stored access-token expiry, or 0 when it is unknown: never set, or no
// time a clock could show (a damaged record file).
qint64 knownExpiry(quint64 stored) {
    // Example: a stored value above kMaxDateSeconds yields 0, which the refresh and expiry checks
    // treat as unknown, not as an instant.
    return stored <= quint64(platform::kMaxDateSeconds) ? qint64(stored) : 0;
}

QString oauthTypeWord(KYOAuthType type) {
    // Every type other than QQ is sent as the WeChat word.
    return type == KYOAuthType::QQ ? QStringLiteral("qq_app") : QStringLiteral("wechat_app");
}

} // namespace

void KYAuthManager::install() {
    KYHttpClient& client = KYHttpClient::sharedClient();
    // The store is read inside the lambda, so each request gets the authorization current at that
    // moment.
    client.setAuthorizationProvider([] { return store().authorization(); });
    client.setInvalidTokenHandler([] { logout(); });
}

KYHttpClient::DataTask KYAuthManager::authWithGrantType(KYGrantType grantType, const QString& username,
                                                        const QString& code, const QString& tmpToken,
                                                        Completion completion) {
    Json parameters = clientParameters();
    parameters.set(QStringLiteral("grant_type"), QStringLiteral("validation_code"));
    parameters.set(QStringLiteral("username"), username);
    parameters.set(QStringLiteral("validation_code"), code);
    const api::Endpoint* endpoint = &api::token;
    // A non-empty temporary token, as handed to the binding block of authWithOAuthType, turns this
    // into the bind call: the same parameters plus temp_token, sent to api::bindAccount instead of
    // api::token.
    if (!tmpToken.isEmpty()) {
        parameters.set(QStringLiteral("temp_token"), tmpToken);
        endpoint = &api::bindAccount;
    }
    (void)grantType; // validation codes are the only grant
    // Taken before the request leaves; grantReceived compares it with the store's generation when
    // the answer arrives.
    const quint64 ticket = store().generation();
    return KYHttpClient::DataTask::sequence([&](const KYHttpClient::DataTask::Next& next) {
        return KYRequest::send(
            *endpoint, parameters,
            [completion, ticket, next](const Json& answer) { grantReceived(answer, ticket, completion, next); },
            [completion](const KYRequest::Failure&) {
                if (completion) {
                    completion(false, Json());
                }
            },
            kQuiet);
    });
}

KYHttpClient::DataTask KYAuthManager::authWithOAuthType(KYOAuthType type, const QString& accessToken,
                                                        const QString& accountID, AccountBinding accountBinding,
                                                        Completion completion) {
    Json parameters = clientParameters();
    parameters.set(QStringLiteral("oauth_type"), oauthTypeWord(type));
    parameters.set(QStringLiteral("access_token"), accessToken);
    parameters.set(QStringLiteral("account_id"), accountID);
    const quint64 ticket = store().generation();
    return KYHttpClient::DataTask::sequence([&](const KYHttpClient::DataTask::Next& next) {
        return KYRequest::send(
            api::thirdPartyCallback, parameters,
            [completion, ticket, next](const Json& answer) { grantReceived(answer, ticket, completion, next); },
            [accountBinding, completion](const KYRequest::Failure& failure) {
                // This failure is not reported to completion: only accountBinding runs, with the
                // temp_token from the failure answer; with a null accountBinding the caller hears
                // nothing.
                if (failure.code == kNeedsPhoneCode) {
                    if (accountBinding) {
                        accountBinding(failure.answer.value(QStringLiteral("temp_token")).stringValue());
                    }
                } else if (completion) {
                    completion(false, Json());
                }
            },
            kQuiet);
    });
}

KYHttpClient::DataTask KYAuthManager::sendSMSValidationCodeWithMobile(const QString& mobile,
                                                                      MessageCompletion completion) {
    return sendValidationCodeWithType(QStringLiteral("sms"), mobile, std::move(completion));
}

KYHttpClient::DataTask KYAuthManager::sendVoiceValidationCodeWithMobile(const QString& mobile,
                                                                        MessageCompletion completion) {
    return sendValidationCodeWithType(QStringLiteral("voice"), mobile, std::move(completion));
}

KYHttpClient::DataTask KYAuthManager::sendValidationCodeWithType(const QString& type, const QString& mobile,
                                                                 MessageCompletion completion) {
    // Unlike the OAuth calls, this carries no client parameters, only the channel and the phone
    // number.
    const Json parameters = Json::object({{QStringLiteral("type"), type}, {QStringLiteral("mobile_phone"), mobile}});
    return KYRequest::send(
        api::sendValidationCode, parameters,
        [completion](const Json& answer) {
            if (completion) {
                completion(true, answer.value(QStringLiteral("msg")).stringValue());
            }
        },
        [completion](const KYRequest::Failure& failure) {
            if (completion) {
                completion(false, failure.message.value_or(QString()));
            }
        });
}

Json KYAuthManager::tokenDictWithJSON(const Json& json) {
    // No lifetime, or one no clock could count to, leaves the expiry unknown
    // (0): such a token is renewed at the next chance, not dropped.
    const Json lifetime = json.value(QStringLiteral("expires_in"));
    // Example: server time 1000 and expires_in 7200 give 8200. A missing lifetime fails the type
    // test below, so its expiry is 0.
    const double expiresAt = KYCommonData::serverTimestamp() + lifetime.doubleValue();
    const bool known =
        (lifetime.isNumber() || lifetime.isString()) && expiresAt >= 1 && expiresAt <= platform::kMaxDateSeconds;
    const qint64 expiry = known ? platform::clampedInteger<qint64>(expiresAt) : 0;
    // Only these four members survive; every other member of the answer is dropped.
    return Json::object({{QStringLiteral("token_type"), json.value(QStringLiteral("token_type")).stringValue()},
                         {QStringLiteral("access_token"), json.value(QStringLiteral("access_token")).stringValue()},
                         {QStringLiteral("refresh_token"), json.value(QStringLiteral("refresh_token")).stringValue()},
                         {QStringLiteral("expires_in"), expiry}});
}

void KYAuthManager::grantReceived(const Json& answer, quint64 ticket, Completion completion,
                                  const KYHttpClient::DataTask::Next& next) {
    const Json tokenInfo = tokenDictWithJSON(answer);
    // The record request that follows must already carry the new token. A
    // sign-out since the request left drops the grant.
    if (!store().saveTokenInfo(tokenInfo, ticket)) {
        if (completion) {
            completion(false, Json());
        }
        return;
    }
    // The tokens are already saved, the record is not. Its completion checks the ticket again, so
    // a generation change during the fetch turns success into (false, empty Json).
    next(getUserInfoWithTokenInfo(tokenInfo, [ticket, completion](bool success, const Json& record) {
        if (completion) {
            const bool current = store().generation() == ticket;
            completion(success && current, current ? record : Json());
        }
    }));
}

KYHttpClient::DataTask KYAuthManager::getUserInfoWithTokenInfo(const Json& tokenInfo, Completion completion) {
    return KYRequest::send(
        api::userInfo, Json(),
        [tokenInfo, completion](const Json& answer) {
            // Without a completion the answer is ignored, but the request is still sent.
            if (!completion) {
                return;
            }
            Json record = answer.value(QStringLiteral("user_info"));
            // A missing or non-object user_info becomes an empty object, so the token entries
            // alone make the record.
            if (!record.isObject()) {
                record = Json::object();
            }
            // Token entries are set last and overwrite any same-named key inside user_info.
            for (const auto& [key, value] : tokenInfo.members()) {
                record.set(key, value);
            }
            completion(true, record);
        },
        [completion](const KYRequest::Failure&) {
            if (completion) {
                completion(false, Json());
            }
        },
        kQuiet);
}

void KYAuthManager::authSuccess(const Json& record) {
    // Passes the current generation, so the ticket check in the two-argument form always passes
    // for this call.
    authSuccess(record, store().generation());
}

void KYAuthManager::authSuccess(const Json& record, quint64 ticket) {
    // A stale ticket returns before anything is written: no login time, no record, no
    // notification.
    if (store().generation() != ticket) {
        return;
    }
    const bool wasLoggedIn = store().isLogin();
    // The login time is on the server clock; shouldRefreshToken measures the half-life from it.
    platform::UserDefaults::standard().setInteger(serverNow(), kLastLoginTimeKey);
    store().saveUserInfo(record, ticket);
    // Renewing the record of a user who stays signed in, as a refresh does, posts nothing.
    if (store().isLogin() != wasLoggedIn) {
        postNotification();
    }
}

void KYAuthManager::authWithRefreshToken(platform::Owner owner, std::function<void()> completion) {
    auto finish = platform::guarded(std::move(owner), [completion] {
        if (completion) {
            completion();
        }
    });
    Json parameters = clientParameters();
    parameters.set(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    parameters.set(QStringLiteral("refresh_token"), store().refreshToken());
    // A sign-out while the refresh is under way wins: its answers are dropped.
    const quint64 ticket = store().generation();
    // Never cut short, whoever waits: the service spends the old refresh
    // token as it answers.
    KYHttpClient::DataTask::sequence([&](const KYHttpClient::DataTask::Next& next) {
        return KYRequest::send(
            api::token, parameters,
            [finish, ticket, next](const Json& answer) {
                const Json tokenInfo = tokenDictWithJSON(answer);
                // A rejected save still calls finish, so no path leaves the caller waiting.
                if (!store().saveTokenInfo(tokenInfo, ticket)) {
                    finish();
                    return;
                }
                next(getUserInfoWithTokenInfo(tokenInfo, [finish, ticket, tokenInfo](bool success, const Json& record) {
                    if (success) {
                        // Goes through authSuccess under the refresh's ticket, which drops the
                        // record if the generation moved during the fetch.
                        authSuccess(record, ticket);
                    } else if (store().generation() == ticket && store().isLogin()) {
                        // The new tokens go into the record and its file too, so
                        // that memory and disk agree on the tokens that work. A
                        // store without a record is not signed in by tokens alone.
                        platform::UserDefaults::standard().setInteger(serverNow(), kLastLoginTimeKey);
                        store().updateUserInfoWithDict(tokenInfo, ticket);
                    }
                    finish();
                }));
            },
            [finish](const KYRequest::Failure&) { finish(); }, kQuiet);
    }).detach(platform::noOwner);
}

bool KYAuthManager::shouldRefreshToken() {
    const qint64 last = platform::UserDefaults::standard().integerForKey(kLastLoginTimeKey);
    // No recorded sign-in, or a value no clock could show, means no refresh.
    if (last < 1 || last > qint64(platform::kMaxDateSeconds)) {
        return false;
    }
    const qint64 expiry = knownExpiry(store().accessTokenExpiration());
    // Example: last 1000 and expiry 3000 give the midpoint 2000. An unknown expiry of 0 gives last
    // / 2, already behind the server clock, so such a token is renewed at the next check.
    return serverNow() >= last + (expiry - last) / 2;
}

void KYAuthManager::checkTokenExpiration() {
    const qint64 expiry = knownExpiry(store().accessTokenExpiration());
    // All three must hold: a refresh token, a known expiry, and that expiry reached on the server
    // clock.
    if (!store().refreshToken().isEmpty() && expiry != 0 && expiry <= serverNow()) {
        store().reset();
    }
}

void KYAuthManager::logout() {
    // The reset and notification below run whether or not a user was signed in, so every call
    // posts the login status.
    if (store().isLogin()) {
        // The service has always been sent the refresh token here.
        Json parameters = clientParameters();
        parameters.set(QStringLiteral("access_token"), store().refreshToken());
        // Outlives every screen on purpose: the signed-in screens go with
        // the sign-out, and the service must still retire the token.
        KYRequest::send(api::logout, parameters, nullptr, nullptr, kQuiet).detach(platform::noOwner);
    }
    store().reset();
    postNotification();
}

void KYAuthManager::postNotification() {
    KYAppEvents::loginStatusChange().post({store().isLogin()});
}

void KYAuthManager::setFromAuth() {
    fromAuth = true;
}

bool KYAuthManager::isFromAuth() {
    return fromAuth;
}

void KYAuthManager::resetFromAuthForTesting() {
    fromAuth = false;
}

std::shared_ptr<platform::ViewController> KYAuthManager::rootViewController() {
    // Checked in order: intro until kStartInitedKey is set; the signed-in container for a user
    // with a set profile; the parent-identity screen for one without; otherwise login. The last
    // two come wrapped in a new navigation controller.
    if (!platform::UserDefaults::standard().boolForKey(kStartInitedKey)) {
        auto intro = KYSchemeMap::make(KYRoutes::Intro{});
        assert(intro && "the shell registers the intro before any root is chosen");
        return intro;
    }
    if (store().isLogin() && store().isSetProfile()) {
        auto container = KYSchemeMap::make(KYRoutes::SignedIn{});
        assert(container && "the shell registers the signed-in container before any root is chosen");
        return container;
    }
    if (store().isLogin()) {
        return std::make_shared<platform::NavigationController>(std::make_shared<KYParentIdentityController>());
    }
    return std::make_shared<platform::NavigationController>(std::make_shared<KYLoginController>());
}
