#include "platform/toolkit/core/Device.h"

#include "platform/foundation/AppInfo.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/navigation/ViewController.h"

#include <algorithm>

namespace platform {

namespace {

// The interface orientation that keeps the picture upright when the device
// is held so; none for Unknown.
int interfaceOrientationFor(DeviceOrientation orientation) {
    switch (orientation) {
    case DeviceOrientation::Portrait:
        return OrientationPortrait;
    case DeviceOrientation::PortraitUpsideDown:
        return OrientationPortraitUpsideDown;
    case DeviceOrientation::LandscapeLeft:
        return OrientationLandscapeRight;
    case DeviceOrientation::LandscapeRight:
        return OrientationLandscapeLeft;
    case DeviceOrientation::Unknown:
        break;
    }
    return 0;
}

} // namespace

Device& Device::current() {
    static Device device;
    return device;
}

QString Device::model() const {
    return AppInfo::shared().model();
}

void Device::setOrientation(DeviceOrientation orientation) {
    const bool turned = orientation != orientation_;
    orientation_ = orientation;
    attemptRotationToDeviceOrientation();
    if (turned && generating_ > 0) {
        observers_.notify(orientation);
    }
}

void Device::attemptRotationToDeviceOrientation() {
    Window* window = Window::keyWindow();
    if (!window) {
        return;
    }
    const int supported = window->supportedInterfaceOrientations();
    const int wanted = interfaceOrientationFor(orientation_);
    // An interface the screen on top does not support turns whatever that
    // screen says of turning: to the device's orientation if it can, else
    // to portrait (a landscape screen went, and the page under it is
    // portrait only).
    if ((supported & window->interfaceOrientation()) == 0) {
        window->setInterfaceOrientation((supported & wanted) != 0 ? wanted : OrientationPortrait);
        return;
    }
    if (wanted != 0 && wanted != window->interfaceOrientation() && window->shouldAutorotate()
        && (supported & wanted) != 0) {
        window->setInterfaceOrientation(wanted);
    }
}

void Device::endGeneratingDeviceOrientationNotifications() {
    generating_ = std::max(0, generating_ - 1);
}

void Device::resetForTesting() {
    orientation_ = DeviceOrientation::Portrait;
    generating_ = 0;
    if (Window* window = Window::keyWindow()) {
        window->setInterfaceOrientation(OrientationPortrait);
    }
    AppInfo::shared().setScreenLandscape(false);
}

} // namespace platform
