#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a call on the Qt event loop. The signal
// handler only writes a byte to a pipe; the loop reads it when it is next
// free, so whatever it was doing (answering a request, writing the store)
// ends first. One at a time per process.
class TerminationSignals {
public:
    // Installs the handlers. `onSignal` runs on the loop after a signal
    // (once for signals that came together).
    explicit TerminationSignals(std::function<void()> onSignal);
    // Puts the default handlers back.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool isInstalled() const { return notifier_ != nullptr; }

private:
    void drain();

    std::function<void()> onSignal_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};
