#pragma once

// The screens no route opens: each is made and shown only by another
// screen of its own folder (a series page's catalogue, a step of the
// sign-in, the poster after a save, the picker's editor, a sheet). The
// every-screen walks take them beside the registered screens, made as
// their opener makes them.

#include "kit/KYRoutes.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class ViewController;
}

namespace testing_support {

struct ScreenOpenedByAScreen {
    // The class, and what tells two of one class apart, for messages.
    QString name;
    // The class, as page views name it.
    QString className;
    // How its opener shows it: pushed, presented in a stack of its own, or
    // presented as it is.
    KYRoutes::Show show;
    std::function<std::shared_ptr<platform::ViewController>()> make;
    // It is for a parent who has not signed in yet.
    bool signedOut = false;
    // It starts loading the media engine, which a walk lets finish.
    bool playsMedia = false;
};

std::vector<ScreenOpenedByAScreen> screensOpenedByScreens();

// Waits until the media engine a screen started loading has loaded, so
// that its load does not outlive the test. Returns whether it did.
bool waitForMediaEngine();

} // namespace testing_support
