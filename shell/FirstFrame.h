#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/WindowHost.h"

#include <QByteArray>
#include <QImage>

#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// A window host that says when the window's first frame is on screen: the
// start-up work that the first frame does not need waits for it. Work that
// stops the main thread for longer than anyone would miss a frame waits for
// the first pause after it instead.
class FirstFrameHost : public platform::WindowHost {
public:
    // A pause: this long without input (and no button held down), the
    // window putting at most kPauseFramesPerSecond frames a second on
    // screen meanwhile: a blinking caret, but no animation, video, spinner
    // or scroll.
    static constexpr double kPauseSeconds = 2.0;
    static constexpr double kPauseFramesPerSecond = 3;
    // How often the host looks again while the window is busy.
    static constexpr double kPauseCheckSeconds = 0.25;
    // Still: this long with no frame put on screen, no input and no button
    // held down.
    static constexpr double kStillSeconds = 0.25;

    using platform::WindowHost::WindowHost;

    // Runs once, on the main queue right after the first paint has been
    // put on screen (at once on the queue when that has happened already).
    void afterFirstFrame(std::function<void()> work);
    // Runs once, on the main queue, at the first pause that follows the
    // first frame (its whole length after it).
    void inFirstPause(std::function<void()> work);
    // Runs once, on the main queue, as soon as the window has been still
    // after its first frame: a person takes in the screen that just
    // appeared, and has not acted on it yet. Anyone who has touched the
    // window since the first frame is using it: then at the first pause.
    void whenFirstStill(std::function<void()> work);
    bool hasPaintedFirstFrame() const { return painted_; }
    // The first frame as painted (device pixel ratio = the window's scale);
    // null before it.
    // A copy: the next frame paints over the host's own pixels. Taken
    // when asked, so ask before anything else runs after the first frame.
    QImage firstFrame() const { return painted_ ? backingImage().copy() : QImage(); }

protected:
    // WindowHost:
    bool event(QEvent* event) override;
    void framePresented() override;

private:
    void checkPause();
    void schedulePauseCheck(double at);
    void checkStill();
    void scheduleStillCheck(double at);

    bool painted_ = false;
    std::vector<std::function<void()>> waiting_;
    std::vector<std::function<void()>> pauseWork_;
    std::vector<std::function<void()>> stillWork_;
    // On the main scheduler's clock: the first frame, the latest input and
    // the frames of the last kPauseSeconds.
    double firstFrameAt_ = 0;
    double lastInputAt_ = -std::numeric_limits<double>::infinity();
    bool buttonDown_ = false;
    std::deque<double> recentFrames_;
    platform::Subscription pauseCheck_;
    platform::Subscription stillCheck_;
};

// A picture of a screen as a PNG, made for speed rather than size: no
// alpha channel (a screen is opaque) and deflate's fastest level. Empty when
// the image cannot be encoded.
QByteArray encodeScreenPng(const QImage& screen);
