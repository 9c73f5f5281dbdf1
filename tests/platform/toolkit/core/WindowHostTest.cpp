// The desktop host under the offscreen platform, fed synthetic Qt events.
#include "platform/toolkit/core/WindowHost.h"

#include "platform/foundation/Scheduler.h"
#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/scroll/ScrollView.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"
#include "platform/toolkit/gestures/TouchDispatcher.h"
#include "platform/toolkit/core/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QWheelEvent>

namespace window_host_test {

using namespace platform;

namespace {

// Sends a mouse event straight to the host, synchronously, at a point in window coordinates, with
// its global position taken from the host's own mapping. The button is always the left one, and
// buttons gives those still held, so a release passes NoButton.
void sendMouse(QWindow& host, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, host.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&host, &event);
}

// Presses and releases at one point with 0.05 seconds of main-scheduler time between them.
void click(QWindow& host, const QPointF& at) {
    sendMouse(host, QEvent::MouseButtonPress, at, Qt::LeftButton);
    Scheduler::main().advance(0.05);
    sendMouse(host, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Counts draw calls so a test can tell which views were repainted.
class DrawCountingView : public View {
public:
    using View::View;
    int draws = 0;
    void draw(QPainter&, const QRectF&) override { ++draws; }
};

// Builds a 375x667 point window at the given scale with a white root, so pixels no view covers
// read as white.
std::shared_ptr<Window> makeWindow(double scale) {
    auto window = std::make_shared<Window>(ScreenMetrics{375, 667, scale});
    window->setRootView(View::create());
    window->rootView()->setBackgroundColor(Color::white());
    return window;
}

} // namespace

TEST(WindowHost, AClickTapsTheViewUnderItAtTheWindowsScale) {
    for (const double scale : {2.0, 3.0}) {
        SCOPED_TRACE(scale);
        auto window = makeWindow(scale);
        auto target = View::create(QRectF(100, 200, 50, 40));
        window->rootView()->addSubview(target);
        auto tap = std::make_shared<TapGestureRecognizer>();
        std::vector<QPointF> taps;
        tap->addTarget([&](GestureRecognizer& r) { taps.push_back(r.locationInView(target.get())); });
        target->addGestureRecognizer(tap);

        WindowHost host(window);
        host.show();
        // The host's size is in device-independent pixels and equals the window's size in points,
        // whatever the scale.
        EXPECT_EQ(host.size(), QSize(375, 667)) << "device-independent pixels are points";
        // The backing image holds device pixels, for example 1125x2001 at scale 3, with the scale
        // as its ratio.
        EXPECT_EQ(host.backingImage().size(), QSize(int(375 * scale), int(667 * scale)));
        EXPECT_EQ(host.backingImage().devicePixelRatio(), scale);

        click(host, QPointF(130, 215));
        ASSERT_EQ(taps.size(), 1u);
        // (130, 215) is inside target at (100, 200), giving (30, 15) in target's own coordinates.
        EXPECT_EQ(taps.front(), QPointF(30, 15));

        // A second of scheduler time separates the next clicks from the first one.
        Scheduler::main().advance(1);
        click(host, QPointF(99, 215));  // just left of the view
        click(host, QPointF(130, 240)); // just below it
        // x 99 is left of 100, and y 240 is target's bottom edge (200 + 40); neither produces a
        // tap.
        EXPECT_EQ(taps.size(), 1u);
    }
}

TEST(WindowHost, DraggingTheMousePans) {
    auto window = makeWindow(2);
    auto pan = std::make_shared<PanGestureRecognizer>();
    QPointF translation;
    // nullptr asks for the translation in window coordinates.
    pan->addTarget([&](GestureRecognizer&) { translation = pan->translationInView(nullptr); });
    window->rootView()->addGestureRecognizer(pan);
    WindowHost host(window);
    host.show();

    sendMouse(host, QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
    // Six moves of 10 points each, 0.02 seconds apart, take the pointer from y 100 to 160.
    for (int y = 110; y <= 160; y += 10) {
        Scheduler::main().advance(0.02);
        sendMouse(host, QEvent::MouseMove, QPointF(100, y), Qt::LeftButton);
    }
    sendMouse(host, QEvent::MouseButtonRelease, QPointF(100, 160), Qt::NoButton);
    // The last translation reported is 160 - 100 = 60 down and nothing across.
    EXPECT_EQ(translation, QPointF(0, 60));
    // The release ends the touch, leaving the dispatcher nothing to track.
    EXPECT_FALSE(window->touchDispatcher().isTracking());
}

// At the host's own ratio the window paints straight into what goes on
// screen; at another it paints a copy that is stretched there.
TEST(WindowHost, RepaintsOnlyWhatTheWindowReportsDirty) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto window = makeWindow(scale);
        auto left = View::create<DrawCountingView>(QRectF(0, 0, 100, 100));
        auto right = View::create<DrawCountingView>(QRectF(200, 0, 100, 100));
        left->setBackgroundColor(Color::rgb(1, 0, 0));
        right->setBackgroundColor(Color::rgb(0, 0, 1));
        window->rootView()->addSubview(left);
        window->rootView()->addSubview(right);
        WindowHost host(window);
        host.show();
        // Waits for exposure so a first frame has been painted before pixels are read;
        // runUntilIdle then drains the scheduled work.
        ASSERT_TRUE(testing_support::waitUntil([&] { return host.isExposed(); }));
        Scheduler::main().runUntilIdle();
        // presentsUnscaled is true exactly when the host's device pixel ratio equals the window's
        // scale.
        EXPECT_EQ(host.presentsUnscaled(), host.devicePixelRatio() == scale);
        // Reads the backing image at a point given in points; for example, (250, 50) is pixel
        // (500, 100) at scale 2.
        const auto at = [&](double x, double y) {
            return host.backingImage().pixelColor(int(x * scale), int(y * scale));
        };
        // Colour components run from 0 to 1 here, so rgb(1, 0, 0) reads back as Qt red.
        EXPECT_EQ(at(50, 50), QColor(Qt::red));
        EXPECT_EQ(at(250, 50), QColor(Qt::blue));
        // Draw counts after the first frame, kept to compare with the counts after the change.
        const int leftDraws = left->draws;
        const int rightDraws = right->draws;

        right->setBackgroundColor(Color::rgb(0, 1, 0));
        Scheduler::main().runUntilIdle();
        EXPECT_EQ(at(250, 50), QColor(Qt::green));
        EXPECT_EQ(at(50, 50), QColor(Qt::red));
        // Changing right's colour makes right draw again.
        EXPECT_GT(right->draws, rightDraws);
        EXPECT_EQ(left->draws, leftDraws) << "the left view was not touched";
        // Once the host has painted, the window reports no dirty region left.
        EXPECT_TRUE(window->dirtyRegion().isEmpty());
    }
}

TEST(WindowHost, PresentsPixelForPixelWhereTheRatiosMatchAndScaledElsewhere) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto window = makeWindow(scale);
        auto square = View::create(QRectF(100, 100, 50, 50));
        square->setBackgroundColor(Color::rgb(1, 0, 0));
        window->rootView()->addSubview(square);
        WindowHost host(window);
        host.show();
        EXPECT_EQ(host.presentsUnscaled(), host.devicePixelRatio() == scale);
        square->setBackgroundColor(Color::rgb(0, 0, 1));
        Scheduler::main().runUntilIdle();
        QCoreApplication::processEvents(); // the host's own repaint
        // Grabs what the platform shows for the host window, which may be at its own ratio, so
        // each point is scaled by the grabbed image's ratio.
        const QImage shown = host.screen()->grabWindow(host.winId()).toImage();
        ASSERT_FALSE(shown.isNull());
        const double ratio = shown.devicePixelRatio();
        // (125, 125) is inside the square (100..150), now blue; (50, 50) is outside it and shows
        // the white root.
        EXPECT_EQ(shown.pixelColor(QPoint(int(125 * ratio), int(125 * ratio))), QColor(Qt::blue));
        EXPECT_EQ(shown.pixelColor(QPoint(int(50 * ratio), int(50 * ratio))), QColor(Qt::white));
    }
}

// Work that waits for the first frame runs once, on a turn after the host
// painted it; ended subscriptions never run; a host that goes before its
// first frame lets the work go; a window no host shows waits for nothing.
TEST(WindowHost, WorkAfterTheFirstFrameWaitsForItToBePainted) {
    auto window = makeWindow(1);
    int ran = 0;
    int ended = 0;
    platform::Subscription later;
    {
        WindowHost host(window);
        // The Subscription kept here holds the work. Resetting one, as is done with later, ends
        // it, which is why ended stays 0.
        platform::Subscription work = window->afterFirstFrame([&] { ++ran; });
        later = window->afterFirstFrame([&] { ++ended; });
        later.reset();
        Scheduler::main().runUntilIdle();
        // Before show no frame is painted, so even a drained scheduler runs nothing.
        EXPECT_EQ(ran, 0) << "not before the host painted a frame";

        host.show();
        ASSERT_TRUE(testing_support::waitUntil([&] { return host.isExposed(); }));
        // Once exposed, the window no longer awaits its first frame, and the work runs on the
        // following scheduler turn.
        EXPECT_FALSE(window->awaitsFirstFrame());
        Scheduler::main().runUntilIdle();
        EXPECT_EQ(ran, 1);
        window->rootView()->setBackgroundColor(Color::rgb(0, 1, 0));
        Scheduler::main().runUntilIdle();
        // A later repaint does not run the work again.
        EXPECT_EQ(ran, 1) << "once, not at every frame";
        later = window->afterFirstFrame([&] { ++ran; });
        Scheduler::main().runUntilIdle();
        EXPECT_EQ(ran, 2) << "after the first frame: on the next turn";
    }
    EXPECT_EQ(ended, 0);

    auto unshown = makeWindow(1);
    // Held by unique_ptr so the host can be destroyed, never having been shown, while the window
    // lives on.
    auto host = std::make_unique<WindowHost>(unshown);
    later = unshown->afterFirstFrame([&] { ++ran; });
    host.reset();
    Scheduler::main().runUntilIdle();
    // Destroying the unshown host lets the waiting work run on the next turn, taking ran from 2 to
    // 3.
    EXPECT_EQ(ran, 3) << "the host went before its first frame";
}

TEST(WindowHost, TheWheelScrollsTheScrollViewUnderThePointer) {
    auto window = makeWindow(2);
    auto scroll = View::create<ScrollView>(QRectF(0, 0, 375, 300));
    scroll->setContentSize(QSizeF(375, 1000));
    window->rootView()->addSubview(scroll);
    WindowHost host(window);
    host.show();

    const QPointF over(100, 100);
    // Qt reports wheel angles in eighths of a degree, with 120 being one standard notch. This
    // notch moves the offset by kPointsPerWheelNotch.
    QWheelEvent down(over, host.mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&host, &down);
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, WindowHost::kPointsPerWheelNotch));

    const QPointF outside(100, 400);
    // (100, 400) is below the scroll view, which spans 0..300, so the offset stays where the first
    // wheel event left it.
    QWheelEvent elsewhere(outside, host.mapToGlobal(outside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&host, &elsewhere);
    EXPECT_EQ(scroll->contentOffset(), QPointF(0, WindowHost::kPointsPerWheelNotch));
}

TEST(WindowHost, KeysGoToTheFirstResponderThroughTheHandler) {
    auto window = makeWindow(2);
    WindowHost host(window);
    std::vector<std::pair<Responder*, QString>> received;
    // The handler gets the first responder and the raw Qt event. It consumes only key presses and
    // returns false for everything else.
    host.setTextInputHandler([&](Responder& responder, QEvent& event) {
        if (event.type() != QEvent::KeyPress) {
            return false;
        }
        received.emplace_back(&responder, static_cast<QKeyEvent&>(event).text());
        return true;
    });

    QKeyEvent first(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&host, &first);
    EXPECT_TRUE(received.empty()) << "nobody has the focus";

    auto field = window->rootView();
    // Making the root view the first responder routes later key events to the handler, along with
    // that view.
    window->setFirstResponder(field.get());
    QKeyEvent second(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QCoreApplication::sendEvent(&host, &second);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front().first, field.get());
    EXPECT_EQ(received.front().second, QStringLiteral("b"));
    // Leaves the window with no first responder again.
    window->setFirstResponder(nullptr);
}

TEST(WindowHost, ClosingTheDesktopWindowIsReportedOnceAfterwards) {
    auto window = makeWindow(2);
    int closed = 0;
    {
        WindowHost host(window);
        host.setClosedHandler([&] { ++closed; });
        host.show();
        // close succeeds, but the closed handler is not called inside it; waitUntil then processes
        // events until the handler runs.
        EXPECT_TRUE(host.close());
        EXPECT_EQ(closed, 0) << "reported on the next turn, not inside the close";
        EXPECT_TRUE(testing_support::waitUntil([&] { return closed > 0; }));
        // Shown and closed again, it is the same window gone: once.
        host.show();
        // A second show and close on the same host, and then the host's destruction, add no
        // further report.
        EXPECT_TRUE(host.close());
        QCoreApplication::processEvents();
    }
    // Processes whatever the host's destruction queued before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(closed, 1);
}

TEST(WindowHost, BringingToFrontShowsAndRestoresTheWindow) {
    auto window = makeWindow(2);
    WindowHost host(window);
    host.show();
    // The window is minimised through Qt directly, and bringToFront through the window must undo
    // that.
    host.setWindowStates(Qt::WindowMinimized);
    window->bringToFront();
    EXPECT_TRUE(host.isVisible());
    EXPECT_FALSE(host.windowStates() & Qt::WindowMinimized);
    // Once hidden as well, bringToFront must show the host again.
    host.hide();
    window->bringToFront();
    EXPECT_TRUE(host.isVisible());
}

} // namespace window_host_test
