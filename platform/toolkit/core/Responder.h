#pragma once

#include "platform/foundation/Object.h"
#include "platform/toolkit/gestures/Touch.h"

namespace platform {

// Something that can take part in handling touches. What a responder does
// not handle goes on to the next one (a view's controller, else its
// superview).
class Responder : public Object {
public:
    virtual Responder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesMoved(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesEnded(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesCancelled(const TouchSet& touches, const TouchEvent& event);

    // Keyboard focus: text controls answer yes.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }
};

} // namespace platform
