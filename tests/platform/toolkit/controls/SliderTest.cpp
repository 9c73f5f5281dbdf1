/*
 * Drives a slider through UiDriver with real drags and records each control event it sends, in
 * order. Each test then checks the value, the thumb's position and the event sequence.
 */
#include "platform/toolkit/controls/Slider.h"

#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace slider_test {

using namespace platform;

namespace {

// A 200-point slider from 0 to 100 with the default 28-point thumb: the
// thumb's centre travels from x 14 to x 186 of the slider.
struct SliderScreen {
    SliderScreen() {
        auto root = View::create();
        slider->setMaximumValue(100);
        root->addSubview(slider);
        driver.setRootView(root);
        for (ControlEvent event : {ControlEvent::TouchDown, ControlEvent::ValueChanged, ControlEvent::TouchUpInside,
                                   ControlEvent::TouchUpOutside}) {
            // Captures the event by value, so each target records its own event kind.
            subscriptions.push_back(slider->addTarget(event, [this, event](Control&) { events.push_back(event); }));
        }
    }
    // Turns a slider x into a window point at the middle of the slider's 30-point height.
    QPointF at(double x) const { return QPointF(20 + x, 100 + 15); }

    testing_support::UiDriver driver;
    std::shared_ptr<Slider> slider = View::create<Slider>(QRectF(20, 100, 200, 30));
    std::vector<ControlEvent> events;
    std::vector<Subscription> subscriptions;
};

// A drag from the thumb's centre at 14 to 100 covers (100 - 14) / (186 - 14) = 0.5 of the travel,
// so the value is 50.
TEST(Slider, TheThumbFollowsTheFingerThatTookItAndReportsEachStep) {
    SliderScreen screen;
    screen.driver.drag(screen.at(14), screen.at(100), 4);
    EXPECT_NEAR(screen.slider->value(), 50, 0.01);
    ASSERT_GE(screen.events.size(), 3u);
    EXPECT_EQ(screen.events.front(), ControlEvent::TouchDown);
    EXPECT_EQ(screen.events[1], ControlEvent::ValueChanged);
    EXPECT_EQ(screen.events.back(), ControlEvent::TouchUpInside);
    EXPECT_NEAR(screen.slider->thumbRect().center().x(), 100, 0.01);

    // Past the end it stops at the maximum.
    screen.driver.drag(screen.at(100), screen.at(400), 4);
    EXPECT_EQ(screen.slider->value(), 100);
    EXPECT_EQ(screen.events.back(), ControlEvent::TouchUpOutside);
}

// The touch starts at 150 while the thumb sits at 14, so the slider does not track it and sends no
// events.
TEST(Slider, ATouchAwayFromTheThumbTakesNothing) {
    SliderScreen screen;
    screen.driver.drag(screen.at(150), screen.at(190), 4);
    EXPECT_EQ(screen.slider->value(), 0);
    EXPECT_TRUE(screen.events.empty());
}

// setValue clamps into the range, and lowering the maximum below the current value pulls it down
// from 7 to 5.
TEST(Slider, ValuesStayInTheRange) {
    Slider slider;
    slider.setMaximumValue(10);
    slider.setValue(12.5);
    EXPECT_EQ(slider.value(), 10);
    slider.setValue(-1);
    EXPECT_EQ(slider.value(), 0);
    slider.setValue(7);
    slider.setMaximumValue(5);
    EXPECT_EQ(slider.value(), 5);
}

} // namespace

} // namespace slider_test
