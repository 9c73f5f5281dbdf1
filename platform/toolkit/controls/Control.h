#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/toolkit/core/View.h"

#include <QFlags>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// What a control reports to its targets.
enum class ControlEvent : std::uint32_t {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1, // a second (third...) tap in a row, after TouchDown
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x0FFFu,
    AllEditingEvents = 0xF0000u,
    AllEvents = 0xFFFFFFFFu,
};
Q_DECLARE_FLAGS(ControlEvents, ControlEvent)
// In the namespace, so argument-dependent lookup finds them everywhere.
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlEvents)

enum class ControlState : std::uint32_t {
    Normal = 0,
    Highlighted = 1u << 0,
    Disabled = 1u << 1,
    Selected = 1u << 2,
};
Q_DECLARE_FLAGS(ControlStates, ControlState)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlStates)

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// A view that turns touches into events for its targets (buttons, switches,
// sliders...). It tracks one touch from touch-down to lift: highlighted
// while the finger is on it or near it (kTrackingTolerance points around
// the bounds, so a slightly slipping finger still counts), an up inside
// that area is TouchUpInside, anywhere else TouchUpOutside.
//
// A disabled control takes no touches at all: hit-testing passes through
// it (and its subviews) to whatever lies behind, so a disabled button in a
// list row lets the row take the tap.
class Control : public View {
public:
    using Action = std::function<void(Control&)>;

    static constexpr double kTrackingTolerance = 70;

    explicit Control(const QRectF& frame = QRectF());
    ~Control() override;

    // State. The setters are virtual so subclasses can restyle; overrides
    // call the base.
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    ControlStates state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);
    ContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment);

    // Target-action. The action runs for any of `events` until the
    // subscription ends (or the control dies).
    Subscription addTarget(ControlEvents events, Action action);
    // Fire and forget: the action runs until `owner` dies (or the control).
    // An unset owner fails an assertion; from a constructor, pass a
    // Lifetime member's owner() (or hold the subscription above).
    void addTarget(const Owner& owner, ControlEvents events, Action action);
    void removeAllTargets();
    // All events some target listens to.
    ControlEvents allControlEvents() const;
    // Runs the actions registered for any of `events`, in the order they
    // were added. An action may remove targets or destroy the control.
    void sendActions(ControlEvents events);

    // Tracking. Subclasses refine these; beginTracking says whether to go
    // on tracking the touch at all.
    bool isTracking() const { return tracking_ != nullptr; }
    bool isTouchInside() const { return touchInside_; }
    virtual bool beginTracking(const Touch& touch, const TouchEvent& event) { return true; }
    virtual bool continueTracking(const Touch& touch, const TouchEvent& event) { return true; }
    virtual void endTracking(const Touch* touch, const TouchEvent* event) {}
    virtual void cancelTracking(const TouchEvent* event) {}
    // Whether a point (in bounds coordinates) counts as on the control
    // while tracking: the bounds grown by kTrackingTolerance on every side.
    bool isInsideTrackingArea(const QPointF& point) const;

    // View:
    std::shared_ptr<View> hitTest(const QPointF& point, const TouchEvent* event) override;
    // A single tap belongs to the control, not to a tap recogniser on one of
    // its ancestors.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
    // Responder:
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;

protected:
    // Called after any state flag changed (the setters' bases call it).
    virtual void stateDidChange() {}

private:
    struct Target {
        ControlEvents events;
        Action action;
        std::optional<Owner> owner; // none for subscriptions
        bool removed = false;
    };
    using Targets = std::vector<std::shared_ptr<Target>>;

    std::shared_ptr<Touch> trackedTouch(const TouchSet& touches) const;
    void stopTracking();

    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    ContentHorizontalAlignment horizontalAlignment_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::Center;
    // Shared with the subscriptions, which may outlive the control.
    std::shared_ptr<Targets> targets_;
    std::shared_ptr<Touch> tracking_;
    bool touchInside_ = false;
};

} // namespace platform
