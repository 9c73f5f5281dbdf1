#pragma once

#include "platform/foundation/Lifetime.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {

class MediaEngine;

// The media module (Qt Multimedia with its FFmpeg backend), loaded when the
// first player asks for it and kept for the rest of the process. Until
// then no multimedia library is mapped. Loading it maps and relocates the
// codec libraries and starts the backend, far longer than a frame: it runs
// on a background thread, and the main thread hears of it when it is done.
// Main thread only.
class MediaModule {
public:
    // Error domain and code of items that cannot play because the module
    // could not be loaded.
    static constexpr const char* kErrorDomain = "Media";
    static constexpr int kUnavailable = 1;

    // The module next to the executable, else the one in the build tree.
    static QString defaultModuleFile();

    // Hands `ready` the engine, null when the module cannot be loaded (the
    // reason in failure()): before returning when the engine is there (or a
    // test's engine is set), else on the main queue once the module is
    // loaded, unless the owner died first. The first call starts the load,
    // choosing the FFmpeg backend first, and VDPAU's driver (one of the
    // app's own that declines), unless the environment already names them.
    static void requestEngine(Owner owner, std::function<void(MediaEngine*)> ready);
    // The engine if it is there now; null while the module loads, or when
    // it cannot be loaded.
    static MediaEngine* loadedEngine();
    static QString failure();

    // Tests and benchmarks: an engine of their own instead of the module
    // (null goes back to the module).
    static void setEngineForTesting(std::shared_ptr<MediaEngine> engine);
    // Tests: while held, requests wait as they would for a module still
    // loading (none starts a load); letting go answers them, in order.
    static void holdEngineForTesting(bool held);
};

} // namespace platform
