/*
 * Keeps one shared device orientation and reacts to changes in it. setOrientation ignores a
 * repeated value, stores a new one, asks the key window to rotate to match, and tells observers
 * only while the generation count is above zero. The window rotates only if its top controller
 * allows autorotation and supports the wanted orientation. resetForTesting puts the device, the
 * key window and AppInfo back to portrait.
 */
#include "platform/ui/core/Device.h"

#include "platform/foundation/AppInfo.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/navigation/ViewController.h"

#include <algorithm>

namespace platform {

namespace {

// The interface orientation that keeps the picture upright when the device
// is held so; none for Unknown.
int interfaceOrientationFor(DeviceOrientation orientation) {
    // The landscape names cross over: a device held LandscapeLeft asks the interface for
    // LandscapeRight, and the other way round.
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
    // Zero means no orientation wanted, and attemptRotationToDeviceOrientation then does nothing.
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
    // A repeated orientation neither rotates nor notifies.
    if (orientation == orientation_) {
        return;
    }
    orientation_ = orientation;
    attemptRotationToDeviceOrientation();
    // The rotation attempt above happens even when nobody is generating notifications.
    if (generating_ > 0) {
        observers_.notify(orientation);
    }
}

void Device::attemptRotationToDeviceOrientation() {
    Window* window = Window::keyWindow();
    const int wanted = interfaceOrientationFor(orientation_);
    if (!window || wanted == 0 || window->interfaceOrientation() == wanted) {
        return;
    }
    // The supported orientations form a bit mask, and the wanted orientation's bit must be set in
    // it.
    if (window->shouldAutorotate() && (window->supportedInterfaceOrientations() & wanted) != 0) {
        window->setInterfaceOrientation(wanted);
    }
}

void Device::endGeneratingDeviceOrientationNotifications() {
    // Clamped so that an unmatched end cannot push the count below zero.
    generating_ = std::max(0, generating_ - 1);
}

void Device::resetForTesting() {
    orientation_ = DeviceOrientation::Portrait;
    generating_ = 0;
    if (Window* window = Window::keyWindow()) {
        // Set directly, without the window's autorotation checks.
        window->setInterfaceOrientation(OrientationPortrait);
    }
    AppInfo::shared().setScreenLandscape(false);
}

} // namespace platform
