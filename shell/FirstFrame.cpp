/*
 * Tracks when the window's first frame is presented and releases three queues of start-up work
 * from it. Waiting work is queued on the main scheduler right after that frame. Pause work runs
 * once input has been quiet and frames sparse for kPauseSeconds. Still work runs at the first
 * short lull with no frames, or joins the pause queue if the window was touched after the first
 * frame. event() records input times and the held-button flag, framePresented() records frame
 * times, and each check reschedules itself until its condition holds.
 */
#include "shell/FirstFrame.h"

#include "platform/foundation/Scheduler.h"

#include <QBuffer>
#include <QEvent>
#include <QImageWriter>

#include <algorithm>
#include <utility>

namespace {

// Qt's PNG writer takes 0-100 and maps it onto deflate's levels 0-9: this
// is level 1, deflate's fastest that still compresses (a phone screen of
// mostly flat colour comes out at a few tens of KB).
constexpr int kFastestDeflate = 20;

} // namespace

void FirstFrameHost::afterFirstFrame(std::function<void()> work) {
    // Even after the first frame, work is queued rather than run inside the caller.
    if (painted_) {
        platform::Scheduler::main().async(std::move(work));
        return;
    }
    waiting_.push_back(std::move(work));
}

void FirstFrameHost::inFirstPause(std::function<void()> work) {
    pauseWork_.push_back(std::move(work));
    // Before the first frame nothing is scheduled; framePresented() starts the check if the list
    // is non-empty by then.
    if (painted_) {
        schedulePauseCheck(platform::Scheduler::main().now());
    }
}

void FirstFrameHost::whenFirstStill(std::function<void()> work) {
    stillWork_.push_back(std::move(work));
    if (painted_) {
        scheduleStillCheck(platform::Scheduler::main().now());
    }
}

bool FirstFrameHost::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        // A held button or touch blocks both the pause and the still checks, however long ago it
        // went down.
        buttonDown_ = true;
        lastInputAt_ = platform::Scheduler::main().now();
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        buttonDown_ = false;
        lastInputAt_ = platform::Scheduler::main().now();
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchUpdate:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
        lastInputAt_ = platform::Scheduler::main().now();
        break;
    default:
        break;
    }
    // Input is only observed; every event still reaches the base host.
    return platform::WindowHost::event(event);
}

void FirstFrameHost::framePresented() {
    const double now = platform::Scheduler::main().now();
    recentFrames_.push_back(now);
    // Keeps only the frames of the last kPauseSeconds. The frame just pushed is never older than
    // that, so the deque stays non-empty and the loop ends.
    while (recentFrames_.front() < now - kPauseSeconds) {
        recentFrames_.pop_front();
    }
    // Frame times are recorded on every frame, but the queues are released only on the first.
    if (painted_) {
        return;
    }
    painted_ = true;
    firstFrameAt_ = now;
    // Queued: whoever waits runs after what put the frame on screen.
    for (auto& work : std::exchange(waiting_, {})) {
        platform::Scheduler::main().async(std::move(work));
    }
    if (!pauseWork_.empty()) {
        schedulePauseCheck(now);
    }
    if (!stillWork_.empty()) {
        scheduleStillCheck(now);
    }
}

void FirstFrameHost::schedulePauseCheck(double at) {
    auto& scheduler = platform::Scheduler::main();
    // The pause is its whole length after the first frame and the latest
    // input, whatever the frames.
    at = std::max({at, firstFrameAt_ + kPauseSeconds, lastInputAt_ + kPauseSeconds});
    // With a first frame at t=10 and input at t=11.5, a request at 10 gives max(10, 12, 13.5), so
    // the check runs at 13.5.
    pauseCheck_ = scheduler.scheduleAfter(at - scheduler.now(), [this] { checkPause(); });
}

void FirstFrameHost::checkPause() {
    const double now = platform::Scheduler::main().now();
    while (!recentFrames_.empty() && recentFrames_.front() < now - kPauseSeconds) {
        recentFrames_.pop_front();
    }
    const bool quiet = !buttonDown_ && now - lastInputAt_ >= kPauseSeconds && now - firstFrameAt_ >= kPauseSeconds;
    // At most 2 × 3 = 6 frames in the last two seconds count as a pause; a seventh means something
    // is still moving.
    const bool still = double(recentFrames_.size()) <= kPauseSeconds * kPauseFramesPerSecond;
    if (!quiet || !still) {
        // While the window is busy, the check runs again a quarter second later rather than a
        // whole pause later.
        schedulePauseCheck(now + kPauseCheckSeconds);
        return;
    }
    // The list is emptied before the jobs run, so pause work queued from inside a job goes into a
    // fresh list with its own check.
    for (auto& work : std::exchange(pauseWork_, {})) {
        work();
    }
}

void FirstFrameHost::scheduleStillCheck(double at) {
    auto& scheduler = platform::Scheduler::main();
    stillCheck_ = scheduler.scheduleAfter(std::max(0.0, at - scheduler.now()), [this] { checkStill(); });
}

void FirstFrameHost::checkStill() {
    const double now = platform::Scheduler::main().now();
    // Any input at or after the first frame means the window is in use. Still work then moves to
    // the pause queue, and a pause check is scheduled.
    if (lastInputAt_ >= firstFrameAt_) {
        for (auto& work : std::exchange(stillWork_, {})) {
            pauseWork_.push_back(std::move(work));
        }
        schedulePauseCheck(now);
        return;
    }
    // With no recorded frame, the first frame's time stands in as the latest.
    const double lastFrame = recentFrames_.empty() ? firstFrameAt_ : recentFrames_.back();
    if (buttonDown_ || now - lastFrame < kStillSeconds) {
        // Waits until the latest frame is kStillSeconds old, but never looks again sooner than
        // kPauseCheckSeconds / 4 (0.0625 s) from now.
        scheduleStillCheck(std::max(now + kPauseCheckSeconds / 4, lastFrame + kStillSeconds));
        return;
    }
    for (auto& work : std::exchange(stillWork_, {})) {
        work();
    }
}

QByteArray encodeScreenPng(const QImage& screen) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(kFastestDeflate);
    // Converting to RGB888 drops the alpha channel before writing. A failed write gives an empty
    // array rather than a partial one.
    if (!writer.write(screen.convertToFormat(QImage::Format_RGB888))) {
        return {};
    }
    return png;
}
