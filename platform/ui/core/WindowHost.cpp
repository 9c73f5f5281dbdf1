#include "platform/ui/core/WindowHost.h"

#include "platform/foundation/Scheduler.h"
#include "platform/ui/scroll/ScrollView.h"
#include "platform/ui/text/TextInputClient.h"
#include "platform/ui/gestures/TouchDispatcher.h"
#include "platform/ui/core/Window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace platform {

namespace {

// The angle of one wheel notch, in Qt's units (eighths of a degree).
constexpr double kWheelNotch = 120;
// Past this many rectangles, one repaint of their bounding box is cheaper
// than a walk of the tree for each.
constexpr int kMaxDirtyRects = 8;

} // namespace

WindowHost::WindowHost(std::shared_ptr<platform::Window> window)
    : window_(std::move(window)), textInput_(&TextInputClient::deliver) {
    const QSize points(int(std::ceil(window_->bounds().width())), int(std::ceil(window_->bounds().height())));
    resize(points);
    setMinimumSize(points);
    setMaximumSize(points);
    const double scale = window_->scale();
    backing_ = QImage(QSize(int(std::ceil(points.width() * scale)), int(std::ceil(points.height() * scale))),
                      QImage::Format_ARGB32_Premultiplied);
    backing_.setDevicePixelRatio(scale);
    backing_.fill(Qt::transparent);
    window_->setDisplayCallback([this] { repaintDirty(); });
    window_->invalidateRect(window_->bounds());
    window_->layoutIfNeededNow();
    repaintDirty();
}

WindowHost::~WindowHost() {
    window_->setDisplayCallback(nullptr);
    if (fingerDown_) {
        window_->touchDispatcher().cancelAll();
    }
}

QPointF WindowHost::toWindowPoint(const QPointF& hostPosition) const {
    // The host keeps the window's size; should a window manager stretch
    // it anyway, the picture stretches with it and so does this.
    const QSizeF points = window_->bounds().size();
    if (width() <= 0 || height() <= 0) {
        return hostPosition;
    }
    return QPointF(hostPosition.x() * points.width() / width(), hostPosition.y() * points.height() / height());
}

void WindowHost::repaintDirty() {
    const QRegion dirtyPixels = window_->takeDirtyRegion();
    if (dirtyPixels.isEmpty()) {
        return;
    }
    const double scale = window_->scale();
    std::vector<QRect> rects(dirtyPixels.begin(), dirtyPixels.end());
    if (int(rects.size()) > kMaxDirtyRects) {
        rects = {dirtyPixels.boundingRect()};
    }
    QPainter painter(&backing_);
    QRegion dirtyHost;
    for (const QRect& pixels : rects) {
        // Whole device pixels of the backing image, in points.
        const QRectF clip(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale);
        painter.save();
        painter.setClipRect(clip);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(clip, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        window_->render(painter, clip);
        painter.restore();
        const QRectF host(clip.x() * width() / window_->bounds().width(), clip.y() * height() / window_->bounds().height(),
                          clip.width() * width() / window_->bounds().width(),
                          clip.height() * height() / window_->bounds().height());
        dirtyHost += host.toAlignedRect();
    }
    update(dirtyHost);
}

void WindowHost::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(QRect(QPoint(), size()), Qt::black); // under a window without a background
    painter.drawImage(QRectF(QPointF(), QSizeF(size())), backing_);
}

void WindowHost::sendTouch(Touch::Phase phase, const QPointF& hostPosition) {
    window_->sendTouch(0, phase, toWindowPoint(hostPosition), Scheduler::main().now());
}

void WindowHost::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || fingerDown_) {
        return;
    }
    fingerDown_ = true;
    sendTouch(Touch::Phase::Began, event->position());
}

void WindowHost::mouseMoveEvent(QMouseEvent* event) {
    if (fingerDown_) {
        sendTouch(Touch::Phase::Moved, event->position());
    }
}

void WindowHost::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !fingerDown_) {
        return;
    }
    fingerDown_ = false;
    sendTouch(Touch::Phase::Ended, event->position());
}

void WindowHost::wheelEvent(QWheelEvent* event) {
    // Pixel deltas come from touchpads; wheels give notches. Either way a
    // turn towards the user scrolls towards the content's end.
    const QPointF delta = !event->pixelDelta().isNull()
                              ? -QPointF(event->pixelDelta())
                              : -QPointF(event->angleDelta()) / kWheelNotch * kPointsPerWheelNotch;
    const QPointF point = toWindowPoint(event->position());
    // The innermost scroll view that can still move takes it, the way a
    // nested list hands over to its page at its end.
    for (auto view = window_->hitTest(point, nullptr); view; view = view->superview()) {
        if (auto* scrollView = dynamic_cast<ScrollView*>(view.get()); scrollView && scrollView->scrollByWheel(delta)) {
            event->accept();
            return;
        }
    }
    event->ignore();
}

bool WindowHost::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
        if (Responder* responder = window_->firstResponder(); responder && textInput_ && textInput_(*responder, *event)) {
            event->accept();
            return true;
        }
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
        // The button may come up where we never hear of it.
        if (fingerDown_) {
            fingerDown_ = false;
            window_->touchDispatcher().cancelAll();
        }
        break;
    default: break;
    }
    return QRasterWindow::event(event);
}

} // namespace platform
