#pragma once

#include "platform/foundation/Lifetime.h"

#include <QString>

#include <functional>

namespace platform {

// Whether the user lets the app use a protected resource, numbered as the
// app's screens know the states.
enum class AuthorizationStatus {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

// The resources the user is asked about.
enum class PrivacyResource {
    PhotoLibrary,
    Camera,
};

// The user's answers about the photo library and the camera. Each is kept
// in the standard preferences and may be preset by a setting
// ("photoLibraryAuthorization" / "cameraAuthorization": "notDetermined",
// "restricted", "denied" or "authorized"), which wins over the kept answer
// (tests, demos, a managed machine). The user is asked once, by a platform
// prompt; afterwards the answer changes only on the privacy page. Main
// thread only.
class PrivacyAccess {
public:
    static AuthorizationStatus status(PrivacyResource resource);
    // Sets the kept answer (the privacy page, tests).
    static void setStatus(PrivacyResource resource, AuthorizationStatus status);

    // Not determined: shows the prompt and keeps the user's answer
    // (Authorized or Denied). Any other state is answered as it is. The
    // answer comes on the main queue, unless the owner died first.
    static void requestAccess(PrivacyResource resource, Owner owner, std::function<void(AuthorizationStatus)> answer);

    // How the user is asked: by default a small platform prompt over the key
    // window (with no window, the answer is Denied). Tests put their own
    // here; an empty function goes back to the default.
    using Prompt = std::function<void(PrivacyResource, std::function<void(bool allowed)>)>;
    static void setPromptForTesting(Prompt prompt);

    // The privacy page, where the user changes the answers ("去设置"):
    // presented over the key window's front screen. False when there is no
    // window to show it in.
    static bool canOpenSettings();
    static bool openSettings();
};

} // namespace platform
