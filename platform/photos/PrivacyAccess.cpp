#include "platform/photos/PrivacyAccess.h"

namespace platform {

AuthorizationStatus PrivacyAccess::status(PrivacyResource) {
    return AuthorizationStatus::NotDetermined;
}

void PrivacyAccess::setStatus(PrivacyResource, AuthorizationStatus) {}

void PrivacyAccess::requestAccess(PrivacyResource, Owner owner, std::function<void(AuthorizationStatus)> answer) {
    expectOwner(owner);
    answer(AuthorizationStatus::Denied);
}

void PrivacyAccess::setPromptForTesting(Prompt) {}

bool PrivacyAccess::canOpenSettings() {
    return false;
}

bool PrivacyAccess::openSettings() {
    return false;
}

} // namespace platform
