/*
 * Gives Responder its default touch handling: each phase is passed on, with the same touches and
 * event, to nextResponder(), and is dropped when that is null.
 */
#include "platform/toolkit/core/Responder.h"

namespace platform {

// What a responder does not handle goes on up the chain.

void Responder::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    // The base nextResponder returns null, so a plain Responder ends the chain here.
    if (Responder* next = nextResponder()) {
        next->touchesBegan(touches, event);
    }
}

void Responder::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (Responder* next = nextResponder()) {
        next->touchesMoved(touches, event);
    }
}

void Responder::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (Responder* next = nextResponder()) {
        next->touchesEnded(touches, event);
    }
}

void Responder::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    if (Responder* next = nextResponder()) {
        next->touchesCancelled(touches, event);
    }
}

} // namespace platform
