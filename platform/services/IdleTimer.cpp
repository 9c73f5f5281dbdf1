#include "platform/services/IdleTimer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kApplication = QStringLiteral("kylum");
const QString kReason = QStringLiteral("playing a video");

// Brings the bus's inhibition in line with the latest wish, on a thread of
// its own: a bus call may take a while, and there may be no bus at all.
// Only the newest wish counts; the thread lives as long as the process.
class Inhibitor {
public:
    void want(bool inhibit) {
        {
            std::lock_guard lock(mutex_);
            wanted_ = inhibit;
            if (!thread_) {
                thread_.emplace([this] { run(); });
                thread_->detach();
            }
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return wanted_ != (cookie_ != 0); });
            const bool inhibit = wanted_;
            lock.unlock();
            const quint32 cookie = inhibit ? inhibitNow() : (uninhibitNow(cookie_), 0);
            lock.lock();
            cookie_ = cookie;
            // A desktop without the service: the flag alone is kept.
            if (inhibit && cookie == 0) {
                wanted_ = false;
            }
        }
    }

    static quint32 inhibitNow() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return 0;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
        call << kApplication << kReason;
        const QDBusReply<quint32> reply = bus.call(call);
        return reply.isValid() ? reply.value() : 0;
    }

    static void uninhibitNow(quint32 cookie) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
        call << cookie;
        bus.call(call);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    quint32 cookie_ = 0; // the thread's
    std::optional<std::thread> thread_;
};

Inhibitor& inhibitor() {
    static Inhibitor* shared = new Inhibitor(); // its thread may outlive static destruction
    return *shared;
}

} // namespace

IdleTimer& IdleTimer::shared() {
    static IdleTimer timer;
    return timer;
}

void IdleTimer::setDisabled(bool disabled) {
    if (disabled == disabled_) {
        return;
    }
    disabled_ = disabled;
    // Without a session bus there is no one to tell.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        inhibitor().want(disabled);
    }
}

} // namespace platform
