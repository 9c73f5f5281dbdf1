#pragma once

namespace platform {

// Whether the app keeps the screen awake (a playing video does): the flag
// the app sets, and, where the desktop offers the freedesktop screen-saver
// service on the session bus, an inhibition held there while it is set.
// The bus is spoken to off the main thread, in the order of the changes.
// Main thread only.
class IdleTimer {
public:
    static IdleTimer& shared();

    bool isDisabled() const { return disabled_; }
    // True keeps the screen from dimming and locking by itself.
    void setDisabled(bool disabled);

private:
    bool disabled_ = false;
};

} // namespace platform
