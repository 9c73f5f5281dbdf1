/*
 * Keeps each privacy resource's authorization status and asks the user for it, one prompt at a
 * time. status() prefers a status preset in the settings, then the answer kept in user defaults,
 * else NotDetermined. requestAccess() answers at once when the status is decided. Otherwise it
 * queues the request by resource and shows a single prompt, either the test prompt or the
 * platform's. That prompt's answer is stored and handed to every queued request. The queue and the
 * test prompt live in one process-wide object.
 */
#include "platform/photos/PrivacyAccess.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/photos/PrivacyPrompt.h"

#include <map>
#include <vector>

namespace platform {

namespace {

struct Names {
    const char* setting;
    const char* preference;
};

// Each resource has two keys: a settings key for a preset status and a user-defaults key for the
// answer the user gave.
Names namesOf(PrivacyResource resource) {
    switch (resource) {
    case PrivacyResource::PhotoLibrary:
        return {"photoLibraryAuthorization", "privacy.photoLibrary"};
    case PrivacyResource::Camera:
        return {"cameraAuthorization", "privacy.camera"};
    }
    return {"", ""};
}

// Only these four exact words are recognised; any other text gives nullopt, so status() falls
// through to the kept answer.
std::optional<AuthorizationStatus> parse(const QString& text) {
    static const std::map<QString, AuthorizationStatus> kStates = {
        {QStringLiteral("notDetermined"), AuthorizationStatus::NotDetermined},
        {QStringLiteral("restricted"), AuthorizationStatus::Restricted},
        {QStringLiteral("denied"), AuthorizationStatus::Denied},
        {QStringLiteral("authorized"), AuthorizationStatus::Authorized},
    };
    auto found = kStates.find(text);
    return found == kStates.end() ? std::nullopt : std::optional(found->second);
}

using Answer = std::pair<Owner, std::function<void(AuthorizationStatus)>>;

struct PromptState {
    PrivacyAccess::Prompt testPrompt;
    // Requests waiting for the prompt on screen, by resource.
    std::map<PrivacyResource, std::vector<Answer>> waiting;
};

PromptState& promptState() {
    static PromptState* state = new PromptState(); // lives as long as the process
    return *state;
}

// Even a status known at once is delivered through the main queue, so the caller never gets its
// answer inside its own call.
void answerLater(Answer answer, AuthorizationStatus status) {
    Scheduler::main().async(answer.first, [fn = std::move(answer.second), status] { fn(status); });
}

} // namespace

AuthorizationStatus PrivacyAccess::status(PrivacyResource resource) {
    const Names names = namesOf(resource);
    if (auto preset = parse(Settings::shared().string(QString::fromLatin1(names.setting)))) {
        return *preset;
    }
    // A kept integer outside 0 to Authorized's value, such as -1 or 7, is read as NotDetermined.
    const qint64 kept = UserDefaults::standard().integerForKey(QString::fromLatin1(names.preference));
    if (kept < 0 || kept > static_cast<qint64>(AuthorizationStatus::Authorized)) {
        return AuthorizationStatus::NotDetermined;
    }
    return static_cast<AuthorizationStatus>(kept);
}

void PrivacyAccess::setStatus(PrivacyResource resource, AuthorizationStatus status) {
    UserDefaults::standard().setInteger(static_cast<qint64>(status), QString::fromLatin1(namesOf(resource).preference));
}

void PrivacyAccess::requestAccess(PrivacyResource resource, Owner owner,
                                  std::function<void(AuthorizationStatus)> answer) {
    expectOwner(owner);
    const AuthorizationStatus now = status(resource);
    if (now != AuthorizationStatus::NotDetermined) {
        answerLater({std::move(owner), std::move(answer)}, now);
        return;
    }
    // Only the first request for a resource opens the prompt. With two requests made before the
    // user answers, the list holds two entries and the second call returns here.
    auto& waiting = promptState().waiting[resource];
    waiting.emplace_back(std::move(owner), std::move(answer));
    if (waiting.size() > 1) {
        return; // the prompt is on screen already
    }
    // When allowed is nullopt, Denied is reported but not stored, so the status stays
    // NotDetermined. The list is moved out and erased before answering, so a later request opens a
    // fresh prompt.
    auto decided = [resource](std::optional<bool> allowed) {
        AuthorizationStatus result = AuthorizationStatus::Denied;
        if (allowed) {
            result = *allowed ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
            setStatus(resource, result);
        }
        auto answers = std::move(promptState().waiting[resource]);
        promptState().waiting.erase(resource);
        for (auto& waiter : answers) {
            answerLater(std::move(waiter), result);
        }
    };
    // A test prompt, when one is set, replaces the platform prompt.
    if (const Prompt& prompt = promptState().testPrompt) {
        prompt(resource, [decided](bool allowed) { decided(allowed); });
    } else if (!PrivacyPrompt::show(resource, [decided](bool allowed) { decided(allowed); })) {
        // Nowhere to ask: refused for now, and asked again next time.
        decided(std::nullopt);
    }
}

void PrivacyAccess::setPromptForTesting(Prompt prompt) {
    promptState().testPrompt = std::move(prompt);
}

bool PrivacyAccess::canOpenSettings() {
    return PrivacyPrompt::canShowPage();
}

bool PrivacyAccess::openSettings() {
    return PrivacyPrompt::showPage();
}

} // namespace platform
