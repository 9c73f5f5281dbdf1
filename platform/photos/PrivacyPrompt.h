#pragma once

#include "platform/photos/PrivacyAccess.h"

#include <functional>

namespace platform {

// The platform's own screens for the user's privacy answers: the prompt
// that asks once, and the page where the answers are changed. Both are
// presented over the key window's front screen. Main thread only.
class PrivacyPrompt {
public:
    // False (and `answer` never called) when there is no window.
    static bool show(PrivacyResource resource, std::function<void(bool allowed)> answer);
    static bool canShowPage();
    static bool showPage();
};

} // namespace platform
