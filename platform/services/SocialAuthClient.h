#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class Settings;

// Signs a person in with an account of a social app (WeChat, QQ): the app
// hands over an access token and the account's open id, which the service
// then trusts. Main thread only; the answer comes exactly once.
class SocialAuthClient {
public:
    enum class Platform { WeChat, QQ };

    // What the social app answered.
    struct Response {
        QString accessToken;
        QString openId;
    };
    // Why there is no answer. kCancelledCode: the person backed out.
    struct Error {
        unsigned long code = 0;
        QString message;
    };
    static constexpr unsigned long kCancelledCode = 1;
    // No such app, or no way to reach it, on this machine.
    static constexpr unsigned long kUnavailableCode = 2;

    using Completion = std::function<void(const std::optional<Response>& response, const std::optional<Error>& error)>;

    virtual ~SocialAuthClient() = default;

    // What the app talks to: a LocalSocialAuthClient unless one was set.
    static SocialAuthClient& shared();
    // Null goes back to the default.
    static void setShared(std::shared_ptr<SocialAuthClient> client);

    // Asks the platform's app to authorise this app for its user.
    virtual void authorize(Platform platform, Completion completion) = 0;
    // Whether QQ is there and can sign in by single sign-on (without it the
    // app offers no QQ sign-in).
    virtual bool isQQSingleSignOnSupported() const = 0;
};

// No social app exists on this machine: every authorisation answers, at
// once, kUnavailableCode; QQ single sign-on is never supported.
class LocalSocialAuthClient : public SocialAuthClient {
public:
    void authorize(Platform platform, Completion completion) override;
    bool isQQSingleSignOnSupported() const override { return false; }
};

} // namespace platform
