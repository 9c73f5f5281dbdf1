#include "platform/net/Reachability.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Timer.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

namespace platform::net {

namespace {

using Status = Reachability::Status;

Status statusFromBackend(const QNetworkInformation& info) {
    switch (info.reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return Status::Unknown;
    case QNetworkInformation::Reachability::Disconnected:
        return Status::NotReachable;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        // A local network may still hold the service, so any link counts.
        break;
    }
    return info.transportMedium() == QNetworkInformation::TransportMedium::Cellular ? Status::ReachableViaWWAN
                                                                                  : Status::ReachableViaWiFi;
}

// The system's backend, loaded once per process; null when none loads.
QNetworkInformation* backend() {
    if (!QNetworkInformation::instance()) {
        if (!QNetworkInformation::loadDefaultBackend()) {
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        }
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    return info && info->supports(QNetworkInformation::Feature::Reachability) ? info : nullptr;
}

} // namespace

Reachability& Reachability::shared() {
    static Reachability reachability;
    return reachability;
}

Reachability::Reachability() {
    // The poll timer lives on the main scheduler, which must outlive us.
    (void)Scheduler::main();
}

Reachability::~Reachability() {
    stop();
}

bool Reachability::isReachable() const {
    return status_ == Status::ReachableViaWiFi || status_ == Status::ReachableViaWWAN;
}

void Reachability::start() {
    if (monitoring_) {
        return;
    }
    monitoring_ = true;
    reported_ = false;
    if (testProbe_) {
        probe_ = testProbe_;
    } else if (QNetworkInformation* info = backend()) {
        probe_ = [info] { return statusFromBackend(*info); };
        // With the backend as context, a report made on another thread
        // reaches us on the main one.
        const auto onChange = [this] { report(probe_()); };
        reachabilityConnection_ = QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, onChange);
        mediumConnection_ = QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, onChange);
    } else {
        probe_ = &Reachability::statusFromInterfaces;
    }
    // Only the backend tells us about changes; anything else is polled.
    if (!reachabilityConnection_) {
        pollTimer_ = Timer::scheduled(
            kInterfacePollSeconds, true, lifetime_.owner(), [this](Timer&) { report(probe_()); },
            RunLoopMode::Common);
    }
    // Qt never reports the initial network state, so synthesise it.
    Scheduler::main().async(lifetime_.owner(), [this] {
        if (monitoring_ && !reported_) {
            report(probe_());
        }
    });
}

void Reachability::stop() {
    monitoring_ = false;
    disconnectBackend();
    if (pollTimer_) {
        pollTimer_->invalidate();
        pollTimer_.reset();
    }
}

void Reachability::disconnectBackend() {
    QObject::disconnect(reachabilityConnection_);
    QObject::disconnect(mediumConnection_);
    reachabilityConnection_ = {};
    mediumConnection_ = {};
}

Subscription Reachability::observe(std::function<void(Status)> onChange) {
    return observers_.add([onChange = std::move(onChange)](const Status& status) { onChange(status); });
}

void Reachability::setStatusForTesting(Status status) {
    report(status);
}

void Reachability::setProbeForTesting(Probe probe) {
    testProbe_ = std::move(probe);
    if (monitoring_ && testProbe_) {
        probe_ = testProbe_;
    }
}

void Reachability::report(Status status) {
    if (reported_ && status == status_) {
        return;
    }
    reported_ = true;
    status_ = status;
    observers_.notify(status);
}

Reachability::Status Reachability::statusFromInterfaces() {
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) && !interface.addressEntries().isEmpty()) {
            return Status::ReachableViaWiFi;
        }
    }
    return Status::NotReachable;
}

} // namespace platform::net
