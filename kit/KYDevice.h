#pragma once

#include "kit/KYAppEvents.h"
#include "platform/foundation/Lifetime.h"

#include <QString>

// The device record sent with every API request and first-party page, and
// the app's view of network reachability. One shared record, filled when it
// is first used and never changed afterwards. Main thread only.
class KYDevice {
public:
    static KYDevice& currentDevice();

    // Watches the network and posts "NetworkStatusDidChangeNotification"
    // (sender: the shared record, no user info) on every change after the
    // first report, which only says how things stood when watching began.
    // Called once at start-up, before anything else watches the network.
    static void startNetworkMonitor();
    // Reachable by Wi-Fi or cellular data. Unknown counts as not reachable.
    static bool isNetworkAvaliable();
    static bool isReachableViaWiFi();

    const QString& appVersion() const { return appVersion_; }
    const QString& platform() const { return platform_; }
    const QString& model() const { return model_; }
    const QString& systemVersion() const { return systemVersion_; }
    // The per-installation id, as a UUID text.
    const QString& UUID() const { return uuid_; }

    static inline const QString kNetworkStatusDidChangeNotification = KYAppEvents::networkStatusChange().name();

private:
    KYDevice();

    QString appVersion_;
    QString platform_;
    QString model_;
    QString systemVersion_;
    QString uuid_;
    platform::Subscription reachabilitySubscription_;
};
