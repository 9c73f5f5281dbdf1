#pragma once

#include "platform/foundation/Lifetime.h"
#include "platform/foundation/ObserverList.h"

#include <QString>

#include <functional>

namespace platform {

// How the device is held, with the phone's values.
enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3, // turned left: the interface's landscape right
    LandscapeRight = 4,
};

// The device the app runs on, as a phone's: its model name and how it is
// held. There is no device to turn on the desktop; the app turns it
// (setOrientation) and tests turn it as a person would (turnForTesting).
// Each turn reaches the observers, while the device generates orientation
// notifications, after the key window's interface has followed it where
// the screen on top allows (its shouldAutorotate and its supported
// orientations): in landscape the window and the main screen's bounds are
// 667 x 375 points. Main thread only.
class Device {
public:
    static Device& current();

    // The setting "device_model" (e.g. "iPhone", "iPod touch").
    QString model() const;
    DeviceOrientation orientation() const { return orientation_; }

    // The app's way to turn the device, as the phone's own setter. Also
    // when it is held so already, the interface is brought in line.
    void setOrientation(DeviceOrientation orientation);
    // Turns the key window's interface to the device's orientation where the
    // screen on top allows it, and away from an orientation that screen
    // does not support at all.
    void attemptRotationToDeviceOrientation();

    // Orientation notifications are sent between a begin and its end; they
    // nest.
    void beginGeneratingDeviceOrientationNotifications() { ++generating_; }
    void endGeneratingDeviceOrientationNotifications();
    bool isGeneratingDeviceOrientationNotifications() const { return generating_ > 0; }
    Subscription observeOrientation(std::function<void(DeviceOrientation)> handler) {
        return observers_.add(std::move(handler));
    }

    // A person turns the device.
    void turnForTesting(DeviceOrientation orientation) { setOrientation(orientation); }
    // Upright, generating nothing, the key window (if any) in portrait.
    void resetForTesting();

private:
    DeviceOrientation orientation_ = DeviceOrientation::Portrait;
    int generating_ = 0;
    ObserverList<DeviceOrientation> observers_;
};

} // namespace platform
