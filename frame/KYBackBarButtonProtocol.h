#pragma once

// Adopted by a screen that wants a say when the user taps the navigation
// bar's back button while it is on top (a web page steps back in its own
// history first, say). Pops made in code never ask.
class KYBackBarButtonProtocol {
public:
    virtual ~KYBackBarButtonProtocol() = default;

    // True lets the button pop the screen; false keeps it, the screen
    // having handled the tap itself.
    virtual bool clickBackBarButton() { return true; }
};
