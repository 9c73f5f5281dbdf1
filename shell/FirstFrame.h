#pragma once

#include "platform/ui/core/WindowHost.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <memory>
#include <vector>

// A window host that says when the window's first frame is on screen: the
// start-up work that the first frame does not need waits for it.
class FirstFrameHost : public platform::WindowHost {
public:
    using platform::WindowHost::WindowHost;

    // Runs once, on the main queue right after the first paint has been
    // put on screen (at once on the queue when that has happened already).
    void afterFirstFrame(std::function<void()> work);
    bool hasPaintedFirstFrame() const { return painted_; }
    // The first frame as painted (device pixel ratio = the window's scale);
    // null before it.
    // A copy: the next frame paints over the host's own pixels. Taken
    // when asked, so ask before anything else runs after the first frame.
    QImage firstFrame() const { return painted_ ? backingImage().copy() : QImage(); }

protected:
    // WindowHost:
    void framePresented() override;

private:
    bool painted_ = false;
    std::vector<std::function<void()>> waiting_;
};

// A picture of a screen as a PNG, made for speed rather than size: no
// alpha channel (a screen is opaque) and deflate's fastest level. Empty when
// the image cannot be encoded.
QByteArray encodeScreenPng(const QImage& screen);
