#pragma once

#include <QString>

namespace platform {

// The user agent that the web engine sends by default, known without
// starting the engine: start-up needs it for the app's own user agent, and
// loading the engine there would make the first frame much slower. The
// engine's versions are read when the project is configured; a test keeps
// this text equal to what the engine itself reports.
class WebUserAgent {
public:
    static QString defaultUserAgent();

    static QString engineVersion();   // "6.4.2"
    static QString chromiumVersion(); // "102.0.5005.177"
    // The operating-system part inside the parentheses: "X11; Linux x86_64".
    static QString platformPart();
};

} // namespace platform
