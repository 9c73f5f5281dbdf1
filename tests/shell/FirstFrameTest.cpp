#include "shell/FirstFrame.h"

#include "platform/ui/core/Color.h"
#include "platform/ui/core/Window.h"
#include "platform/ui/text/Label.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <memory>

using testing_support::waitUntil;

namespace {

// A first screen with something on it: a white window with a line of text.
std::shared_ptr<platform::Window> firstScreen() {
    auto window = std::make_shared<platform::Window>();
    window->setBackgroundColor(platform::Color::white());
    auto label = std::make_shared<platform::Label>(QRectF(16, 100, 300, 40));
    label->setText(QStringLiteral("今天的任务"));
    window->addSubview(label);
    return window;
}

QImage opaque(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(FirstFrameHost, WorkWaitsForTheFirstPaintThenRunsOnceWithThatFrame) {
    const auto window = firstScreen();
    FirstFrameHost host(window);
    int ran = 0;
    QImage seen;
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

TEST(FirstFrameHost, TheScreenPngHoldsTheSamePixels) {
    const QImage screen = firstScreen()->renderImage();
    const QByteArray png = encodeScreenPng(screen);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png, "PNG"));
    EXPECT_EQ(opaque(decoded), opaque(screen));
    EXPECT_TRUE(encodeScreenPng(QImage()).isEmpty());
}
