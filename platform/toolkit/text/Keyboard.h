#pragma once

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Lifetime.h"

#include <QRectF>
#include <QString>

#include <functional>

namespace platform {

struct Notification;
class Window;

// The keys a text control asks the keyboard for. Both pads are the same
// height; the type also tells the desktop's input method what to expect.
enum class KeyboardType { Default, NumberPad };

// What the return key says. A label only: the control decides what Return does.
enum class ReturnKeyType { Default, Go, Next, Search, Send, Done };

// The keyboard's notifications, for typed observers.
enum class KeyboardEvent { WillShow, DidShow, WillHide, DidHide };

// What a keyboard notification's user info says: where the keyboard is
// before and after, in window points, and how it moves there.
struct KeyboardTransition {
    QRectF frameBegin;
    QRectF frameEnd;
    double duration = 0;
    int curve = 0;
};

// The desktop has no on-screen keyboard, so this stands in for the phone's:
// it posts the show and hide notifications screens lay themselves out by,
// with the frame a phone keyboard would take at the bottom of the window.
//
// One keyboard per window, made on first use. Text controls show it when
// they become first responder and hide it when they resign. Focus moving
// from one text control to another keeps it up: no hide, only "will show"
// (and "did show") again with the same frame, as on the phone.
//
// Each will-* notification is followed, kAnimationDuration later on the
// scheduler, by its did-* one; a will-* of the other kind cancels a did-*
// still pending. User info: kFrameBeginKey and kFrameEndKey (objects with
// "x", "y", "width", "height" in window points), kDurationKey, kCurveKey.
class Keyboard {
public:
    static inline const QString kWillShowNotification = QStringLiteral("KeyboardWillShowNotification");
    static inline const QString kDidShowNotification = QStringLiteral("KeyboardDidShowNotification");
    static inline const QString kWillHideNotification = QStringLiteral("KeyboardWillHideNotification");
    static inline const QString kDidHideNotification = QStringLiteral("KeyboardDidHideNotification");

    static inline const QString kFrameBeginKey = QStringLiteral("frameBegin");
    static inline const QString kFrameEndKey = QStringLiteral("frameEnd");
    static inline const QString kDurationKey = QStringLiteral("duration");
    static inline const QString kCurveKey = QStringLiteral("curve");

    static constexpr double kHeight = 216;
    static constexpr double kNumberPadHeight = 216;
    static constexpr double kAnimationDuration = 0.25;
    // The curve the phone's keyboard animates with, passed on as is.
    static constexpr int kAnimationCurve = 7;

    // The keyboard of a window.
    static Keyboard& of(Window& window);

    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;
    ~Keyboard();

    bool isVisible() const { return visible_; }
    // Where the keyboard is, in window points; empty while hidden.
    QRectF frame() const { return visible_ ? frameFor(screen_, type_) : QRectF(); }
    static QRectF frameFor(const ScreenMetrics& screen, KeyboardType type);

    // A text control became first responder.
    void show(KeyboardType type);
    // The text control that had the keyboard resigned. Ignored during a
    // handover.
    void hide();

    // While one lives, focus is moving between text controls: the old
    // control's hide() is ignored, and the new one's show() follows.
    class Handover {
    public:
        explicit Handover(Keyboard& keyboard);
        ~Handover();
        Handover(const Handover&) = delete;
        Handover& operator=(const Handover&) = delete;

    private:
        Keyboard& keyboard_;
    };

    // Reads a frame from a notification's user info (kFrameEndKey, ...).
    static QRectF frameFromUserInfo(const Notification& notification, const QString& key);
    // Hears one of the keyboard notifications, of every window, with its
    // user info read; the observer ends with the subscription.
    static Subscription observe(KeyboardEvent event, std::function<void(const KeyboardTransition&)> handler);

private:
    explicit Keyboard(Window& window);

    void post(const QString& name, const QRectF& begin, const QRectF& end);

    Window& window_;
    ScreenMetrics screen_;
    bool visible_ = false;
    KeyboardType type_ = KeyboardType::Default;
    int handovers_ = 0;
    Subscription pendingDid_;
};

} // namespace platform
