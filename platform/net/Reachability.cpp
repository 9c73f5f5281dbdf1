#include "platform/net/Reachability.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/ThreadPriority.h"
#include "platform/foundation/Timer.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QThread>

#include <optional>
#include <utility>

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

// The system's backend, loaded once per process on a thread of its own:
// loading it maps its plugin and asks the system bus, far longer than a
// frame. It lives there; what it says reaches the main thread as events.
class BackendThread {
public:
    using Deliver = std::function<void(std::optional<Status>)>;

    static BackendThread& shared() {
        static auto* thread = new BackendThread(); // ends with the application
        return *thread;
    }

    // `deliver` runs on the backend's thread with the status now (nothing
    // when no backend loads) and at every change until `watcher` goes.
    // Returns the watcher, which lives on the backend's thread.
    QObject* watch(Deliver deliver) {
        auto* watcher = new QObject();
        watcher->moveToThread(&thread_);
        QMetaObject::invokeMethod(watcher, [watcher, deliver = std::move(deliver)] {
            QNetworkInformation* info = backend();
            if (!info) {
                deliver(std::nullopt);
                return;
            }
            const auto onChange = [info, deliver] { deliver(statusFromBackend(*info)); };
            QObject::connect(info, &QNetworkInformation::reachabilityChanged, watcher, onChange);
            QObject::connect(info, &QNetworkInformation::transportMediumChanged, watcher, onChange);
            onChange();
        });
        return watcher;
    }

private:
    BackendThread() {
        thread_.setObjectName(QStringLiteral("network-monitor"));
        // Emitted on the new thread itself, before its loop runs.
        QObject::connect(&thread_, &QThread::started, [] { giveWayToInterface(); });
        thread_.start();
        qAddPostRoutine([] {
            shared().thread_.quit();
            shared().thread_.wait();
        });
    }

    static QNetworkInformation* backend() {
        if (!QNetworkInformation::instance()) {
            if (!QNetworkInformation::loadDefaultBackend()) {
                QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
            }
        }
        QNetworkInformation* info = QNetworkInformation::instance();
        return info && info->supports(QNetworkInformation::Feature::Reachability) ? info : nullptr;
    }

    QThread thread_;
};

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
    // The host's interfaces answer at once; the system's backend, once it
    // has loaded, tells of changes instead. A backend that cannot tell
    // leaves it to the interfaces.
    probe_ = testProbe_ ? testProbe_ : Probe(&Reachability::statusFromInterfaces);
    pollTimer_ = Timer::scheduled(
        kInterfacePollSeconds, true, lifetime_.owner(), [this](Timer&) { report(probe_()); }, RunLoopMode::Common);
    if (!testProbe_) {
        const std::uint64_t session = ++session_;
        backendLoad_ = Scheduler::main().scheduleAfter(kBackendDelaySeconds, [this, session] {
            if (monitoring_ && session == session_) {
                watchBackend(session);
            }
        });
    }
    // Qt never reports the initial network state, so synthesise it.
    Scheduler::main().async(lifetime_.owner(), [this] {
        if (monitoring_ && !reported_) {
            report(probe_());
        }
    });
}

void Reachability::watchBackend(std::uint64_t session) {
    backendWatcher_ =
        BackendThread::shared().watch([this, session, owner = lifetime_.owner()](std::optional<Status> status) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, session, owner, status] {
                    if (owner.lock()) {
                        backendAnswered(session, status);
                    }
                },
                Qt::QueuedConnection);
        });
}

void Reachability::backendAnswered(std::uint64_t session, std::optional<Status> status) {
    if (!monitoring_ || session != session_ || !status) {
        return; // none loaded: the interfaces stay polled
    }
    if (*status == Status::Unknown) {
        return;
    }
    // The backend tells of changes: no more polls.
    if (pollTimer_) {
        pollTimer_->invalidate();
        pollTimer_.reset();
    }
    report(*status);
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
    ++session_;
    backendLoad_.reset();
    if (QObject* watcher = std::exchange(backendWatcher_, nullptr)) {
        QMetaObject::invokeMethod(watcher, &QObject::deleteLater, Qt::QueuedConnection);
    }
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
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack) && !interface.addressEntries().isEmpty()) {
            return Status::ReachableViaWiFi;
        }
    }
    return Status::NotReachable;
}

} // namespace platform::net
