#pragma once

#include "platform/toolkit/gestures/Touch.h"

#include <QBackingStore>
#include <QImage>
#include <QWindow>

#include <functional>
#include <memory>

namespace platform {

class Responder;
class Window; // QSurface has a Window too: always spelt platform::Window here

// A desktop window that shows one platform Window: sized in device-
// independent pixels to the window's points, it repaints only what the
// window reports dirty. Where the window's scale is this host's device
// pixel ratio (the app sets it so, AppInfo::setHostScale), it paints
// straight into the backing store Qt puts on screen; on another ratio it
// keeps a copy of the window's pixels at the window's scale and stretches
// that onto the screen. The left mouse button is a finger (touch 0); the wheel scrolls
// the innermost scroll view under the pointer that can still move; keys
// and input method events go to the window's first responder through a
// handler. The desktop's ways back (Escape when the first responder leaves
// it, Alt+Left, a keyboard's back key, the mouse's back button) do what the
// back button on screen does (Window::goBack). The same host runs under
// the offscreen platform in tests.
class WindowHost : public QWindow {
public:
    // Mouse wheel notches (120 units of angle) to points of scrolling.
    static constexpr double kPointsPerWheelNotch = 40;

    // Gets the key presses and releases, input method events and input
    // method queries meant for the first responder; answers whether it
    // took them. By default TextInputClient::deliver, which hands them to
    // a text control that is editing; a handler of the app's own may call
    // it for what it does not take itself.
    using TextInputHandler = std::function<bool(Responder& firstResponder, QEvent& event)>;

    explicit WindowHost(std::shared_ptr<platform::Window> window);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    platform::Window& platformWindow() const { return *window_; }
    // The window's pixels at its scale (device pixel ratio = the scale),
    // as last painted: the backing store's own image where the host
    // paints straight into it (empty until it is first shown). The next
    // frame paints over them; copy them to keep them.
    const QImage& backingImage() const;
    // The host's own pixels match the window's one for one (its size in
    // device pixels is the window's at its scale): the window paints
    // straight into what goes on screen, without a copy to stretch.
    bool presentsUnscaled() const;
    void setTextInputHandler(TextInputHandler handler) { textInput_ = std::move(handler); }

    // A position in this host (device-independent pixels) in window points.
    QPointF toWindowPoint(const QPointF& hostPosition) const;

    // Shows this host, restored if minimised, raised and asked to take the
    // focus; what the window's bringToFront does.
    void bringToFront();

    // Called, on the main queue, once the desktop window is gone for good:
    // closed (the window manager's close button) or destroyed by another
    // program. Whether that ends the app is the app's to say.
    void setClosedHandler(std::function<void()> handler) { closed_ = std::move(handler); }

protected:
    // QWindow:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // After a frame went to the screen.
    virtual void framePresented() {}

private:
    // Brings the pixels up to date with the window (moving what scrolled,
    // painting what is dirty) and, once the host is shown, puts the parts
    // that changed on screen; all of it for `whole`.
    void present(bool whole);
    // The backing store's image while the window paints straight into it
    // (shown, same ratio); null otherwise.
    QImage* directPixels();
    // Takes the window's size, with a copy of its pixels where one is kept.
    void fitToWindow();
    // A new, empty copy of the window's pixels at its scale, all to paint.
    void makeCopy();
    // The backing store's pixels, where they are an image.
    QImage* storeImage() const;
    // The window's size in its own device pixels.
    QSize windowPixels() const;
    void sendTouch(Touch::Phase phase, const QPointF& hostPosition);
    void reportClosed();
    class NativeWatcher;

    std::shared_ptr<platform::Window> window_;
    QBackingStore store_;
    // The window's pixels at its scale, kept only while they are stretched
    // onto the screen.
    QImage copy_;
    bool fingerDown_ = false;
    TextInputHandler textInput_;
    std::function<void()> closed_;
    bool closedReported_ = false;
    std::unique_ptr<NativeWatcher> nativeWatcher_;
};

} // namespace platform
