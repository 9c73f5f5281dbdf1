// The device stand-in turning the key window, and the desktop window that
// shows it following.
#include "platform/toolkit/core/Device.h"

#include "platform/foundation/AppInfo.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/core/WindowHost.h"
#include "platform/toolkit/navigation/ViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace device_test {

using namespace platform;

namespace {

// A screen whose willingness to turn is switched by turns. It supports every orientation except
// upside down.
class Turning : public ViewController {
public:
    bool turns = true;
    bool shouldAutorotate() const override { return turns; }
    int supportedInterfaceOrientations() const override { return OrientationMaskAllButUpsideDown; }
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root controller is set before the window becomes key, so turns are judged by this
        // screen.
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    // Device::current is shared by the whole process. Resetting it after each test keeps an
    // orientation from carrying over.
    void TearDown() override { Device::current().resetForTesting(); }

    // A 375 x 667 point window at scale 2.
    std::shared_ptr<Window> window = std::make_shared<Window>(ScreenMetrics{375, 667, 2});
    std::shared_ptr<Turning> screen = std::make_shared<Turning>();
};

TEST_F(DeviceTest, ATurnTheScreenOnTopAllowsTurnsTheWindowItsHostAndTheMainScreen) {
    WindowHost host(window);
    Device& device = Device::current();
    std::vector<DeviceOrientation> heard;
    // Held for the whole test, so the observer can hear the turn made after notifications begin.
    Subscription observer = device.observeOrientation([&](DeviceOrientation o) { heard.push_back(o); });

    device.turnForTesting(DeviceOrientation::LandscapeLeft);
    EXPECT_TRUE(heard.empty()) << "nothing is told until notifications are asked for";
    // The bounds swap to 667 x 375. The device turning left gives the interface LandscapeRight.
    EXPECT_EQ(window->bounds(), QRectF(0, 0, 667, 375));
    EXPECT_EQ(window->interfaceOrientation(), OrientationLandscapeRight);
    EXPECT_EQ(screen->view()->frame(), window->bounds()) << "the root fills the turned window";
    EXPECT_EQ(AppInfo::shared().screen().width, 667);
    EXPECT_EQ(AppInfo::shared().screen().height, 375);
    EXPECT_EQ(host.size(), QSize(667, 375));
    // The backing image is the host's size times the scale of 2, that is 1334 x 750.
    EXPECT_EQ(host.backingImage().size(), QSize(1334, 750));

    device.beginGeneratingDeviceOrientationNotifications();
    device.turnForTesting(DeviceOrientation::Portrait);
    EXPECT_EQ(heard, (std::vector<DeviceOrientation>{DeviceOrientation::Portrait}));
    EXPECT_EQ(window->bounds(), QRectF(0, 0, 375, 667));
    EXPECT_EQ(host.size(), QSize(375, 667));
    EXPECT_EQ(AppInfo::shared().screen().width, 375);
    device.endGeneratingDeviceOrientationNotifications();
}

TEST_F(DeviceTest, AScreenThatDoesNotTurnKeepsTheWindowAndOneThatCannotStayThereTurnsItBack) {
    Device& device = Device::current();
    screen->turns = false;
    // The screen refuses to turn, so the window stays 375 x 667.
    device.turnForTesting(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(window->bounds(), QRectF(0, 0, 375, 667));

    screen->turns = true;
    // setOrientation asks the screen again, and this time it turns.
    device.setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(window->bounds(), QRectF(0, 0, 667, 375)) << "asked again, the interface follows";

    // A portrait-only screen takes over: the window turns back whatever it
    // says of turning.
    window->setRootViewController(std::make_shared<ViewController>());
    device.attemptRotationToDeviceOrientation();
    EXPECT_EQ(window->bounds(), QRectF(0, 0, 375, 667));
}

} // namespace

} // namespace device_test
