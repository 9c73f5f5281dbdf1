#pragma once

#include <QString>

#include <memory>

namespace platform {

class MediaEngine;

// The media module (Qt Multimedia with its FFmpeg backend), loaded when the
// first player asks for it and kept for the rest of the process. Until
// then no multimedia library is mapped. Main thread only.
class MediaModule {
public:
    // Error domain and code of items that cannot play because the module
    // could not be loaded.
    static constexpr const char* kErrorDomain = "Media";
    static constexpr int kUnavailable = 1;

    // The module next to the executable, else the one in the build tree.
    static QString defaultModuleFile();

    // Loads the module on the first call (choosing the FFmpeg backend
    // first, unless the environment already names one); null when it cannot
    // be loaded, with the reason in failure().
    static MediaEngine* engine();
    static QString failure();

    // Tests and benchmarks: an engine of their own instead of the module
    // (null goes back to the module).
    static void setEngineForTesting(std::shared_ptr<MediaEngine> engine);
};

} // namespace platform
