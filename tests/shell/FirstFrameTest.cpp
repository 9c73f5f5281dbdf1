/*
 * Tests FirstFrameHost, which shows a window and defers work to three moments of its early life.
 * afterFirstFrame work runs once, after the first paint, with that frame's image available from
 * firstFrame(). inFirstPause work runs once the window has gone kPauseSeconds without frames or a
 * held button. whenFirstStill work runs kStillSeconds after the last frame, but after a touch it
 * waits for the pause instead. Time is driven by the main Scheduler's advance and now, and
 * waitUntil covers the paint itself; encodeScreenPng is checked by decoding its output again.
 */
#include "shell/FirstFrame.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/core/Color.h"
#include "platform/toolkit/core/Window.h"
#include "platform/toolkit/text/Label.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <memory>
#include <optional>

namespace first_frame_test {

using testing_support::waitUntil;

namespace {

// A first screen with something on it: a white window with a line of text.
std::shared_ptr<platform::Window> firstScreen() {
    // A white window with one label, so a blank or wrong frame cannot match the rendered image.
    auto window = std::make_shared<platform::Window>();
    window->setBackgroundColor(platform::Color::white());
    auto label = std::make_shared<platform::Label>(QRectF(16, 100, 300, 40));
    label->setText(QStringLiteral("今天的任务"));
    window->addSubview(label);
    return window;
}

// Both sides are converted to one opaque format before comparing, so the captured frame and the
// rendered image are compared by colour even when their formats or alpha differ.
QImage opaque(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(FirstFrameHost, WorkWaitsForTheFirstPaintThenRunsOnceWithThatFrame) {
    const auto window = firstScreen();
    FirstFrameHost host(window);
    int ran = 0;
    QImage seen;
    // The callback reads firstFrame() from inside, which proves the frame is already held when the
    // work runs.
    host.afterFirstFrame([&] {
        ++ran;
        seen = host.firstFrame();
    });
    // Nothing is painted before the host is shown.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(host.hasPaintedFirstFrame());
    EXPECT_TRUE(host.firstFrame().isNull());

    host.show();
    ASSERT_TRUE(waitUntil([&] { return ran > 0; }));
    EXPECT_TRUE(host.hasPaintedFirstFrame());
    // The frame on screen is the first screen.
    EXPECT_EQ(opaque(seen), opaque(window->renderImage()));

    // Later paints run nothing again; work asked for later still runs, on
    // the queue.
    host.requestUpdate();
    bool late = false;
    host.afterFirstFrame([&] { late = true; });
    EXPECT_FALSE(late);
    EXPECT_TRUE(waitUntil([&] { return late; }));
    EXPECT_EQ(ran, 1);
}

TEST(FirstFrameHost, PauseWorkWaitsForAStillWindowNobodyTouches) {
    // What the window does from its first frame on, for `busySeconds`: a
    // frame every 1/framesPerSecond (none at 0), and a button held down
    // all along when `holdsButton`. The work is to run `pauseAfterBusy`
    // after that, within a check's interval (or as soon as the last
    // frames have thinned out to a caret's few).
    struct Case {
        const char* what;
        double framesPerSecond;
        double busySeconds;
        bool holdsButton;
        double pauseAfterBusy;
    };
    constexpr double kPause = FirstFrameHost::kPauseSeconds;
    // For the caret case, frames at 2 per second are too thin to hold the pause back, so the pause
    // still counts from the first frame: first + 6 + (kPause - 6) = first + kPause.
    const Case cases[] = {
        {"a still window: its whole length after the first frame", 0, 0, false, kPause},
        {"a blinking caret does not keep it", 2, 6, false, kPause - 6},
        {"an animation does", 30, 4, false, kPause},
        {"a video does", 25, 8, false, kPause},
        {"a button held down does, however still", 0, 5, true, kPause},
    };
    auto& scheduler = platform::Scheduler::main();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto window = firstScreen();
        auto label = std::make_shared<platform::Label>(QRectF(16, 200, 300, 40));
        window->addSubview(label);
        FirstFrameHost host(window);
        std::optional<double> ranAt;
        int runs = 0;
        host.inFirstPause([&] {
            ranAt = scheduler.now();
            ++runs;
        });
        // Time before the first frame counts for nothing.
        scheduler.advance(5);
        host.show();
        ASSERT_TRUE(waitUntil([&] { return host.hasPaintedFirstFrame(); }));
        const double first = scheduler.now();
        const QPointF middle(host.width() / 2.0, host.height() / 2.0);
        // The press has no release until the busy time is over, so the button stays held the whole
        // time.
        if (c.holdsButton) {
            QMouseEvent press(QEvent::MouseButtonPress, middle, host.mapToGlobal(middle), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&host, &press);
        }
        // The step is one frame interval, or 0.05 s when there are no frames. For example, 30 fps
        // for 4 s gives steps of about 0.033 s and 120 frames. The idle cases still step through
        // time, so the host's timers fire along the way.
        const double step = c.framesPerSecond > 0 ? 1 / c.framesPerSecond : 0.05;
        int frame = 0;
        // The 1e-9 lets the last step land on the end of the busy time despite floating-point
        // error.
        while (scheduler.now() + step <= first + c.busySeconds + 1e-9) {
            scheduler.advance(step);
            if (c.framesPerSecond > 0) {
                label->setText(QString::number(++frame));
                scheduler.runUntilIdle(); // the frame goes on screen
            }
        }
        if (c.holdsButton) {
            QMouseEvent release(QEvent::MouseButtonRelease, middle, host.mapToGlobal(middle), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&host, &release);
        }
        const double expected = first + c.busySeconds + c.pauseAfterBusy;
        // The not-yet check is made only when the expected moment is more than 10 ms ahead, so a
        // case already at its moment does not fail here.
        if (expected > scheduler.now() + 0.01) {
            EXPECT_FALSE(ranAt.has_value());
        }
        // Time is moved to the expected moment, clamped at zero when it is already past, then one
        // check interval plus 10 ms more.
        scheduler.advance(std::max(0.0, expected - scheduler.now()) + FirstFrameHost::kPauseCheckSeconds + 0.01);
        ASSERT_TRUE(ranAt.has_value());
        // The lower bound may move earlier by kPause·kPauseFramesPerSecond/fps; at 0 fps it does
        // not move.
        const double thinned =
            c.framesPerSecond > 0 ? kPause * FirstFrameHost::kPauseFramesPerSecond / c.framesPerSecond : 0;
        EXPECT_GE(*ranAt, expected - thinned - 1e-6);
        EXPECT_LE(*ranAt, expected + FirstFrameHost::kPauseCheckSeconds + 1e-6);
        // Once, though the window keeps still.
        scheduler.advance(10);
        EXPECT_EQ(runs, 1);
    }
}

TEST(FirstFrameHost, StillWorkRunsOnceTheWindowStopsMovingAfterItsFirstFrame) {
    // Frames for `busySeconds` from the first frame on, at
    // `framesPerSecond`: the work runs once the last of them is
    // kStillSeconds old, within a check's interval.
    struct Case {
        const char* what;
        double framesPerSecond;
        double busySeconds;
    };
    const Case cases[] = {
        {"a still window: soon after the first frame", 0, 0},
        {"the first screen's pictures arriving", 30, 0.6},
        {"an animation", 60, 1.5},
    };
    // kCheck is a quarter of the pause check interval, used here as the allowed lateness after the
    // still time.
    constexpr double kStill = FirstFrameHost::kStillSeconds;
    constexpr double kCheck = FirstFrameHost::kPauseCheckSeconds / 4;
    auto& scheduler = platform::Scheduler::main();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto window = firstScreen();
        auto label = std::make_shared<platform::Label>(QRectF(16, 200, 300, 40));
        window->addSubview(label);
        FirstFrameHost host(window);
        std::optional<double> ranAt;
        int runs = 0;
        host.whenFirstStill([&] {
            ranAt = scheduler.now();
            ++runs;
        });
        host.show();
        ASSERT_TRUE(waitUntil([&] { return host.hasPaintedFirstFrame(); }));
        const double first = scheduler.now();
        // With no frames, lastFrame stays at the first frame, so the work is due kStillSeconds
        // after it.
        double lastFrame = first;
        if (c.framesPerSecond > 0) {
            int frame = 0;
            const double step = 1 / c.framesPerSecond;
            while (scheduler.now() + step <= first + c.busySeconds + 1e-9) {
                scheduler.advance(step);
                label->setText(QString::number(++frame));
                scheduler.runUntilIdle(); // the frame goes on screen
                lastFrame = scheduler.now();
                EXPECT_FALSE(ranAt.has_value()) << "ran while the window moved";
            }
        }
        // Time stops 10 ms short of lastFrame + kStill, where nothing may have run yet.
        scheduler.advance(lastFrame + kStill - scheduler.now() - 0.01);
        EXPECT_FALSE(ranAt.has_value());
        scheduler.advance(kCheck + 0.02);
        ASSERT_TRUE(ranAt.has_value());
        EXPECT_GE(*ranAt, lastFrame + kStill - 1e-6);
        EXPECT_LE(*ranAt, lastFrame + kStill + kCheck + 1e-6);
        scheduler.advance(10);
        EXPECT_EQ(runs, 1);
    }
}

TEST(FirstFrameHost, StillWorkWaitsForThePauseOnceSomeoneTouchesTheWindow) {
    auto& scheduler = platform::Scheduler::main();
    const auto window = firstScreen();
    FirstFrameHost host(window);
    std::optional<double> ranAt;
    host.whenFirstStill([&] { ranAt = scheduler.now(); });
    host.show();
    ASSERT_TRUE(waitUntil([&] { return host.hasPaintedFirstFrame(); }));
    // A tap before the window was still for long: the person is using it.
    scheduler.advance(FirstFrameHost::kStillSeconds / 2);
    const QPointF middle(host.width() / 2.0, host.height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, middle, host.mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&host, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, host.mapToGlobal(middle), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&host, &release);
    const double tapped = scheduler.now();
    // The idle run lets the tap's queued work finish before the pause is timed from the tap.
    scheduler.runUntilIdle();
    scheduler.advance(FirstFrameHost::kPauseSeconds - 0.05);
    EXPECT_FALSE(ranAt.has_value()) << "ran before the pause after the tap";
    scheduler.advance(FirstFrameHost::kPauseCheckSeconds + 0.1);
    ASSERT_TRUE(ranAt.has_value());
    // The run must come no sooner than kPauseSeconds after the tap.
    EXPECT_GE(*ranAt, tapped + FirstFrameHost::kPauseSeconds - 1e-6);
}

TEST(FirstFrameHost, TheScreenPngHoldsTheSamePixels) {
    const QImage screen = firstScreen()->renderImage();
    const QByteArray png = encodeScreenPng(screen);
    // Every PNG stream opens with this signature.
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
    EXPECT_EQ(opaque(decoded), opaque(screen));
    // A null image encodes to no bytes at all.
    EXPECT_TRUE(encodeScreenPng(QImage()).isEmpty());
}

} // namespace first_frame_test
