/*
 * Implements TerminationSignals with a self-pipe. The SIGTERM and SIGINT handler writes a byte to
 * a non-blocking pipe, and a QSocketNotifier on the read end calls drain on the Qt loop, which
 * empties the pipe and runs the callback. signalPipe is the only state the handler reads.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// Read by the handler: set before the handlers go in, cleared after they
// are gone.
std::atomic<int> signalPipe{-1};

// errno is restored so the interrupted code does not see the write's error. While fd is negative,
// signals are dropped.
void writeToPipe(int) {
    const int saved = errno;
    const int fd = signalPipe.load();
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already says that a signal came.
        (void)!::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    assert(signalPipe.load() < 0 && "one TerminationSignals at a time");
    int ends[2];
    // On failure notifier_ stays null, so isInstalled is false and the destructor returns at once.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    signalPipe.store(writeEnd_);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
    struct sigaction action {};
    action.sa_handler = writeToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    if (readEnd_ < 0) {
        return;
    }
    // Handlers are reset before signalPipe is cleared and the pipe is closed, so no handler writes
    // to a closed descriptor.
    for (const int signal : kSignals) {
        ::signal(signal, SIG_DFL);
    }
    signalPipe.store(-1);
    notifier_.reset();
    ::close(readEnd_);
    ::close(writeEnd_);
}

void TerminationSignals::drain() {
    char bytes[16];
    bool signalled = false;
    // The read end is non-blocking, so the loop ends once the pipe is empty; bytes from several
    // signals lead to a single call.
    while (::read(readEnd_, bytes, sizeof bytes) > 0) {
        signalled = true;
    }
    if (signalled) {
        onSignal_();
    }
}
