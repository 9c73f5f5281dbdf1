/*
 * Keeps one device record, filled from the shared app info on first use, and wraps the shared
 * reachability monitor. startNetworkMonitor subscribes before starting the monitor. The status
 * queries read the monitor's current status directly.
 */
#include "kit/KYDevice.h"

#include "kit/KYAppEvents.h"

#include "platform/foundation/AppInfo.h"
#include "platform/net/Reachability.h"

namespace {

using platform::net::Reachability;

} // namespace

KYDevice& KYDevice::currentDevice() {
    static KYDevice device;
    return device;
}

KYDevice::KYDevice() {
    auto& info = platform::AppInfo::shared();
    appVersion_ = info.version();
    platform_ = info.platform();
    model_ = info.model();
    systemVersion_ = info.systemVersion();
    uuid_ = info.installId();
}

void KYDevice::startNetworkMonitor() {
    KYDevice& device = currentDevice();
    // The flag lives in a shared pointer so the callback, which holds a copy of that pointer,
    // remembers across calls that the first report was already skipped.
    auto reportedOnce = std::make_shared<bool>(false);
    device.reachabilitySubscription_ = Reachability::shared().observe([reportedOnce](Reachability::Status) {
        if (!*reportedOnce) {
            *reportedOnce = true;
            return;
        }
        KYAppEvents::networkStatusChange().postFrom(&currentDevice(), {});
    });
    Reachability::shared().start();
}

bool KYDevice::isNetworkAvaliable() {
    const auto status = Reachability::shared().status();
    return status == Reachability::Status::ReachableViaWiFi || status == Reachability::Status::ReachableViaWWAN;
}

bool KYDevice::isReachableViaWiFi() {
    return Reachability::shared().status() == Reachability::Status::ReachableViaWiFi;
}
