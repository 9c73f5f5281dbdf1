// The shared test driver does what the tests of screens will lean on.
#include "tests/support/UiDriver.h"

#include "platform/toolkit/gestures/PanGestureRecognizer.h"
#include "platform/toolkit/gestures/TapGestureRecognizer.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

namespace ui_driver_test {

using namespace platform;
using testing_support::UiDriver;

namespace {

// A view that carries only a string fixed at construction, giving findByText some text to match.
class Caption : public View {
public:
    explicit Caption(QString text, const QRectF& frame = QRectF()) : View(frame), text_(std::move(text)) {}
    QString text() const { return text_; }

private:
    QString text_;
};

// A view type with nothing of its own, so findByType and findAllByType have one distinct class to
// pick out.
class Badge : public View {
public:
    using View::View;
};

} // namespace

// root holds panel and then bye, and panel holds hello and then badge. badge is both the only
// hidden view and the only view with tag 7.
TEST(UiDriver, FindsViewsByTagTypeTextAndPredicate) {
    UiDriver driver;
    auto root = View::create();
    driver.setRootView(root);
    auto panel = View::create(QRectF(0, 0, 200, 200));
    root->addSubview(panel);
    auto hello = View::create<Caption>(QStringLiteral("Hello"));
    auto bye = View::create<Caption>(QStringLiteral("Bye"));
    auto badge = View::create<Badge>();
    badge->setTag(7);
    badge->setHidden(true);
    panel->addSubview(hello);
    panel->addSubview(badge);
    root->addSubview(bye);

    EXPECT_EQ(driver.findByTag(7), badge);
    EXPECT_EQ(driver.findByType<Badge>(), badge) << "hidden views are found too";
    // panel comes before bye among root's subviews, and panel's whole subtree is searched before
    // moving on, so hello precedes bye.
    EXPECT_EQ(driver.findAllByType<Caption>(), (std::vector<std::shared_ptr<Caption>>{hello, bye}))
        << "depth first, in painting order";
    EXPECT_EQ(driver.findByText<Caption>(QStringLiteral("Bye")), bye);
    EXPECT_EQ(driver.findByText<Caption>(QStringLiteral("Nobody")), nullptr);
    // The predicate is called with each view by reference. badge is the only hidden view, so it is
    // the match.
    EXPECT_EQ(driver.find([](const View& v) { return v.isHidden(); }), badge);
    EXPECT_EQ(driver.findByTag(99), nullptr);
}

TEST(UiDriver, TapsTheCentreOfANestedTransformedView) {
    UiDriver driver;
    auto root = View::create();
    driver.setRootView(root);
    auto holder = View::create(QRectF(40, 80, 200, 200));
    // A bounds origin of y 50 shifts everything holder shows up by 50 points in the window.
    holder->setBounds(QRectF(0, 50, 200, 200)); // scrolled down by 50
    root->addSubview(holder);
    auto target = View::create(QRectF(20, 100, 60, 30));
    // Scaling about the centre doubles the target's size on screen but leaves its centre where the
    // frame put it.
    target->setTransform(QTransform::fromScale(2, 2));
    holder->addSubview(target);
    auto tap = std::make_shared<TapGestureRecognizer>();
    // Starts at a point the tap cannot report, so an action that never runs leaves it visibly
    // wrong.
    QPointF where{-1, -1};
    tap->addTarget([&](GestureRecognizer& r) { where = r.locationInView(target.get()); });
    target->addGestureRecognizer(tap);

    // The centre in holder's coordinates is (20 + 30, 100 + 15) = (50, 115). Adding holder's
    // origin (40, 80) and subtracting its bounds origin (0, 50) gives (90, 145) in the window.
    EXPECT_EQ(driver.centerOf(*target), QPointF(40 + 50, 80 + 115 - 50));
    driver.tap(*target);
    // Mapped back through the scroll and the 2x scale, the tap lands on the centre of target's 60
    // x 30 bounds.
    EXPECT_EQ(where, QPointF(30, 15));
}

TEST(UiDriver, GesturesRunOnTheManualClock) {
    UiDriver driver;
    auto root = View::create();
    driver.setRootView(root);
    auto pan = std::make_shared<PanGestureRecognizer>();
    QPointF velocity;
    // Each call to the pan's targets overwrites the velocity, so the value checked is the one from
    // the last call.
    pan->addTarget([&](GestureRecognizer&) { velocity = pan->velocityInView(nullptr); });
    root->addGestureRecognizer(pan);

    const double start = driver.now();
    // The drag covers 120 points downward in 0.6 seconds on the driver's own clock, so the pan
    // reports 120 / 0.6 = 200 points per second.
    driver.drag(QPointF(10, 10), QPointF(10, 130), 6, 0.6);
    EXPECT_NEAR(driver.now() - start, 0.6, 1e-9);
    EXPECT_NEAR(velocity.y(), 200, 1e-6);

    const double beforeTap = driver.now();
    driver.tapAt(QPointF(10, 10));
    // A tap also moves the clock, by exactly kTapHoldTime.
    EXPECT_NEAR(driver.now() - beforeTap, UiDriver::kTapHoldTime, 1e-9);
}

TEST(UiDriver, SavesWhatTheWindowShowsAsAPng) {
    UiDriver driver;
    auto root = View::create();
    root->setBackgroundColor(Color::rgb(1, 0, 0));
    driver.setRootView(root);

    const QString path = driver.snapshotPng();
    // The file name is built from the running test's suite and name.
    EXPECT_TRUE(path.endsWith(QStringLiteral("UiDriver.SavesWhatTheWindowShowsAsAPng.png")));
    const QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    // The saved image is in device pixels: the window's bounds in points times its scale.
    EXPECT_EQ(saved.size(), (driver.window().bounds().size() * driver.window().scale()).toSize());
    EXPECT_EQ(saved.pixelColor(10, 10), QColor(Qt::red));
}

} // namespace ui_driver_test
