#pragma once

#include "platform/services/SocialAuthClient.h"

#include <deque>
#include <vector>

namespace platform {

// Answers each authorisation with the next scripted outcome, at once, and
// remembers which platforms were asked. Without a script it answers
// kUnavailableCode, as the machine's own client does.
class ScriptedSocialAuthClient : public SocialAuthClient {
public:
    struct Outcome {
        std::optional<Response> response;
        std::optional<Error> error;
    };
    static Outcome token(const QString& accessToken, const QString& openId) {
        return {Response{accessToken, openId}, std::nullopt};
    }
    static Outcome cancel() { return {std::nullopt, Error{kCancelledCode, QStringLiteral("cancelled")}}; }
    static Outcome failure(unsigned long code) { return {std::nullopt, Error{code, QStringLiteral("failed")}}; }

    void script(Outcome outcome) { script_.push_back(std::move(outcome)); }
    void setQQSingleSignOnSupported(bool supported) { qqSupported_ = supported; }
    const std::vector<Platform>& asked() const { return asked_; }

    // SocialAuthClient:
    void authorize(Platform platform, Completion completion) override {
        asked_.push_back(platform);
        Outcome outcome{std::nullopt, Error{kUnavailableCode, QStringLiteral("unavailable")}};
        if (!script_.empty()) {
            outcome = std::move(script_.front());
            script_.pop_front();
        }
        if (completion) {
            completion(outcome.response, outcome.error);
        }
    }
    bool isQQSingleSignOnSupported() const override { return qqSupported_; }

private:
    std::deque<Outcome> script_;
    std::vector<Platform> asked_;
    bool qqSupported_ = false;
};

} // namespace platform
