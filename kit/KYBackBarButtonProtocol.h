#pragma once

// Adopted by a screen (a KYViewController) that wants a say when the user
// taps the navigation bar's back button while it is on top: a web page
// steps back in its own history first, say. KYViewController asks it from
// the navigation controller's back-button hook, so every stack of the app
// asks; pops made in code and the edge swipe never do.
class KYBackBarButtonProtocol {
public:
    virtual ~KYBackBarButtonProtocol() = default;

    // True lets the button pop the screen; false keeps it, the screen
    // having handled the tap itself.
    virtual bool clickBackBarButton() { return true; }
};
