// The emulated keyboard's notifications, as text controls take and give up
// the focus.
#include "platform/toolkit/text/Keyboard.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/text/TextField.h"
#include "platform/toolkit/text/TextView.h"
#include "platform/toolkit/core/Window.h"
#include "tests/platform/toolkit/TextInputTestSupport.h"

#include <gtest/gtest.h>

namespace keyboard_test {

using namespace platform;
using text_input_testing::NotificationLog;

namespace {

// Every keyboard notification, as "will-show", "did-hide"...
struct KeyboardLog {
    // Each member collects the notifications posted under one name; the tests read its count() and
    // its posted list.
    NotificationLog willShow{Keyboard::kWillShowNotification};
    NotificationLog didShow{Keyboard::kDidShowNotification};
    NotificationLog willHide{Keyboard::kWillHideNotification};
    NotificationLog didHide{Keyboard::kDidHideNotification};
};

struct Scene {
    // Each test gets a fresh window whose screen determines the keyboard frame, with two text
    // fields and a text view as focus targets.
    explicit Scene(ScreenMetrics screen = {375, 667, 2}) : window(std::make_shared<Window>(screen)) {
        window->setRootView(root);
        root->addSubview(first);
        root->addSubview(second);
        root->addSubview(notes);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<View> root = View::create();
    std::shared_ptr<TextField> first = View::create<TextField>(QRectF(20, 100, 200, 30));
    std::shared_ptr<TextField> second = View::create<TextField>(QRectF(20, 150, 200, 30));
    std::shared_ptr<TextView> notes = View::create<TextView>(QRectF(20, 200, 300, 100));
};

} // namespace

TEST(Keyboard, FocusPostsWillShowWithTheFrameAtTheBottomAndDidShowAfterTheAnimation) {
    struct Case {
        ScreenMetrics screen;
        KeyboardType type;
        QRectF frame;
    };
    // Every case expects a keyboard 216 high that spans the screen width and sits flush with the
    // bottom; for 414 by 736, y = 736 - 216 = 520. NumberPad expects the same frame as Default.
    const Case cases[] = {
        {{375, 667, 2}, KeyboardType::Default, QRectF(0, 667 - 216, 375, 216)},
        {{375, 667, 2}, KeyboardType::NumberPad, QRectF(0, 667 - 216, 375, 216)},
        {{414, 736, 3}, KeyboardType::Default, QRectF(0, 736 - 216, 414, 216)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width);
        Scene scene(c.screen);
        KeyboardLog log;
        scene.first->setKeyboardType(c.type);
        scene.first->becomeFirstResponder();

        ASSERT_EQ(log.willShow.count(), 1u);
        const Notification& willShow = log.willShow.posted[0];
        EXPECT_EQ(Keyboard::frameFromUserInfo(willShow, Keyboard::kFrameEndKey), c.frame);
        // A begin frame whose top is at the screen height means the keyboard starts just off the
        // bottom edge.
        EXPECT_EQ(Keyboard::frameFromUserInfo(willShow, Keyboard::kFrameBeginKey).top(), c.screen.height)
            << "it slides in from below the screen";
        EXPECT_EQ(willShow.userInfo[Keyboard::kDurationKey].doubleValue(), 0.25);
        EXPECT_EQ(willShow.userInfo[Keyboard::kCurveKey].intValue(), 7);
        // The keyboard's own frame already holds the end frame when will-show is posted, before
        // the animation runs.
        EXPECT_EQ(Keyboard::of(*scene.window).frame(), c.frame);

        // 0.24 s is just short of the 0.25 s duration, so did-show must not have fired yet; the
        // next 0.01 s reaches it.
        Scheduler::main().advance(0.24);
        EXPECT_EQ(log.didShow.count(), 0u);
        Scheduler::main().advance(0.01);
        ASSERT_EQ(log.didShow.count(), 1u);
        EXPECT_EQ(Keyboard::frameFromUserInfo(log.didShow.posted[0], Keyboard::kFrameEndKey), c.frame);
        EXPECT_EQ(log.willHide.count(), 0u);
    }
}

TEST(Keyboard, ResigningPostsWillHideThenDidHide) {
    Scene scene;
    KeyboardLog log;
    scene.first->becomeFirstResponder();
    // Advancing a full second lets the show animation and its did-show finish before resigning.
    Scheduler::main().advance(1);

    scene.first->resignFirstResponder();
    ASSERT_EQ(log.willHide.count(), 1u);
    EXPECT_EQ(Keyboard::frameFromUserInfo(log.willHide.posted[0], Keyboard::kFrameEndKey).top(), 667)
        << "it slides out below the screen";
    EXPECT_EQ(log.didHide.count(), 0u);
    // Visibility drops as soon as will-hide is posted, not when the hide animation ends.
    EXPECT_FALSE(Keyboard::of(*scene.window).isVisible());
    // did-hide follows after exactly the animation duration.
    Scheduler::main().advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(log.didHide.count(), 1u);
}

TEST(Keyboard, FocusMovingBetweenTextControlsKeepsTheKeyboardUp) {
    Scene scene;
    KeyboardLog log;
    scene.first->becomeFirstResponder();
    Scheduler::main().advance(1);

    scene.second->becomeFirstResponder();
    Scheduler::main().advance(1);
    // The text view can take focus as well, and becomeFirstResponder reports whether it succeeded.
    ASSERT_TRUE(scene.notes->becomeFirstResponder());
    Scheduler::main().advance(1);
    EXPECT_FALSE(scene.first->isFirstResponder());
    EXPECT_FALSE(scene.second->isFirstResponder());
    EXPECT_EQ(log.willHide.count(), 0u);
    EXPECT_EQ(log.didHide.count(), 0u);
    // Each control that becomes first responder posts will-show again with equal begin and end
    // frames, and no hide is posted between them.
    ASSERT_EQ(log.willShow.count(), 3u) << "shown again for each control, on the same frame";
    EXPECT_EQ(Keyboard::frameFromUserInfo(log.willShow.posted[2], Keyboard::kFrameBeginKey),
              Keyboard::frameFromUserInfo(log.willShow.posted[2], Keyboard::kFrameEndKey));

    scene.notes->resignFirstResponder();
    EXPECT_EQ(log.willHide.count(), 1u);
}

TEST(Keyboard, AHideOvertakesAPendingDidShow) {
    Scene scene;
    KeyboardLog log;
    scene.first->becomeFirstResponder();
    Scheduler::main().advance(0.1);
    // Resigning 0.1 s in, before the 0.25 s show animation ends, means the pending did-show is
    // never posted.
    scene.first->resignFirstResponder();
    Scheduler::main().advance(1);
    EXPECT_EQ(log.didShow.count(), 0u) << "it never finished showing";
    EXPECT_EQ(log.didHide.count(), 1u);
}

// The typed observers: each hears its own notification, read from the
// same user info the named ones carry, and nothing once its subscription
// has ended.
TEST(Keyboard, ATypedObserverHearsItsNotificationReadAndNothingOnceItEnds) {
    Scene scene;
    KeyboardLog log;
    struct Heard {
        KeyboardEvent event;
        KeyboardTransition transition;
    };
    std::vector<Heard> heard;
    std::vector<Subscription> observers;
    for (const KeyboardEvent event :
         {KeyboardEvent::WillShow, KeyboardEvent::DidShow, KeyboardEvent::WillHide, KeyboardEvent::DidHide}) {
        // Each observer captures its own event, so heard records which subscription fired along
        // with the transition it received.
        observers.push_back(Keyboard::observe(event, [&heard, event](const KeyboardTransition& transition) {
            heard.push_back({event, transition});
        }));
    }
    scene.first->setKeyboardType(KeyboardType::NumberPad);
    scene.first->becomeFirstResponder();
    Scheduler::main().advance(1);
    scene.first->resignFirstResponder();
    Scheduler::main().advance(1);

    // at() rather than [] makes a missing notification fail the test with an exception instead of
    // reading past the log.
    const Notification* named[] = {&log.willShow.posted.at(0), &log.didShow.posted.at(0), &log.willHide.posted.at(0),
                                   &log.didHide.posted.at(0)};
    const KeyboardEvent order[] = {KeyboardEvent::WillShow, KeyboardEvent::DidShow, KeyboardEvent::WillHide,
                                   KeyboardEvent::DidHide};
    // One show-and-hide cycle must reach each of the four observers exactly once, in will-show,
    // did-show, will-hide, did-hide order.
    ASSERT_EQ(heard.size(), 4u);
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].event, order[i]);
        EXPECT_EQ(heard[i].transition.frameBegin, Keyboard::frameFromUserInfo(*named[i], Keyboard::kFrameBeginKey));
        EXPECT_EQ(heard[i].transition.frameEnd, Keyboard::frameFromUserInfo(*named[i], Keyboard::kFrameEndKey));
        EXPECT_EQ(heard[i].transition.duration, Keyboard::kAnimationDuration);
        EXPECT_EQ(heard[i].transition.curve, Keyboard::kAnimationCurve);
    }
    // frameFor derives the end frame from the screen and the keyboard type, and it matches what
    // focusing the number pad posted.
    EXPECT_EQ(heard[0].transition.frameEnd, Keyboard::frameFor(scene.window->screen(), KeyboardType::NumberPad));

    // Destroying the Subscription objects ends the observers, so the next show reaches only the
    // named log.
    observers.clear();
    scene.first->becomeFirstResponder();
    Scheduler::main().advance(1);
    EXPECT_EQ(log.willShow.count(), 2u);
    EXPECT_EQ(heard.size(), 4u);
}

} // namespace keyboard_test
