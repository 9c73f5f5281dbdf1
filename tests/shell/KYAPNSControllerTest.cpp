/*
 * Checks the notification-permission prompt as a presented view controller: its card drops from
 * above the screen to the centre over a dimmed backdrop, and accepting sends it back up before the
 * registration notification is posted. The fixture installs recording analytics, clears the stored
 * prompt answer, and roots a navigation stack on a plain host screen in the driver's window. An
 * observer of kRegAPNSNotification counts posts and records, at the moment of posting, the stored
 * answer and whether the host still presents anything. From those records the tests can tell the
 * order of dismissal, stored answer and notification. Animation time moves only when the driver is
 * advanced.
 */
#include "shell/KYAPNSController.h"

#include "shell/KYAPNS.h"
#include "shell/KYAPNSControllerAnimationController.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/toolkit/controls/Button.h"
#include "platform/toolkit/controls/ImageView.h"
#include "platform/toolkit/text/Label.h"
#include "platform/toolkit/navigation/NavigationController.h"
#include "tests/support/UiDriver.h"
#include "platform/testing/RecordingAnalytics.h"

#include <gtest/gtest.h>

#include <QImage>

#include <iostream>
#include <memory>

namespace kyapns_controller_test {

using platform::NavigationController;
using testing_support::UiDriver;

namespace {

// An empty screen to present the prompt from; it adds nothing to the base controller.
class KYHostScreen : public KYViewController {};

// Time for one full present or dismiss transition: the animation's start delay plus its running
// time. Advancing by this after presenting leaves the card at its final frame.
constexpr double kWholeTransition =
    KYAPNSControllerAnimationController::kDelay + KYAPNSControllerAnimationController::kDuration;

class KYAPNSControllerTest : public ::testing::Test {
protected:
    // Clears any stored answer so each test starts at NotAsked, and lays the window out once so
    // the host has a frame before anything is presented on it.
    KYAPNSControllerTest() {
        platform::Analytics::setShared(analytics);
        platform::UserDefaults::standard().removeObjectForKey(KYAPNS::kInitedKey);
        nav = std::make_shared<NavigationController>(host);
        driver.window().setRootViewController(nav);
        driver.window().layoutIfNeededNow();
        // Kept in registrations for the fixture's lifetime; the lambda captures this, which lives
        // as long as the fixture.
        registrations = platform::NotificationCenter::defaultCenter().addObserver(
            KYAPNS::kRegAPNSNotification, [this](const platform::Notification&) {
                ++posted;
                initStatusWhenPosted = KYAPNS::initStatus();
                // True when the host no longer presents the prompt at posting time, that is, the
                // dismissal finished before the post.
                dismissedWhenPosted = !host->presentedViewController();
            });
    }
    // Resets the shared analytics to null so later tests do not see this fixture's recorder.
    ~KYAPNSControllerTest() override { platform::Analytics::setShared(nullptr); }

    // Presents with animation and advances a whole transition, then lays out, so the card is at
    // rest before the test acts on it.
    void presentPrompt() {
        host->presentViewController(prompt, true);
        driver.advance(kWholeTransition);
        driver.window().layoutIfNeededNow();
    }
    static double screenHeight() { return platform::AppInfo::shared().screen().height; }

    std::shared_ptr<platform::RecordingAnalytics> analytics = std::make_shared<platform::RecordingAnalytics>();
    UiDriver driver;
    std::shared_ptr<KYHostScreen> host = std::make_shared<KYHostScreen>();
    std::shared_ptr<NavigationController> nav;
    // Created with the fixture; before any presentation its pop view already sits just above the
    // screen.
    std::shared_ptr<KYAPNSController> prompt = KYAPNSController::create();
    platform::Subscription registrations;
    int posted = 0;
    // -1 means the observer never ran; otherwise it holds the answer stored when the notification
    // arrived.
    int initStatusWhenPosted = -1;
    bool dismissedWhenPosted = false;
};

} // namespace

// Before presenting, the pop view is kPopWidth wide with its bottom at y 0. Halfway through the
// delay its centre has not moved; after a further whole transition it sits at the screen centre
// over a black backdrop at kDimAlpha.
TEST_F(KYAPNSControllerTest, TheCardDropsFromAboveToTheCentreOverTheDim) {
    const auto popView = prompt->popView();
    const QRectF start = popView->frame();
    EXPECT_EQ(start.width(), KYAPNSController::kPopWidth);
    EXPECT_EQ(start.bottom(), 0); // waiting just above the screen

    host->presentViewController(prompt, true);
    // Half the delay: the animation has not begun, so the on-screen centre still equals the
    // starting one.
    driver.advance(KYAPNSControllerAnimationController::kDelay / 2);
    EXPECT_EQ(popView->appearance().center.y(), start.center().y()); // the delay first
    // A whole transition on top of half the delay is more than enough for the card to settle.
    driver.advance(kWholeTransition);

    const QRectF card = popView->frame();
    EXPECT_DOUBLE_EQ(card.center().y(), screenHeight() / 2);
    EXPECT_DOUBLE_EQ(card.center().x(), platform::AppInfo::shared().screen().width / 2);
    EXPECT_EQ(prompt->view()->backgroundColor(), platform::Color::black().withAlpha(KYAPNSController::kDimAlpha));
    // The button closes the card: its bottom is the card's, under the
    // rounded corners.
    EXPECT_EQ(prompt->openButton()->frame().bottom(), prompt->cardView()->frame().height());
    EXPECT_EQ(prompt->cardView()->frame().top(), KYAPNSController::kCardTop);
    // The pop view's height is the card's top inset plus the card, so nothing hangs below the
    // card.
    EXPECT_EQ(popView->frame().height(), KYAPNSController::kCardTop + prompt->cardView()->frame().height());

    // Writes a PNG of the window and checks it loads back; the path is printed so the picture can
    // be looked at.
    const QString path = driver.snapshotPng(QStringLiteral("notification_prompt.png"));
    const QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    std::cout << "prompt snapshot: " << path.toStdString() << std::endl;
}

// Tapping the open button starts the dismissal but neither posts nor stores an answer. Only after
// the card has left through the top does the single post arrive, with Accepted already stored and
// the host no longer presenting.
TEST_F(KYAPNSControllerTest, AcceptingAsksForRegistrationOnlyOnceThePromptHasGone) {
    presentPrompt();
    const auto popView = prompt->popView();
    driver.tap(*prompt->openButton());
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(KYAPNS::initStatus(), KYAPNS::NotAsked);

    // Half a transition in, the card has risen above the centre and the dim has lessened, yet
    // nothing is posted.
    driver.advance(kWholeTransition / 2);
    EXPECT_EQ(posted, 0);
    // On its way up, the dim clearing.
    EXPECT_LT(popView->appearance().center.y(), screenHeight() / 2);
    EXPECT_LT(prompt->view()->appearance().backgroundColor.alpha(), KYAPNSController::kDimAlpha);

    driver.advance(kWholeTransition);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(initStatusWhenPosted, KYAPNS::Accepted);
    EXPECT_TRUE(dismissedWhenPosted);
    // After the whole transition the card ends above the screen at its original width, and the
    // backdrop is fully clear.
    EXPECT_LE(popView->frame().bottom(), 0); // gone through the top edge
    EXPECT_EQ(popView->frame().width(), KYAPNSController::kPopWidth);
    EXPECT_EQ(prompt->view()->backgroundColor().alpha(), 0);
}

} // namespace kyapns_controller_test
