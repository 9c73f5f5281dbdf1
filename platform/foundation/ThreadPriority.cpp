#include "platform/foundation/ThreadPriority.h"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace platform {

void giveWayToInterface() {
    const auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        return;
    }
#if defined(__linux__)
    // On Linux a nice value is a thread's own, and threads it starts begin
    // with it.
    thread_local bool lowered = false;
    if (lowered) {
        return;
    }
    lowered = true;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current < kBackgroundNice) {
        ::setpriority(PRIO_PROCESS, thread, kBackgroundNice);
    }
#endif
}

} // namespace platform
