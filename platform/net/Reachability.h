#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/foundation/ObserverList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace platform {
class Timer;
}

namespace platform::net {

// Whether the network can be reached, and how. A wired or unknown link
// counts as Wi-Fi: to the app, only "costly" (WWAN) makes a difference.
class Reachability {
public:
    enum class Status { Unknown, NotReachable, ReachableViaWiFi, ReachableViaWWAN };
    using Probe = std::function<Status()>;

    // How often the host's interfaces are looked at when no system backend
    // tells us about changes.
    static constexpr double kInterfacePollSeconds = 5;
    // How long after start() the system backend begins to load. Loading
    // maps a plugin and its libraries, which holds the process's loader
    // and memory-map locks that the main thread needs to start a thread
    // or grow its heap: at start, when the main thread is busiest, the
    // interfaces tell as much.
    static constexpr double kBackendDelaySeconds = 3;

    static Reachability& shared();

    Reachability();
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // Begins monitoring: the host's interfaces, polled, until Qt's
    // QNetworkInformation has loaded a backend (on a thread of its own,
    // never the main one, kBackendDelaySeconds on) that tells of changes.
    // The first report (the state at start, from the interfaces) follows on
    // the main queue. Starting twice does nothing.
    void start();
    void stop();
    bool isMonitoring() const { return monitoring_; }

    // Unknown until the first report.
    Status status() const { return status_; }
    bool isReachable() const;

    // Every report, the first included; after the first, a report comes
    // only when the status changes.
    Subscription observe(std::function<void(Status)> onChange);

    // Tests: injects a report, as if the system had made it.
    void setStatusForTesting(Status status);
    // Tests: answers in place of the system (backend and interfaces) from
    // the next start() on, and at every poll.
    void setProbeForTesting(Probe probe);

    // The host's interfaces now: any up, running, non-loopback interface
    // with an address means reachable (via Wi-Fi, as we cannot tell).
    static Status statusFromInterfaces();

private:
    void report(Status status);
    void backendAnswered(std::uint64_t session, std::optional<Status> status);
    void disconnectBackend();
    void watchBackend(std::uint64_t session);

    Status status_ = Status::Unknown;
    bool monitoring_ = false;
    bool reported_ = false;
    Probe probe_;
    Probe testProbe_;
    ObserverList<Status> observers_;
    std::shared_ptr<Timer> pollTimer_;
    // Watches the backend for one start, on the backend's thread; a stop
    // or a new start makes the answers of earlier ones stale.
    QObject* backendWatcher_ = nullptr;
    std::uint64_t session_ = 0;
    Subscription backendLoad_;
    Lifetime lifetime_;
};

} // namespace platform::net
