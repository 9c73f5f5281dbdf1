#include "shell/FirstFrame.h"

#include "platform/foundation/Scheduler.h"

#include <QBuffer>
#include <QImageWriter>

#include <utility>

namespace {

// Qt's PNG writer takes 0-100 and maps it onto deflate's levels 0-9: this
// is level 1, deflate's fastest that still compresses (a phone screen of
// mostly flat colour comes out at a few tens of KB).
constexpr int kFastestDeflate = 20;

} // namespace

void FirstFrameHost::afterFirstFrame(std::function<void()> work) {
    if (painted_) {
        platform::Scheduler::main().async(std::move(work));
        return;
    }
    waiting_.push_back(std::move(work));
}

void FirstFrameHost::framePresented() {
    if (painted_) {
        return;
    }
    painted_ = true;
    // Queued: whoever waits runs after what put the frame on screen.
    for (auto& work : std::exchange(waiting_, {})) {
        platform::Scheduler::main().async(std::move(work));
    }
}

QByteArray encodeScreenPng(const QImage& screen) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(kFastestDeflate);
    if (!writer.write(screen.convertToFormat(QImage::Format_RGB888))) {
        return {};
    }
    return png;
}
