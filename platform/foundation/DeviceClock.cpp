#include "platform/foundation/DeviceClock.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

namespace {

using Source = std::shared_ptr<const std::function<double()>>;

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty means the real clock.
Source& installedSource() {
    static Source source;
    return source;
}

double systemNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

double DeviceClock::now() {
    Source source;
    {
        // Called outside the lock, so a source may itself read or replace
        // the clock.
        std::lock_guard lock(sourceMutex());
        source = installedSource();
    }
    return source ? (*source)() : systemNow();
}

void DeviceClock::setSource(std::function<double()> source) {
    auto shared = source ? std::make_shared<const std::function<double()>>(std::move(source)) : nullptr;
    std::lock_guard lock(sourceMutex());
    installedSource() = std::move(shared);
}

void DeviceClock::resetSource() {
    setSource(nullptr);
}

} // namespace platform
