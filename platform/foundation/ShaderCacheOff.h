#pragma once

#include <QByteArray>

namespace platform {

// The app ends without taking down what the libraries under it built (the
// system takes the process back at once), and whichever of its threads
// leaves last hands the process's memory back to the system. Mesa, the
// graphics driver, writes its on-disk shader cache from a thread of the
// lowest priority: on a busy machine that thread leaves last, and takes
// seconds over it, long after the window has gone. While this object lives,
// the graphics contexts made (the application object makes the process's
// first, which the web engine's share) start no such thread; a choice in the
// environment (MESA_SHADER_CACHE_DISABLE) wins. Once it is gone, programs
// the app starts (the person's browser) keep their own cache.
class ShaderCacheOff {
public:
    ShaderCacheOff();
    ~ShaderCacheOff();
    ShaderCacheOff(const ShaderCacheOff&) = delete;
    ShaderCacheOff& operator=(const ShaderCacheOff&) = delete;

private:
    bool set_ = false;
};

} // namespace platform
