#include "platform/media/PlayerView.h"

#include "platform/foundation/AppInfo.h"
#include "platform/toolkit/core/Window.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// A picture whose place in device pixels is off its size by less than this
// is copied as it is rather than scaled.
constexpr double kCopyTolerancePixels = 1.0;

} // namespace

PlayerView::PlayerView(const QRectF& frame) : View(frame) {}

PlayerView::~PlayerView() = default;

void PlayerView::setPlayer(std::shared_ptr<Player> player) {
    if (player == player_) {
        return;
    }
    frames_.reset();
    player_ = std::move(player);
    if (player_) {
        frames_ = player_->observeFrames([this] { pictureChanged(); });
        updateVideoTarget();
    }
    setNeedsDisplay();
}

void PlayerView::setVideoGravity(VideoGravity gravity) {
    if (gravity == gravity_) {
        return;
    }
    gravity_ = gravity;
    updateVideoTarget();
    setNeedsDisplay();
}

void PlayerView::pictureChanged() {
    // Only where the picture was and where it goes: around it the view
    // looks the same from one picture to the next.
    const QRectF now = videoRect();
    const QRectF repaint = now.united(shownRect_);
    shownRect_ = now;
    if (repaint.isEmpty()) {
        setNeedsDisplay();
    } else {
        setNeedsDisplayInRect(repaint);
    }
}

QRectF PlayerView::videoRect() const {
    if (!player_ || player_->currentFrame().isNull()) {
        return {};
    }
    return videoRectFor(player_->presentationSize(), bounds(), gravity_);
}

void PlayerView::sizeDidChange(const QSizeF& oldSize) {
    View::sizeDidChange(oldSize);
    updateVideoTarget();
}

void PlayerView::didMoveToWindow() {
    View::didMoveToWindow();
    updateVideoTarget();
}

void PlayerView::updateVideoTarget() {
    if (!player_) {
        return;
    }
    const Window* w = window();
    const double scale = w ? w->scale() : AppInfo::shared().screen().scale;
    const QSizeF pixels = bounds().size() * scale;
    player_->setVideoTarget(QSize(int(std::lround(pixels.width())), int(std::lround(pixels.height()))), gravity_);
}

QRectF PlayerView::opaqueDrawingRect() const {
    if (!player_ || player_->currentFrame().hasAlphaChannel()) {
        return {};
    }
    return videoRect() & bounds();
}

void PlayerView::draw(QPainter& painter, const QRectF& rect) {
    if (!player_) {
        return;
    }
    const QImage& picture = player_->currentFrame();
    const QRectF target = videoRect();
    const QRectF shown = target.intersected(bounds()).intersected(rect);
    if (picture.isNull() || shown.isEmpty()) {
        return;
    }
    // The part of the picture that falls in the shown area.
    const double sx = picture.width() / target.width();
    const double sy = picture.height() / target.height();
    const QRectF source((shown.left() - target.left()) * sx, (shown.top() - target.top()) * sy, shown.width() * sx,
                        shown.height() * sy);

    // Where the picture already has the size it is shown at, it is copied
    // pixel for pixel in device coordinates. The device's own pixel ratio
    // (a window's kept pixels are at its scale) is part of the way there.
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() <= QTransform::TxScale) {
        const QRectF device = toDevice.mapRect(shown);
        if (std::abs(device.width() - source.width()) < kCopyTolerancePixels
            && std::abs(device.height() - source.height()) < kCopyTolerancePixels) {
            const QSize size(int(std::lround(device.width())), int(std::lround(device.height())));
            if (size.width() <= picture.width() && size.height() <= picture.height()) {
                // Every pixel of the shown area is copied: a source rounded
                // past the picture's edge starts further in.
                const QPoint from(std::clamp(int(std::lround(source.left())), 0, picture.width() - size.width()),
                                  std::clamp(int(std::lround(source.top())), 0, picture.height() - size.height()));
                painter.save();
                // World coordinates that are device pixels: a plain copy.
                painter.setWorldTransform(toDevice.inverted() * painter.worldTransform());
                painter.drawImage(QPoint(int(std::lround(device.left())), int(std::lround(device.top()))), picture,
                                  QRect(from, size));
                painter.restore();
                return;
            }
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shown, picture, source);
    painter.restore();
}

void PlayerViewController::setPlayer(std::shared_ptr<Player> player) {
    player_ = std::move(player);
    if (auto view = isViewLoaded() ? playerView() : nullptr) {
        view->setPlayer(player_);
    }
}

void PlayerViewController::setVideoGravity(VideoGravity gravity) {
    gravity_ = gravity;
    if (auto view = isViewLoaded() ? playerView() : nullptr) {
        view->setVideoGravity(gravity);
    }
}

std::shared_ptr<PlayerView> PlayerViewController::playerView() {
    return std::dynamic_pointer_cast<PlayerView>(view());
}

void PlayerViewController::loadView() {
    const ScreenMetrics screen = AppInfo::shared().screen();
    auto view = View::create<PlayerView>(QRectF(0, 0, screen.width, screen.height));
    view->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    view->setPlayer(player_);
    view->setVideoGravity(gravity_);
    setView(view);
}

} // namespace platform
