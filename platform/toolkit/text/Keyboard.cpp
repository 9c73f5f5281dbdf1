/*
 * Stands in for a phone keyboard, one per window, by posting show and hide notifications whose
 * user info holds the frame the keyboard would take. show and hide work out the begin and end
 * frames and post the will-* notification at once. They then schedule the matching did-* for
 * kAnimationDuration later and store it in pendingDid_, which a later show or hide replaces. Live
 * Handover objects bump a counter that makes hide do nothing, so focus moving between controls
 * never hides it.
 */
#include "platform/toolkit/text/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Window.h"

#include <cassert>

namespace platform {

namespace {

// The window keeps its keyboard among its associated values, so the
// keyboard (and any notification it still owes) ends with the window.
const AssociationKey<std::shared_ptr<Keyboard>> kAssociationKey{"platform.Keyboard"};

Json frameJson(const QRectF& frame) {
    return Json::object({{"x", frame.x()}, {"y", frame.y()}, {"width", frame.width()}, {"height", frame.height()}});
}

// Just below the screen: where the keyboard slides in from and out to.
QRectF offscreen(const QRectF& frame, const ScreenMetrics& screen) {
    // Moves the frame so its top sits at the screen's bottom edge; a 216-high frame at y 600 on an
    // 816-high screen ends at y 816.
    return frame.translated(0, screen.height - frame.top());
}

} // namespace

Keyboard& Keyboard::of(Window& window) {
    if (const auto* held = window.associated(kAssociationKey)) {
        return **held;
    }
    // Created with new because make_shared cannot reach the private constructor; the window's
    // association then keeps the keyboard, and later calls find it there.
    auto keyboard = std::shared_ptr<Keyboard>(new Keyboard(window));
    window.setAssociated(kAssociationKey, std::optional(keyboard));
    return *keyboard;
}

Keyboard::Keyboard(Window& window) : window_(window), screen_(window.screen()) {}

Keyboard::~Keyboard() = default;

QRectF Keyboard::frameFor(const ScreenMetrics& screen, KeyboardType type) {
    const double height = type == KeyboardType::NumberPad ? kNumberPadHeight : kHeight;
    return QRectF(0, screen.height - height, screen.width, height);
}

void Keyboard::show(KeyboardType type) {
    const QRectF end = frameFor(screen_, type);
    // type_ still holds the old type here, so a keyboard already up starts from its current frame;
    // one that was hidden slides up from just below the screen.
    const QRectF begin = visible_ ? frameFor(screen_, type_) : offscreen(end, screen_);
    visible_ = true;
    type_ = type;
    post(kWillShowNotification, begin, end);
    // Replacing pendingDid_ drops any did-* still waiting, so a quick show after a hide posts no
    // stale did-hide.
    pendingDid_ = Scheduler::main().scheduleAfter(kAnimationDuration, [this, begin, end] {
        pendingDid_.release();
        post(kDidShowNotification, begin, end);
    });
}

void Keyboard::hide() {
    // A keyboard already hidden posts nothing again, and during a handover the old control's
    // resign is ignored.
    if (handovers_ > 0 || !visible_) {
        return;
    }
    visible_ = false;
    const QRectF begin = frameFor(screen_, type_);
    const QRectF end = offscreen(begin, screen_);
    post(kWillHideNotification, begin, end);
    pendingDid_ = Scheduler::main().scheduleAfter(kAnimationDuration, [this, begin, end] {
        pendingDid_.release();
        post(kDidHideNotification, begin, end);
    });
}

void Keyboard::post(const QString& name, const QRectF& begin, const QRectF& end) {
    Json info = Json::object({{kFrameBeginKey, frameJson(begin)},
                              {kFrameEndKey, frameJson(end)},
                              {kDurationKey, kAnimationDuration},
                              {kCurveKey, kAnimationCurve}});
    // weak_from_this locks to null when the window is not owned by a shared_ptr, and then the
    // notification goes out with no sender.
    if (auto window = std::static_pointer_cast<Window>(window_.weak_from_this().lock())) {
        NotificationCenter::defaultCenter().post(name, window, std::move(info));
    } else {
        NotificationCenter::defaultCenter().post(name, std::move(info));
    }
}

QRectF Keyboard::frameFromUserInfo(const Notification& notification, const QString& key) {
    const Json frame = notification.userInfo[key];
    // Reads the same "x", "y", "width" and "height" keys that frameJson writes.
    return QRectF(frame["x"].doubleValue(), frame["y"].doubleValue(), frame["width"].doubleValue(),
                  frame["height"].doubleValue());
}

Subscription Keyboard::observe(KeyboardEvent event, std::function<void(const KeyboardTransition&)> handler) {
    assert(handler);
    const QString* name = nullptr;
    switch (event) {
    case KeyboardEvent::WillShow:
        name = &kWillShowNotification;
        break;
    case KeyboardEvent::DidShow:
        name = &kDidShowNotification;
        break;
    case KeyboardEvent::WillHide:
        name = &kWillHideNotification;
        break;
    case KeyboardEvent::DidHide:
        name = &kDidHideNotification;
        break;
    }
    // All four events map to a name, so `name` is set by the time it is dereferenced here.
    return NotificationCenter::defaultCenter().addObserver(
        *name, [handler = std::move(handler)](const Notification& notification) {
            handler(KeyboardTransition{
                frameFromUserInfo(notification, kFrameBeginKey), frameFromUserInfo(notification, kFrameEndKey),
                notification.userInfo[kDurationKey].doubleValue(), int(notification.userInfo[kCurveKey].intValue())});
        });
}

Keyboard::Handover::Handover(Keyboard& keyboard) : keyboard_(keyboard) {
    // A counter rather than a flag, so overlapping handovers keep hide ignored until the last one
    // ends.
    ++keyboard_.handovers_;
}

Keyboard::Handover::~Handover() {
    assert(keyboard_.handovers_ > 0);
    --keyboard_.handovers_;
}

} // namespace platform
