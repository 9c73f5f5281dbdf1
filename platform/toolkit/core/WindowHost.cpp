#include "platform/toolkit/core/WindowHost.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/text/TextInputClient.h"
#include "platform/toolkit/gestures/TouchDispatcher.h"
#include "platform/toolkit/core/Window.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QExposeEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// The angle of one wheel notch, in Qt's units (eighths of a degree).
constexpr double kWheelNotch = 120;

enum class BackKey { None, BeforeText, AfterText };

// Alt+Left and a keyboard's own back key mean back even in a text field;
// Escape only when the field leaves it.
BackKey backKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_Back || (event.key() == Qt::Key_Left && modifiers == Qt::AltModifier)) {
        return BackKey::BeforeText;
    }
    if (event.key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        return BackKey::AfterText;
    }
    return BackKey::None;
}

// X11's DestroyNotify as the xcb platform hands it over: the protocol's
// own layout. The top bit of the code marks an event another client sent.
constexpr std::uint8_t kXDestroyNotify = 17;
constexpr std::uint8_t kXSentEventBit = 0x80;
struct XDestroyNotify {
    std::uint8_t code;
    std::uint8_t pad;
    std::uint16_t sequence;
    std::uint32_t event;
    std::uint32_t window;
};

} // namespace

// Qt does not notice when another program destroys its X11 window (it
// keeps the window as shown, with nothing on screen): this watches for it.
class WindowHost::NativeWatcher : public QAbstractNativeEventFilter {
public:
    explicit NativeWatcher(WindowHost& host) : host_(host) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~NativeWatcher() override {
        if (QCoreApplication::instance()) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message) {
            return false;
        }
        XDestroyNotify event;
        std::memcpy(&event, message, sizeof event);
        if ((event.code & ~kXSentEventBit) == kXDestroyNotify && host_.handle()
            && event.window == std::uint32_t(host_.winId())) {
            QMetaObject::invokeMethod(
                &host_, [host = &host_] { host->reportClosed(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    WindowHost& host_;
};

WindowHost::WindowHost(std::shared_ptr<platform::Window> window)
    : window_(std::move(window)), store_(this), textInput_(&TextInputClient::deliver) {
    setSurfaceType(QSurface::RasterSurface);
    fitToWindow();
    window_->setDisplayCallback([this] { present(false); });
    // A turned window (landscape and back) is another size.
    window_->setResizeCallback([this] { fitToWindow(); });
    window_->setBringToFrontCallback([this] { bringToFront(); });
    window_->setAwaitsFirstFrame(true);
    if (QCoreApplication::instance()) {
        nativeWatcher_ = std::make_unique<NativeWatcher>(*this);
    }
    window_->invalidateRect(window_->bounds());
    window_->layoutIfNeededNow();
    present(false);
}

QSize WindowHost::windowPixels() const {
    const double scale = window_->scale();
    return QSize(int(std::ceil(window_->bounds().width() * scale)), int(std::ceil(window_->bounds().height() * scale)));
}

void WindowHost::fitToWindow() {
    const QSize points(int(std::ceil(window_->bounds().width())), int(std::ceil(window_->bounds().height())));
    // Bounds first, so the new size fits between them whichever way it turned.
    setMinimumSize(points.boundedTo(minimumSize()));
    setMaximumSize(points.expandedTo(maximumSize()));
    resize(points);
    setMinimumSize(points);
    setMaximumSize(points);
    copy_ = QImage();
    if (!presentsUnscaled()) {
        makeCopy();
    }
    window_->invalidateRect(window_->bounds());
}

void WindowHost::makeCopy() {
    copy_ = QImage(windowPixels(), QImage::Format_ARGB32_Premultiplied);
    copy_.setDevicePixelRatio(window_->scale());
    copy_.fill(Qt::transparent);
    window_->invalidateRect(window_->bounds());
}

WindowHost::~WindowHost() {
    window_->setDisplayCallback(nullptr);
    window_->setResizeCallback(nullptr);
    window_->setBringToFrontCallback(nullptr);
    window_->setAwaitsFirstFrame(false); // nothing waits for a frame that will not come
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

void WindowHost::reportClosed() {
    if (closedReported_) {
        return;
    }
    closedReported_ = true;
    if (closed_) {
        closed_();
    }
}

void WindowHost::bringToFront() {
    if (windowStates() & Qt::WindowMinimized) {
        setWindowStates(windowStates() & ~Qt::WindowMinimized);
    }
    if (!isVisible()) {
        show();
    }
    raise();
    requestActivate();
}

bool WindowHost::presentsUnscaled() const {
    return QSizeF(size()) * devicePixelRatio() == QSizeF(windowPixels());
}

QImage* WindowHost::storeImage() const {
    QPaintDevice* device = const_cast<QBackingStore&>(store_).paintDevice();
    return device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
}

const QImage& WindowHost::backingImage() const {
    static const QImage none;
    if (!copy_.isNull()) {
        return copy_;
    }
    const QImage* image = storeImage();
    return image ? *image : none;
}

QImage* WindowHost::directPixels() {
    if (!isExposed() || !presentsUnscaled()) {
        return nullptr;
    }
    if (store_.size() != size()) {
        // A new store holds nothing of the window yet.
        store_.resize(size());
        window_->invalidateRect(window_->bounds());
    }
    QImage* image = storeImage();
    return image && image->size() == windowPixels() ? image : nullptr;
}

void WindowHost::present(bool whole) {
    const QRect all(QPoint(), size());
    QRegion changed; // in the window's device pixels
    QImage* direct = directPixels();
    // Kept in a copy and stretched onto the screen: on another ratio, or
    // where the backing store is no image to paint into.
    const bool stretched = !presentsUnscaled() || (isExposed() && !direct);
    if (!direct && !stretched) {
        return; // not shown yet: painted in full when it is
    }
    if (direct) {
        copy_ = QImage();
        store_.beginPaint(all);
        // Under Qt's own scale factor the store hands out an image of its
        // own over the platform's, made anew by beginPaint whenever the
        // platform's changed: the one found before may be gone.
        direct = storeImage();
        if (direct && direct->size() == windowPixels()) {
            changed = window_->paintUpdate(*direct);
        }
        store_.endPaint();
    } else {
        if (copy_.size() != windowPixels() || copy_.devicePixelRatio() != window_->scale()) {
            makeCopy();
        }
        changed = window_->paintUpdate(copy_);
    }
    window_->setAwaitsFirstFrame(false);
    if (!isExposed()) {
        return;
    }
    // Device pixels of the window to this host's device-independent pixels.
    const double toHostX = width() / (window_->bounds().width() * window_->scale());
    const double toHostY = height() / (window_->bounds().height() * window_->scale());
    QRegion shown = whole ? QRegion(all) : QRegion();
    for (const QRect& pixels : changed) {
        shown += QRectF(pixels.x() * toHostX, pixels.y() * toHostY, pixels.width() * toHostX, pixels.height() * toHostY)
                     .toAlignedRect();
    }
    if (!direct) {
        if (store_.size() != size()) {
            store_.resize(size());
            shown = all;
        }
        if (shown.isEmpty()) {
            return;
        }
        // Stretched by a window manager, or on a screen of another ratio.
        store_.beginPaint(shown);
        {
            QPainter painter(store_.paintDevice());
            painter.setClipRegion(shown);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.fillRect(all, Qt::black); // under a window without a background
            painter.drawImage(QRectF(all), copy_);
        }
        store_.endPaint();
    }
    if (shown.isEmpty()) {
        return;
    }
    store_.flush(shown);
    framePresented();
}

void WindowHost::exposeEvent(QExposeEvent*) {
    if (isExposed()) {
        present(true);
    }
}

void WindowHost::sendTouch(Touch::Phase phase, const QPointF& hostPosition) {
    window_->sendTouch(0, phase, toWindowPoint(hostPosition), Scheduler::main().now());
}

void WindowHost::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton && !fingerDown_) {
        window_->goBack();
        event->accept();
        return;
    }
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
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const BackKey back = backKey(*key);
        Responder* responder = window_->firstResponder();
        const bool taken = back == BackKey::AfterText && responder && textInput_ && textInput_(*responder, *event);
        if (back != BackKey::None && !taken) {
            // Held down, it would go back screen after screen.
            if (!key->isAutoRepeat()) {
                window_->goBack();
            }
        }
        if (back != BackKey::None) {
            event->accept();
            return true;
        }
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
        if (Responder* responder = window_->firstResponder();
            responder && textInput_ && textInput_(*responder, *event)) {
            event->accept();
            return true;
        }
        break;
    case QEvent::Close: {
        const bool handled = QWindow::event(event);
        if (event->isAccepted()) {
            QMetaObject::invokeMethod(
                this, [this] { reportClosed(); }, Qt::QueuedConnection);
        }
        return handled;
    }
    case QEvent::FocusOut:
    case QEvent::Hide:
        // The button may come up where we never hear of it.
        if (fingerDown_) {
            fingerDown_ = false;
            window_->touchDispatcher().cancelAll();
        }
        break;
    default:
        break;
    }
    return QWindow::event(event);
}

} // namespace platform
