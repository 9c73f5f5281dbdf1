/*
 * Builds every button style, a disabled button, an empty and a filled text field, a bottom-aligned
 * label and two text views on one white window, stacking them down from y 40 by each control's
 * height plus 10. It writes the screen out as a PNG snapshot, then renders the window again and
 * checks single pixels by their position in points: the fill of the first two buttons and of the
 * disabled one, and some placeholder grey inside the empty text view.
 */
#include "controls/KYButton.h"
#include "controls/KYLabel.h"
#include "controls/KYTextField.h"
#include "controls/KYTextView.h"

#include "kit/UIColorKYAdditions.h"

#include "platform/toolkit/core/Window.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>

namespace ky_styled_controls_test {

using namespace platform;
using testing_support::UiDriver;

// Every styled control together on one screen, as the sign-in form uses
// them: written out as a snapshot for review.
TEST(KYStyledControlsTest, TheControlsTogether) {
    UiDriver driver;
    driver.window().setBackgroundColor(Color::white());
    std::shared_ptr<View> previous;
    double y = 40;
    // Each style gets a 40-point button; y grows by 50, so the first sits at 40 and the second at
    // 90, which the pixel checks below rely on.
    for (int style = KYButtonStyleLargeFilled; style <= KYButtonStyleSmallOutlined; ++style) {
        auto button = View::create<KYButton>(QRectF(20, y, 280, 40));
        button->setButtonStyle(style);
        button->setTitle(QStringLiteral("Style %1").arg(style));
        driver.window().addSubview(button);
        y += 50;
    }
    // The check at y 345 lands on this button only if the style loop added six buttons, moving y
    // from 40 to 340.
    auto disabled = View::create<KYButton>(QRectF(20, y, 280, 40));
    disabled->setTitle("Disabled");
    disabled->setEnabled(false);
    driver.window().addSubview(disabled);
    y += 50;

    auto field = View::create<KYTextField>(QRectF(20, y, 280, 44));
    field->setPlaceholder("Phone number");
    driver.window().addSubview(field);
    y += 54;
    auto filled = View::create<KYTextField>(QRectF(20, y, 280, 36));
    filled->setText("13800000000");
    driver.window().addSubview(filled);
    y += 46;

    auto label = View::create<KYLabel>(QRectF(20, y, 280, 60));
    label->setBackgroundColor(Color::grey(0.9));
    label->setVerticalTextAlignment(KYVerticalTextAlignmentBottom);
    label->setText("Bottom-aligned label");
    driver.window().addSubview(label);
    y += 70;

    // An empty text view beside one with a centred short text.
    auto empty = View::create<KYTextView>(QRectF(20, y, 135, 80));
    empty->setPlaceholder("Write how it felt");
    auto centred = View::create<KYTextView>(QRectF(165, y, 135, 80));
    centred->setTextAlignment(TextAlignment::Center);
    centred->setTextVerticalAlignment(KYTextVerticalAlignmentCenter);
    centred->setFont(Font::system(14));
    centred->setText("In the middle");
    for (const auto& textView : {empty, centred}) {
        textView->setBorderWidth(0.5);
        textView->setBorderColor(UIColorKYAdditions::colorWithHex(0x818181));
        driver.window().addSubview(textView);
    }
    driver.advance(0.01);

    driver.snapshotPng(QStringLiteral("KYStyledControls.png"));
    const QImage image = driver.window().renderImage();
    const double scale = driver.window().scale();
    // Turns a point into a device pixel by the window scale, so at scale 2 the point (30, 45)
    // reads pixel (60, 90).
    const auto at = [&](double px, double py) { return image.pixelColor(QPointF(px * scale, py * scale).toPoint()); };
    // Ten points in and five down on the first button, away from any rounded corner.
    EXPECT_EQ(at(30, 45), QColor(0x6A, 0xDD, 0xC0));  // filled
    EXPECT_EQ(at(30, 95), QColor(Qt::white));         // outlined: the screen shows through
    EXPECT_EQ(at(30, 345), QColor(0xDC, 0xDC, 0xDC)); // disabled
    // The placeholder's grey shows in the empty text view.
    int placeholderPixels = 0;
    // Here y is the top of both text views, so this scans rows 8 to 30 below it and columns 26 to
    // 150 inside the empty view (x 20 to 155), in half-point steps so a scale of 2 reaches every
    // device pixel.
    for (double py = y + 8; py < y + 30; py += 0.5) {
        for (double px = 26; px < 150; px += 0.5) {
            placeholderPixels += at(px, py) == QColor(0xC3, 0xC3, 0xC3);
        }
    }
    EXPECT_GT(placeholderPixels, 0);
}

} // namespace ky_styled_controls_test
